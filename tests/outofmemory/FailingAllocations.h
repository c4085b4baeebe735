// The allocator of the out-of-memory cases: this program's operator new
// takes its memory from malloc and refuses, with std::bad_alloc as the
// library does when memory runs out, the allocations a case arms it to
// refuse, of those that the program's own code makes (the libraries it
// loads, the GL driver among them, are left alone). It also counts, when a
// case asks, what the threads of one name allocate and free. Only the cases
// of this folder are linked with it.
#pragma once
#include <cstddef>     // Required for: size_t
#include <functional>  // Required for: the attempt of a sweep

namespace oomtest {

// While it lives, every allocation of at least `bytes` is refused once
// `letPass` of them have been made: memory that has run out stays out.
class FailingAllocations {
public:
    explicit FailingAllocations(size_t bytes, int letPass = 0);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    // How many allocations were refused so far.
    int Refused() const;
};

// While it lives, counts every operator new and delete made on a thread
// whose name begins with `prefix` (SDL names its audio threads "SDLAudio").
class ThreadAllocationCount {
public:
    explicit ThreadAllocationCount(const char* prefix);
    ~ThreadAllocationCount();
    ThreadAllocationCount(const ThreadAllocationCount&) = delete;
    ThreadAllocationCount& operator=(const ThreadAllocationCount&) = delete;

    int Allocations() const;
    int Frees() const;
};

// Calls `attempt` with the first allocation of at least `bytes` that it
// makes refused, then again with the second refused, and so on, each time
// with every later one refused too, and last with none refused. After each
// call, with nothing refused any more, `judge` checks its outcome, told
// whether an allocation was refused in it. Returns how many calls had one.
int SweepAllocationFailures(size_t bytes, const std::function<void()>& attempt,
                            const std::function<void(bool refused)>& judge);

}  // namespace oomtest
