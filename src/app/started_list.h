#pragma once
// The list of the programs the application started, as it lies in memory shared by the program,
// its children between their start and their programs, and its watcher (tessiv-watcher, a program
// of its own): fixed entries of atomic ids, read and written without a lock, so that a signal
// handler, a child before its program and the watcher use it alike. Nothing of Qt: the watcher is
// built from this file and watcher_main.cpp alone. Every function here makes only
// async-signal-safe calls, but make().
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <limits>

namespace StartedList {

constexpr int kEntries = 256;
// An entry held for a program about to start; 0 is a free entry, any other value what kill(2)
// takes for what it lists (minus a group's id, or a process's id).
constexpr pid_t kReserved = std::numeric_limits<pid_t>::min();
static_assert(std::atomic<pid_t>::is_always_lock_free, "read from a signal handler and across processes");
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler and across processes");

struct List
{
    // The layout the list was made with, which a watcher checks before it trusts a mapping.
    std::uint32_t layout = 0;
    std::atomic<pid_t> entries[kEntries] = {};
    // Set by killAll before it reads the entries: a child that lists itself too late to be read
    // ends itself instead of running its program. Both sides write, then read, in the one order of
    // sequentially consistent operations, so one of them always sees the other.
    std::atomic<bool> closed{false};
};

// Makes an empty list in memory that other processes can share: a memory file when the system
// gives one (its descriptor, close-on-exec and above the standard ones, in *descriptor), which a
// watcher started as a program of its own maps too; otherwise anonymous shared memory (*descriptor
// -1), which only forked processes share; a list of this process alone when neither can be had.
List *make(int *descriptor);
// The list in the memory file `descriptor` (a watcher's); null when it is none.
List *map(int descriptor);

// Whether an entry's value names something to kill: kill(2) given 0, -1 or 1 would reach the
// caller's group, every process it may signal, or init; no listed program has such an id.
bool isTarget(pid_t value);
// SIGKILL to every listed group and process, once the list is closed to late starters.
void killAll(List &list);

// The watcher's part, in the watcher's process: out of the reach of the terminal's signals and of
// every signal it can ignore, in the root folder, holding no descriptor but `readEnd` (which
// becomes its standard input). Waits for the end of that pipe, whose write end only the program
// holds, then kills everything listed.
void detachAsWatcher(int readEnd);
void watchUntilTheProgramIsGone(List &list);

// The watcher's name: its program's, the first word of its command line and its process's name.
inline constexpr char kWatcherName[] = "tessiv-watcher";
// The descriptor a watcher started as a program takes the list on; its standard input is the pipe.
inline constexpr int kWatcherListDescriptor = 3;
// The whole life of a process started as the watcher (the watcher program, or the program's own
// executable started again under the watcher's name): named tessiv-watcher at once, it maps the
// list on kWatcherListDescriptor, detaches, and ends once the program is gone and everything
// listed is killed. A descriptor that is not the program's list ends it at once with status 2 and
// a line on its standard error.
[[noreturn]] void runAsWatcher();

// Closes every descriptor from `lowest` on.
void closeEveryDescriptorFrom(int lowest);

} // namespace StartedList
