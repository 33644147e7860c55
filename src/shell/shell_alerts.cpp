#include "shell/shell_alerts.h"

#include "app/launch_sequence_alerts.h"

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

std::function<void(const Alert &)> &answerer()
{
    static std::function<void(const Alert &)> current;
    return current;
}

// Opens the first waiting alert unless one is open. An answerer dismisses at once, so the loop
// goes on with the next; an alert on the screen calls back here once it has been answered.
void openNext()
{
    while (!g_open && !g_waiting.empty()) {
        Waiting next = std::move(g_waiting.front());
        g_waiting.pop_front();
        g_open = true;
        if (answerer()) {
            {
                const LaunchAlerts::ModalAlertScope open;
                answerer()(next.alert);
            }
            g_open = false;
            if (next.answered)
                next.answered();
            continue;
        }
        // Count-downs of the test screens hold while the alert is open.
        auto open = std::make_shared<LaunchAlerts::ModalAlertScope>();
        const AlertSpec spec{next.alert.messageText, next.alert.informativeText, QStringList{next.alert.buttonTitle},
                             false, next.alert.informational};
        LaunchAlerts::beginSheet(LaunchAlerts::mainWindow(), spec,
                                 [open, answered = std::move(next.answered)](int) mutable {
                                     open.reset();
                                     g_open = false;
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
    g_waiting.push_back(Waiting{alert, std::move(answered)});
    openNext();
}

} // namespace ShellAlerts
