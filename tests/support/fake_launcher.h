#pragma once
// Stands in for this computer's browser launcher (xdg-open) in tests: a script first on PATH that
// writes the arguments it was given to a file, says on its stderr what the real launcher says when
// no browser is there, and exits with the status it is told. A null status leaves no launcher on
// PATH at all. One that keeps running is the launcher of a computer without a desktop, which runs
// as long as the browser it started: it writes its arguments and then waits for good (one process,
// so that ending it leaves nothing of it). PATH is given back when it goes.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

class FakeLauncher
{
public:
    explicit FakeLauncher(std::optional<int> exitStatus);
    struct KeepsRunning
    {
    };
    explicit FakeLauncher(KeepsRunning);
    ~FakeLauncher();
    FakeLauncher(const FakeLauncher &) = delete;
    FakeLauncher &operator=(const FakeLauncher &) = delete;

    // The arguments of its last run, one per entry; empty before it runs.
    QStringList arguments() const;

private:
    // Puts the launcher first on PATH: it records its arguments, then runs `afterRecording`.
    void install(const QString &afterRecording);

    QTemporaryDir m_folder;
    QByteArray m_path;
};

// Everything the program writes to its stderr while it lives.
class StderrCapture
{
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;
    // What was written so far.
    QByteArray text() const;

private:
    // Puts the launcher first on PATH: it records its arguments, then runs `afterRecording`.
    void install(const QString &afterRecording);

    QTemporaryDir m_folder;
    int m_saved = -1;
};
