#include "shell/shell_alerts.h"

#include "app/launch_sequence_alerts.h"
#include "app/program_end.h"

#include <deque>
#include <memory>

namespace ShellAlerts {

namespace {

struct Waiting
{
    Alert alert;
    std::function<void()> answered;
};

// Main thread only.
std::deque<Waiting> g_waiting;
bool g_open = false;

// The alert on the screen: while it lives an alert of the run is open and the test screens'
// count-downs hold. It goes when the alert is answered, or with the alert's window when the
// program's end takes that down unanswered, so that no alert after it waits for good.
class OpenAlert
{
public:
    OpenAlert() { g_open = true; }
    ~OpenAlert() { g_open = false; }
    OpenAlert(const OpenAlert &) = delete;
    OpenAlert &operator=(const OpenAlert &) = delete;

private:
    LaunchAlerts::ModalAlertScope m_modal;
};

std::function<void(const Alert &)> &answerer()
{
    static std::function<void(const Alert &)> current;
    return current;
}

// Opens the first waiting alert unless one is open. An answerer dismisses at once, so the loop
// goes on with the next; an alert on the screen calls back here once it has been answered. Once
// the program is ending the alerts still waiting are dropped unshown and unanswered.
void openNext()
{
    while (!g_open && !g_waiting.empty()) {
        if (ProgramEnd::isEnding()) {
            g_waiting.clear();
            return;
        }
        Waiting next = std::move(g_waiting.front());
        g_waiting.pop_front();
        if (answerer()) {
            {
                const OpenAlert open;
                answerer()(next.alert);
            }
            if (next.answered)
                next.answered();
            continue;
        }
        auto open = std::make_shared<OpenAlert>();
        const AlertSpec spec{next.alert.messageText, next.alert.informativeText, QStringList{next.alert.buttonTitle},
                             false, next.alert.informational};
        LaunchAlerts::beginSheet(LaunchAlerts::mainWindow(), spec,
                                 [open, answered = std::move(next.answered)](int) mutable {
                                     open.reset();
                                     if (answered)
                                         answered();
                                     openNext();
                                 });
    }
}

} // namespace

void setAnswerer(std::function<void(const Alert &alert)> fn)
{
    answerer() = std::move(fn);
}

void show(const Alert &alert, std::function<void()> answered)
{
    if (ProgramEnd::isEnding())
        return;
    g_waiting.push_back(Waiting{alert, std::move(answered)});
    openNext();
}

} // namespace ShellAlerts
