#include "shell/shell_alerts.h"

#include <QApplication>
#include <QMessageBox>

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
    if (answerer()) {
        answerer()(Alert{messageText, informativeText, buttonTitle});
        return;
    }
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), messageText,
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setInformativeText(informativeText);
    box.addButton(buttonTitle, QMessageBox::AcceptRole);
    box.exec();
}

} // namespace ShellAlerts
