#pragma once
// The alerts, web-site openings and program ends of the launch and the sign-in, behind one seam:
// tests answer the alerts (1000 for the first button, 1001 for the second, ...) and see the
// openings and ends instead of a browser starting and the process quitting.
#include "app/openers.h"
#include "app/program_end.h"

#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QMouseEvent;
class QWidget;

struct AlertSpec
{
    QString message;
    QString informative;
    QStringList buttons; // empty: one default "OK" button; the first is the default (Return)
    bool sheet = false;  // window-modal on the given window, else application-modal
    bool informational = false; // news for the operator (an information sign), else a warning
    bool plainText = false;     // both texts shown exactly as written, never read as rich text, a
                                // word wider than the alert broken within its width
    int escapeButton = -1;      // the index of the button that Escape answers (-1: none but a lone button)
};

namespace LaunchAlerts {

inline constexpr int kFirstButton = 1000;
// The response of an alert that the program's end closed: it answers nothing, and no button's
// action may follow from it.
inline constexpr int kEndedUnanswered = -1;

// The program's one main window, over which every alert of the program hangs (null: none yet, or
// it is gone). The main window's controller registers it.
void setMainWindow(QWidget *window);
QWidget *mainWindow();

// Every way of showing an alert (runModal, beginSheet, openSheet, the run's alerts of ShellAlerts)
// answers nothing once the program's end has begun (ProgramEnd::isEnding): no window is shown, no test's
// responder is asked, and no completion is called.

// Shows a modal alert and returns when it is dismissed, with the button's response. With the main
// window up the alert hangs from it as a sheet and the caller waits in an event loop of its own,
// so closing the main window still ends the program: the wait then ends at once with
// kEndedUnanswered, as does an alert asked for once the program is ending. Without a main window
// it is application-modal.
int runModal(const AlertSpec &alert);
// Shows the alert as a sheet on `window` (see openSheet; an application-modal alert without a
// window) and calls `completion` with the response once a button answers it; returns at once. A
// sheet that the program's end closes, or that is answered once the end has begun, calls nothing.
void beginSheet(QWidget *window, const AlertSpec &alert, std::function<void(int response)> completion);

// Shows `dialog` as a sheet of the window its parent widget is in: above that window, taking the
// input meant for the window (presses, keys, wheel, touches) until the sheet closes. The window is
// not blocked the way Qt blocks the window under a modal dialog, which would also swallow the
// window system's close: closing the main window ends the program even while a sheet is up.
// `letsThrough`, when given, names the pointer input the sheet leaves to the window (a click that
// is the test itself).
// Once the program is ending the dialog is not shown (it stays hidden, with its parent) and false
// is returned: the caller drops what it would have done on the sheet's answer.
using InputFilter = std::function<bool(const QMouseEvent &event)>;
bool openSheet(QDialog *dialog, InputFilter letsThrough = {});

// Whether an application-modal alert is open. While one is, test screens' count-downs hold, as
// the timers of a Mac program's main run loop do under a modal alert: the operator cannot answer
// the screen until the alert is dismissed, so its time must not run out meanwhile.
bool isModalAlertOpen();
// Marks a modal alert as open for its lifetime (runModal does this itself; other presenters of
// modal alerts, and answerers that stand in for them, use it too).
class ModalAlertScope
{
public:
    ModalAlertScope();
    ~ModalAlertScope();
    ModalAlertScope(const ModalAlertScope &) = delete;
    ModalAlertScope &operator=(const ModalAlertScope &) = delete;
};

// Begins the program's end and ends it with `status` once control returns to the event loop; a
// modal alert that is open returns at once, and every tool run and opener under way is ended at
// once (CustomUtil::endAllTools, endOpeners).
void terminate(int status = 0);
// The program's end is kept in app/program_end.h (ProgramEnd::isEnding, ProgramEnd::unlessEnding);
// these names lead there.
using ProgramEnd::isEnding;
using ProgramEnd::unlessEnding;

// Tests: answer alerts and record ends. An empty function restores the real behaviour.
using Responder = std::function<int(const AlertSpec &alert)>;
void setResponderForTesting(Responder responder);
// Also forgets an earlier end (ProgramEnd::resetForTesting), so that the next test starts with a
// program that is not ending.
void setTerminatorForTesting(std::function<void(int status)> terminator);

} // namespace LaunchAlerts
