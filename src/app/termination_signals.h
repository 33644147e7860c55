#pragma once
// SIGINT (Ctrl-C in the terminal that started the program), SIGQUIT (Ctrl-\ there), SIGHUP (that
// terminal closed) and SIGTERM end the program the way closing its main window does, with the
// shell's status for a program ended by that signal (128 + its number). Each system tool runs in a
// process group of its own, which a terminal's signals do not reach, so the program's own end is
// what ends them. A second signal while the program is ending (a main thread that no longer
// answers) ends it at once, killing the process group of every tool and script still running
// first.
namespace TerminationSignals {

void install();

} // namespace TerminationSignals
