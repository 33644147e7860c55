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

void runModal(const QString &messageText, const QString &informativeText, const QString &buttonTitle)
{
    const LaunchAlerts::ModalAlertScope open;
    if (answerer()) {
        answerer()(Alert{messageText, informativeText, buttonTitle});
        return;
    }
    LaunchAlerts::runModal(AlertSpec{messageText, informativeText, QStringList{buttonTitle}, false});
}

} // namespace ShellAlerts
