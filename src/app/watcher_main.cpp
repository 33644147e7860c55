// tessiv-watcher: the watcher of the program, a program of its own so that a kill of the program's
// name (pidof, killall) does not take it too. The program starts it first thing, in a session of
// its own, with the read end of a pipe whose write end only the program holds as its standard
// input, and the list of what the program started (a memory file) as descriptor 3. When the program
// is gone, however it went, the pipe reaches its end and the watcher kills everything listed.
#include "app/started_list.h"

int main()
{
    StartedList::runAsWatcher();
}
