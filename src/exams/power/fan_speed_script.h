#pragma once
// The fan script of the M1 to M4 chips: the bundle's "ScriptToSetFanSpeed.sh", run through
// "PasswordScript.sh", sets every fan to its maximum speed through the bundle's SMC tool; run with
// "auto" it gives the fans back to the system. Runs one at a time on a worker thread, in the
// order asked, through the process runner (a process group of its own, ended whole at its limit
// and at the program's end). Whenever the fans were forced, automatic control comes back at the
// end of the test and at quit.
#include "app/process_runner.h"

#include <QThreadPool>
#include <atomic>
#include <functional>

class QObject;

class FanSpeedScript
{
public:
    static FanSpeedScript &shared();

    // The script that drives the fans.
    static constexpr const char *kScriptName = "ScriptToSetFanSpeed.sh";
    // The script's time limit while the program runs, and the restore's at the program's end.
    static constexpr double kTimeLimit = 20;
    static constexpr double kTimeLimitAtQuit = 2;

    // Forces every fan to its maximum speed (in the background); logs the script's exit status.
    // When the script has ended, `finished` runs on the main thread with how it ended (no answer
    // within its limit, or its exit status), unless `context` is gone by then or the program ended
    // it.
    void setFanSpeedForM2(QObject *context = nullptr, std::function<void(const CommandResult &)> finished = {});
    // Gives the fans back to automatic control (in the background) when they were forced.
    void restoreAutomaticControl();
    // At quit, once the program's end has ended the scripts under way: waits briefly for them to
    // go, then, when the fans were forced and not yet given back, restores automatic control under
    // the short limit before returning.
    void restoreAtQuit();
    bool fansForced() const { return m_forced; }
    // Waits until every script asked for has finished (bounded).
    bool waitForIdle(int timeoutMs = 30000);

    // Runs the script once (with "auto" to restore) under its time limit and logs how it ended.
    static CommandResult runScript(bool restore);

private:
    FanSpeedScript();
    static CommandResult logged(bool restore, double timeLimit, const CommandResult &result);
    QThreadPool m_pool;
    std::atomic<bool> m_forced{false};
};
