// A program that ends by a signal where its argument says, for the case
// that shows the crash note (InjectedFaults.cpp) tells a crash of the
// program's own code from one inside a library it calls:
//
// - "program": a write through a null pointer in its own code;
// - "abort": abort() called from its own code (a failed check);
// - "library": SDL_RWsize on no stream, which reads through the null
//   pointer inside SDL.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace {

// Null, read as the program runs: an optimiser that saw a null pointer
// written through could take the write away.
int* volatile g_nowhere = nullptr;

__attribute__((noinline)) void WriteThroughNull()
{
    *g_nowhere = 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    if (std::strcmp(argv[1], "program") == 0)
        WriteThroughNull();
    else if (std::strcmp(argv[1], "abort") == 0)
        std::abort();
    else if (std::strcmp(argv[1], "library") == 0)
        return static_cast<int>(SDL_RWsize(nullptr));
    return 2;
}
