#pragma once
// The modal alerts of the exam run (a refused result, the result page's Retry, the feedback's
// outcome), shown through the program's alert seam one at a time: an alert that comes while
// another is open waits, and opens once the operator has answered those before it. Two replies
// arriving together (the last exam's result and the full upload at the end of a run) so never open
// one alert over the other, and nothing either says is lost. Tests install an answerer that sees
// each alert as it opens and dismisses it by returning.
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

// Shows an alert with one button once no other alert of the run is open: a sheet on the main
// window, whichever window is active (application-modal while there is no main window);
// `answered` runs when it has been dismissed. Returns at once. Once the program is ending nothing
// is shown (nor given to a test's answerer) and `answered` never runs.
void show(const Alert &alert, std::function<void()> answered = {});

// Tests: every alert goes to `answerer` instead of the screen (an empty function restores it).
void setAnswerer(std::function<void(const Alert &alert)> answerer);

} // namespace ShellAlerts
