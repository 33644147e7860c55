#pragma once
// The modal alerts of the exam run (a refused result, the result page's Retry), shown through the
// program's alert seam. Tests install an answerer that sees each alert and dismisses it at once.
#include <QString>

#include <functional>

namespace ShellAlerts {

struct Alert
{
    QString messageText;
    QString informativeText;
    QString buttonTitle;
    bool informational = false; // news for the operator (a thank-you), not a warning
};

// A modal alert with one button; returns when it has been dismissed.
void runModal(const Alert &alert);
void runModal(const QString &messageText, const QString &informativeText, const QString &buttonTitle);

// Tests: every alert goes to `answerer` instead of the screen (an empty function restores it).
void setAnswerer(std::function<void(const Alert &alert)> answerer);

} // namespace ShellAlerts
