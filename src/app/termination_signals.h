#pragma once
// Every signal whose default action ends a program, but the faults (which the crash handler takes),
// ends the program the way closing its main window does, with the shell's status for a program
// ended by that signal (128 + its number): SIGINT (Ctrl-C in the terminal that started it),
// SIGQUIT (Ctrl-\ there), SIGHUP (that terminal closed; unless the program was started with it
// ignored, as nohup starts it: it then stays ignored), SIGTERM, and the ones a person, a limit
// or a supervisor sends (SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGXFSZ, SIGPWR, the real-time
// signals, ...): every signal the program's end does not name a non-ending one
// (ProgramEnd::endsByDefault). SIGPIPE alone is ignored: a write to a pipe or socket whose reader
// is gone fails instead (the sound system's client and the web engine ignore it too). Each system
// tool runs in a process group of its own, which a terminal's signals do not reach, so the
// program's own end is what ends them. A second signal while the program is ending (a main thread
// that no longer answers) ends it at once, killing everything the program started first; and an
// end that no step of it finishes is ended by its bound (ProgramEnd::kEndBoundMs after the first
// signal), with the same status, whichever step waits.
// One stop may reach the program more than once: a service manager's TERM to every process of a
// run reaches it directly and again through the script that started it, which passes its own on; a
// shell and a terminal may each send theirs. So a signal counts as a second one only when it comes
// kOneRequestMs or more after the first, once the first end has had a moment to start: those
// sooner are the same request, and the program's own end goes on (its tools given their grace, the
// fans given back). A person who asks again because the end does not finish asks later than that.
namespace TerminationSignals {

constexpr int kOneRequestMs = 1000;

// Installs the handlers and starts the end's bound (after the watcher, which main() starts first,
// so that the watcher is started before any thread). May be called before the application object
// exists (main() does, so that a signal at the program's first moment is not lost): a signal that
// comes before the application reads it is kept until it does.
void install();

} // namespace TerminationSignals
