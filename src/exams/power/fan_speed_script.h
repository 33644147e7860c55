#pragma once
// The fan script of the M1 to M4 chips: the bundle's "ScriptToSetFanSpeed.sh", run through
// "PasswordScript.sh", sets every fan to its maximum speed through the bundle's SMC tool; run with
// "auto" it gives the fans back to the system. Runs one at a time on a worker thread, in the
// order asked. Whenever the fans were forced, automatic control comes back at the end of the test
// and at quit.
#include <QThreadPool>
#include <atomic>
#include <functional>

class FanSpeedScript
{
public:
    static FanSpeedScript &shared();

    // The script that drives the fans.
    static constexpr const char *kScriptName = "ScriptToSetFanSpeed.sh";

    // Forces every fan to its maximum speed (in the background); logs the script's exit status.
    // When the script has ended, `finished` runs on the main thread with whether it failed (a
    // status other than 0, or no end within its time limit), unless `context` is gone by then.
    void setFanSpeedForM2(QObject *context = nullptr, std::function<void(bool failed)> finished = {});
    // Gives the fans back to automatic control (in the background) when they were forced.
    void restoreAutomaticControl();
    // At quit: lets a script under way finish (bounded), then restores automatic control before
    // returning when the fans were forced.
    void restoreAtQuit();
    bool fansForced() const { return m_forced; }
    // Waits until every script asked for has finished (bounded).
    bool waitForIdle(int timeoutMs = 30000);

    // Runs the script once (with "auto" to restore) and gives its exit status, -1 when it did not
    // run to its end.
    static int runScript(bool restore);

private:
    FanSpeedScript();
    QThreadPool m_pool;
    std::atomic<bool> m_forced{false};
};
