#pragma once
// The program's use of the C library's allocator. The web engine runs dozens of threads in this
// process, and by default each may get an allocator arena of its own; memory freed into one arena
// stays with that arena and with the process, so each run of the exams left the program several
// megabytes larger although every object of the run was gone. With one arena for all threads, and
// the freed memory given back to the system once a run's report is on the screen, a second and a
// third run cost what the first did.
namespace HeapRelease {

// At the start of main(), before any thread is made: one allocator arena for every thread.
void limitArenas();

// Gives the memory freed so far (whole free pages) back to the system.
void giveBackFreedMemory();

} // namespace HeapRelease
