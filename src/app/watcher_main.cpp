// tessiv-watcher: the watcher of the program, a program of its own so that a kill of the program's
// name (pidof, killall) does not take it too. The program starts it first thing, in a session of
// its own, with the read end of a pipe whose write end only the program holds as its standard
// input, and the list of what the program started (a memory file) as descriptor 3. When the program
// is gone, however it went, the pipe reaches its end and the watcher kills everything listed.
#include "app/started_list.h"

#include <unistd.h>

int main()
{
    constexpr int kListDescriptor = 3;
    StartedList::List *list = StartedList::map(kListDescriptor);
    if (!list) {
        constexpr char kNotAList[] = "tessiv-watcher: descriptor 3 is not the program's list of started programs\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kNotAList, sizeof kNotAList - 1);
        return 2;
    }
    StartedList::detachAsWatcher(STDIN_FILENO);
    StartedList::watchUntilTheProgramIsGone(*list);
    ::_exit(0);
}
