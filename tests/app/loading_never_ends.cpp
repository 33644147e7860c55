// A library whose loading never ends, for the program-end tests. Its constructor says that it runs
// (one byte to the file descriptor TESSIV_LOADING_HELD_FD names), then waits for good: the thread
// that loads it holds the loader's lock from then on, as a thread does while any library loads.
// Every other thread that asks the loader for anything (a stack's symbols, another library) waits.
#include <cstdlib>
#include <unistd.h>

namespace {

__attribute__((constructor)) void neverEnds()
{
    if (const char *held = std::getenv("TESSIV_LOADING_HELD_FD")) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(std::atoi(held), &byte, 1);
    }
    for (;;)
        ::pause();
}

} // namespace
