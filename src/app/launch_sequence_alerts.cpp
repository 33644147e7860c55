#include "app/launch_sequence_alerts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace LaunchAlerts {

namespace {

LaunchAlerts::Responder &responder()
{
    static LaunchAlerts::Responder r;
    return r;
}
std::function<void(const QUrl &)> &urlOpener()
{
    static std::function<void(const QUrl &)> o;
    return o;
}
std::function<void(int)> &terminator()
{
    static std::function<void(int)> t;
    return t;
}

// A message box with the alert's texts and buttons; the buttons in order.
QMessageBox *makeBox(QWidget *parent, const AlertSpec &alert, QList<QAbstractButton *> &buttons)
{
    auto *box = new QMessageBox(alert.informational ? QMessageBox::Information : QMessageBox::Warning,
                                QApplication::applicationName(), alert.message, QMessageBox::NoButton, parent);
    box->setInformativeText(alert.informative);
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    for (const QString &title : titles)
        buttons.append(box->addButton(title, QMessageBox::AcceptRole));
    box->setDefaultButton(qobject_cast<QPushButton *>(buttons.first()));
    return box;
}

int responseOf(const QMessageBox *box, const QList<QAbstractButton *> &buttons)
{
    const qsizetype index = buttons.indexOf(box->clickedButton());
    return kFirstButton + int(index < 0 ? 0 : index);
}

} // namespace

namespace {
int g_openModalAlerts = 0; // main thread only
} // namespace

bool isModalAlertOpen()
{
    return g_openModalAlerts > 0;
}

ModalAlertScope::ModalAlertScope()
{
    ++g_openModalAlerts;
}

ModalAlertScope::~ModalAlertScope()
{
    --g_openModalAlerts;
}

int runModal(const AlertSpec &alert)
{
    const ModalAlertScope open;
    if (responder())
        return responder()(alert);
    QList<QAbstractButton *> buttons;
    std::unique_ptr<QMessageBox> box(makeBox(QApplication::activeWindow(), alert, buttons));
    box->exec();
    return responseOf(box.get(), buttons);
}

void beginSheet(QWidget *window, const AlertSpec &alert, std::function<void(int)> completion)
{
    if (responder()) {
        // Answered on the next turn of the event loop, as a sheet closes after the call returns.
        const AlertSpec copy = alert;
        QTimer::singleShot(0, qApp, [copy, completion = std::move(completion)] {
            const int response = responder() ? responder()(copy) : kFirstButton;
            if (completion)
                completion(response);
        });
        return;
    }
    QList<QAbstractButton *> buttons;
    QMessageBox *box = makeBox(window, alert, buttons);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (window)
        box->setWindowModality(Qt::WindowModal);
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, completion = std::move(completion)](int) {
        if (completion)
            completion(responseOf(box, buttons));
    });
    box->open();
}

void openUrl(const QUrl &url)
{
    if (urlOpener()) {
        urlOpener()(url);
        return;
    }
    QDesktopServices::openUrl(url);
}

void terminate(int status)
{
    if (terminator()) {
        terminator()(status);
        return;
    }
    QCoreApplication::exit(status);
}

void setResponderForTesting(Responder r) { responder() = std::move(r); }
void setUrlOpenerForTesting(std::function<void(const QUrl &)> o) { urlOpener() = std::move(o); }
void setTerminatorForTesting(std::function<void(int)> t) { terminator() = std::move(t); }

} // namespace LaunchAlerts
