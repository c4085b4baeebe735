// The program's operator new and delete over malloc and free, with the
// refusals a case arms.
#include "tests/outofmemory/FailingAllocations.h"

#include <link.h>     // Required for: dl_iterate_phdr
#include <pthread.h>  // Required for: pthread_getname_np

#include <cstring>  // Required for: strncmp

#include <atomic>   // Required for: counters any thread may touch
#include <cstdint>  // Required for: uintptr_t
#include <cstdlib>  // Required for: malloc, free
#include <new>      // Required for: std::bad_alloc

namespace {

std::atomic<bool> g_armed{false};
std::atomic<size_t> g_atLeast{0};
std::atomic<int> g_passesLeft{0};
std::atomic<int> g_refused{0};
std::atomic<const char*> g_countedThreads{nullptr};
std::atomic<int> g_threadAllocations{0};
std::atomic<int> g_threadFrees{0};

// True on a thread whose allocations are counted.
bool Counted()
{
    const char* prefix = g_countedThreads.load();
    if (prefix == nullptr)
        return false;
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

void Free(void* memory)
{
    if (memory != nullptr && Counted())
        g_threadFrees.fetch_add(1);
    std::free(memory);
}

// Where this program's own code lies, not that of the libraries it loads:
// the GL driver's C++ allocates through the same operator new and has ways
// of its own to end on a refusal.
struct ProgramRange {
    uintptr_t begin = 0;
    uintptr_t end = 0;
};

int NoteProgram(dl_phdr_info* info, size_t, void* data)
{
    auto* range = static_cast<ProgramRange*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD)
            continue;
        const uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        if (range->begin == 0 || begin < range->begin)
            range->begin = begin;
        if (begin + segment.p_memsz > range->end)
            range->end = begin + segment.p_memsz;
    }
    return 1;  // the program comes first; the libraries are not looked at
}

const ProgramRange& Program()
{
    static const ProgramRange range = [] {
        ProgramRange found;
        dl_iterate_phdr(NoteProgram, &found);
        return found;
    }();
    return range;
}

bool InThisProgram(const void* address)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    return at >= Program().begin && at < Program().end;
}

void* Allocate(size_t size, const void* caller)
{
    if (Counted())
        g_threadAllocations.fetch_add(1);
    if (g_armed.load() && size >= g_atLeast.load() && InThisProgram(caller) && g_passesLeft.fetch_sub(1) <= 0) {
        g_refused.fetch_add(1);
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size != 0 ? size : 1))
        return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t size)
{
    return Allocate(size, __builtin_return_address(0));
}

void* operator new[](size_t size)
{
    return Allocate(size, __builtin_return_address(0));
}

// The forms that return null, in place of the library's: every operator new
// of the program then goes to malloc, as every operator delete to free.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size, __builtin_return_address(0));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size, __builtin_return_address(0));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* memory) noexcept
{
    Free(memory);
}

void operator delete[](void* memory) noexcept
{
    Free(memory);
}

void operator delete(void* memory, size_t) noexcept
{
    Free(memory);
}

void operator delete[](void* memory, size_t) noexcept
{
    Free(memory);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    Free(memory);
}

void operator delete[](void* memory, const std::nothrow_t&) noexcept
{
    Free(memory);
}

namespace oomtest {

FailingAllocations::FailingAllocations(size_t bytes, int letPass)
{
    Program();  // found before anything is refused
    g_atLeast = bytes;
    g_passesLeft = letPass;
    g_refused = 0;
    g_armed = true;
}

FailingAllocations::~FailingAllocations()
{
    g_armed = false;
}

int FailingAllocations::Refused() const
{
    return g_refused.load();
}

ThreadAllocationCount::ThreadAllocationCount(const char* prefix)
{
    g_threadAllocations = 0;
    g_threadFrees = 0;
    g_countedThreads = prefix;
}

ThreadAllocationCount::~ThreadAllocationCount()
{
    g_countedThreads = nullptr;
}

int ThreadAllocationCount::Allocations() const
{
    return g_threadAllocations.load();
}

int ThreadAllocationCount::Frees() const
{
    return g_threadFrees.load();
}

int SweepAllocationFailures(size_t bytes, const std::function<void()>& attempt,
                            const std::function<void(bool refused)>& judge)
{
    for (int letPass = 0;; ++letPass) {
        bool refused = false;
        {
            const FailingAllocations failing(bytes, letPass);
            attempt();
            refused = failing.Refused() > 0;
        }
        judge(refused);
        if (!refused)
            return letPass;
    }
}

}  // namespace oomtest
