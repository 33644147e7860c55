#include "shell/shell_alerts.h"

#include "app/launch_sequence_alerts.h"

namespace ShellAlerts {

namespace {
std::function<void(const Alert &)> &answerer()
{
    static std::function<void(const Alert &)> current;
    return current;
}
} // namespace

void setAnswerer(std::function<void(const Alert &alert)> fn)
{
    answerer() = std::move(fn);
}

void runModal(const Alert &alert)
{
    const LaunchAlerts::ModalAlertScope open;
    if (answerer()) {
        answerer()(alert);
        return;
    }
    LaunchAlerts::runModal(
        AlertSpec{alert.messageText, alert.informativeText, QStringList{alert.buttonTitle}, false, alert.informational});
}

void runModal(const QString &messageText, const QString &informativeText, const QString &buttonTitle)
{
    runModal(Alert{messageText, informativeText, buttonTitle});
}

} // namespace ShellAlerts
