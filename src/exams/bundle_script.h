#pragma once
// A script of the application bundle's resources run with "/bin/sh" without holding the
// interface: it runs through the process runner on its own thread (a process group of its own,
// ended whole at its time limit, at stop and at the program's end) while the event loop goes on.
// Its start and its end (exit status and output, or the time limit) are logged. One run at a
// time: a new run ends the one before.
#include "app/process_runner.h"

#include <QObject>
#include <QString>

#include <memory>

class BundleScript : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultTimeLimitMs = 10000;

    explicit BundleScript(const QString &fileName, QObject *parent = nullptr);
    ~BundleScript() override;

    void setTimeLimitMs(int ms) { m_timeLimitMs = ms; }
    // The script's full path in the bundle's resources.
    QString path() const;
    // Starts the script; returns at once.
    void start();
    // Ends a run under way (its end is logged).
    void stop();
    bool isRunning() const;

signals:
    // The run ended: its output (UTF-8) and exit status; -1 when it did not run to its end.
    void finished(const QString &output, int exitStatus);

private:
    void end(int exitStatus, const QString &output, const QString &why);

    QString m_fileName;
    int m_timeLimitMs = kDefaultTimeLimitMs;
    std::shared_ptr<ProcessRunner::BackgroundRun> m_run;
};
