#pragma once
// Marks every process started from this one while the mark lives: an environment variable that
// children inherit and pass on, so a test can ask which of them are still alive, however deep
// they run and whoever their parent is by then.
#include <QByteArray>
#include <QList>

class ProcessMark
{
public:
    ProcessMark();
    ~ProcessMark();
    ProcessMark(const ProcessMark &) = delete;
    ProcessMark &operator=(const ProcessMark &) = delete;

    // The ids of the marked processes still alive (ended ones not yet reaped count as gone).
    QList<qint64> living() const;
    // The same, once processes that were just sent SIGKILL have had a moment to die: the kernel
    // ends one only when it next runs, which on a busy machine can take a while. Polls up to 2 s.
    QList<qint64> livingAfterKills() const;

private:
    QByteArray m_entry; // "NAME=value", as it stands in a process's environment
};

// The state letter of a process in /proc/<pid>/stat ('R', 'S', 'T' stopped, 'Z' a zombie ...), or 0
// once it has gone.
char processState(qint64 pid);

// Waits up to 10 s until no signal `signalNumber` sent to process `pid` is pending: a thread of it
// has taken it (or it is gone).
bool waitUntilTaken(qint64 pid, int signalNumber);
