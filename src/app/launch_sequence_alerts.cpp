#include "app/launch_sequence_alerts.h"

#include "app/custom_util.h"
#include "app/program_end.h"
#include "app/text_characters.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <optional>

namespace LaunchAlerts {

namespace {

LaunchAlerts::Responder &responder()
{
    static LaunchAlerts::Responder r;
    return r;
}
std::function<void(int)> &terminator()
{
    static std::function<void(int)> t;
    return t;
}

// The widest run of text without a space that an alert keeps whole: narrower than the column of
// text of any alert, so that such a run always fits on a line of its own.
constexpr qreal kWidestWholeRun = 360;

// A label breaks its lines only where words may part: a run without a space wider than the alert
// (a partner's message of one long word, a path) would run past its right edge, cut off with
// nothing to show it. Such a run gets a zero-width space between each two of its characters (never
// inside one), where a line may end; shorter runs, and the text's look, stay as they are.
QString breakableRuns(const QString &text, const QFontMetricsF &metrics)
{
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        const bool space = text.at(start).isSpace();
        while (end < text.size() && text.at(end).isSpace() == space)
            ++end;
        const QString run = text.mid(start, end - start);
        if (space || metrics.horizontalAdvance(run) <= kWidestWholeRun) {
            out += run;
        } else {
            qsizetype from = 0;
            for (const qsizetype characterEnd : TextCharacters::ends(run)) {
                if (from > 0)
                    out += QChar(0x200B);
                out += run.mid(from, characterEnd - from);
                from = characterEnd;
            }
        }
        start = end;
    }
    return out;
}

// A message box with the alert's texts and buttons; the buttons in order.
QMessageBox *makeBox(QWidget *parent, const AlertSpec &alert, QList<QAbstractButton *> &buttons)
{
    auto *box = new QMessageBox(alert.informational ? QMessageBox::Information : QMessageBox::Warning,
                                QApplication::applicationName(), alert.message, QMessageBox::NoButton, parent);
    if (alert.plainText) {
        // The informative label reads rich text (and opens links) on its own: give it the text
        // already turned into a document that shows it literally.
        const QFontMetricsF metrics(box->font());
        box->setTextFormat(Qt::PlainText);
        box->setText(breakableRuns(alert.message, metrics));
        box->setInformativeText(Qt::convertFromPlainText(breakableRuns(alert.informative, metrics), Qt::WhiteSpaceNormal));
    } else {
        box->setInformativeText(alert.informative);
    }
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    for (const QString &title : titles)
        buttons.append(box->addButton(title, QMessageBox::AcceptRole));
    box->setDefaultButton(qobject_cast<QPushButton *>(buttons.first()));
    if (alert.escapeButton >= 0 && alert.escapeButton < buttons.size())
        box->setEscapeButton(buttons.at(alert.escapeButton));
    return box;
}

// The response of the button that answered the box. A box closed with no button (the program's
// end takes it down; Escape and the window's close answer with the escape button when there is
// one, and are refused otherwise) answers nothing.
int responseOf(const QMessageBox *box, const QList<QAbstractButton *> &buttons)
{
    const qsizetype index = buttons.indexOf(box->clickedButton());
    return index < 0 ? kEndedUnanswered : kFirstButton + int(index);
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

namespace {

QPointer<QWidget> &registeredMainWindow()
{
    static QPointer<QWidget> window;
    return window;
}

// The waits of the modal alerts open now, innermost last: an end of the program stops them all.
QList<QEventLoop *> g_modalWaits;

} // namespace

void setMainWindow(QWidget *window)
{
    registeredMainWindow() = window;
}

QWidget *mainWindow()
{
    return registeredMainWindow().data();
}

int runModal(const AlertSpec &alert)
{
    if (ProgramEnd::isEnding())
        return kEndedUnanswered;
    const ModalAlertScope open;
    if (responder())
        return responder()(alert);
    QList<QAbstractButton *> buttons;
    QWidget *window = mainWindow();
    if (!window || !window->isVisible()) {
        std::unique_ptr<QMessageBox> box(makeBox(nullptr, alert, buttons));
        box->exec();
        return responseOf(box.get(), buttons);
    }
    // A sheet on the main window, waited for here: Qt's own modal loop would block the window,
    // and a blocked window never receives the window system's close.
    QPointer<QMessageBox> box = makeBox(window, alert, buttons);
    QEventLoop wait;
    g_modalWaits.append(&wait);
    std::optional<int> response;
    QObject::connect(box, &QMessageBox::finished, &wait, [&] {
        response = responseOf(box, buttons);
        wait.quit();
    });
    openSheet(box);
    wait.exec();
    g_modalWaits.removeOne(&wait);
    // A wait that ends unanswered was ended with the program.
    if (!response)
        ProgramEnd::begin();
    delete box.data();
    return response.value_or(kEndedUnanswered);
}

void beginSheet(QWidget *window, const AlertSpec &alert, std::function<void(int)> completion)
{
    if (ProgramEnd::isEnding())
        return;
    if (responder()) {
        // Answered on the next turn of the event loop, as a sheet closes after the call returns.
        const AlertSpec copy = alert;
        QTimer::singleShot(0, qApp, ProgramEnd::unlessEnding([copy, completion = std::move(completion)] {
            const int response = responder() ? responder()(copy) : kFirstButton;
            if (completion)
                completion(response);
        }));
        return;
    }
    QList<QAbstractButton *> buttons;
    QMessageBox *box = makeBox(window, alert, buttons);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box,
                     ProgramEnd::unlessEnding([box, buttons, completion = std::move(completion)](int) {
                         const int response = responseOf(box, buttons);
                         if (completion && response != kEndedUnanswered)
                             completion(response);
                     }));
    // Over a window the alert holds that window's input without blocking it, so closing the main
    // window still ends the program; without one it is application-modal.
    if (window) {
        openSheet(box);
        return;
    }
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

namespace {

// Takes the input the window system delivers to a sheet's window while the sheet is shown. It
// watches the whole application, so it sees such an event before the window does (and before the
// filters installed earlier, the event monitors of real input among them). What the program sends
// itself passes, as it passes a window under a modal dialog. A press on the window brings the
// sheet forward.
class SheetHold final : public QObject
{
public:
    SheetHold(QDialog *sheet, InputFilter letsThrough)
        : QObject(sheet), m_sheet(sheet), m_letsThrough(std::move(letsThrough))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~SheetHold() override
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!event->spontaneous() || !isInput(event->type()) || !m_sheet->isVisible())
            return false;
        const QWidget *parent = m_sheet->parentWidget();
        if (!parent || watched != parent->window()->windowHandle())
            return false;
        if (m_letsThrough && isPointerButton(event->type()) && m_letsThrough(*static_cast<QMouseEvent *>(event)))
            return false;
        if (event->type() == QEvent::MouseButtonPress) {
            m_sheet->raise();
            m_sheet->activateWindow();
        }
        return true;
    }

private:
    static bool isInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::ContextMenu:
        case QEvent::NativeGesture:
            return true;
        default:
            return false;
        }
    }

    static bool isPointerButton(QEvent::Type type)
    {
        return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
               || type == QEvent::MouseButtonDblClick;
    }

    QDialog *m_sheet;
    InputFilter m_letsThrough;
};

// Keeps a sheet attached to its window: centred across the window and hanging from its top edge
// whenever the sheet or the window moves or changes size, so it covers the top of the window and
// not the middle of the page. The sheet has no title bar of the window system's; it draws its own
// border so that it stands apart from the window under it.
class SheetPlacement final : public QObject
{
public:
    explicit SheetPlacement(QDialog *sheet) : QObject(sheet), m_sheet(sheet)
    {
        sheet->installEventFilter(this);
        if (QWidget *parent = sheet->parentWidget()) {
            m_window = parent->window();
            m_window->installEventFilter(this);
        }
    }
    ~SheetPlacement() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_sheet && event->type() == QEvent::Paint) {
            // Drawn under the sheet's own content, whose margins keep the border clear.
            QPainter painter(m_sheet);
            painter.setPen(QPen(kBorder, 1));
            painter.drawRect(m_sheet->rect().adjusted(0, 0, -1, -1));
            return false;
        }
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
        case QEvent::Move:
            if (watched == m_window || event->type() != QEvent::Move)
                place();
            break;
        default:
            break;
        }
        return false;
    }

    static inline const QColor kBorder = QColor(142, 142, 147);

private:
    void place()
    {
        if (!m_window || !m_sheet->isVisible())
            return;
        const QRect window = m_window->geometry();
        m_sheet->move(window.left() + (window.width() - m_sheet->width()) / 2, window.top());
    }

    QDialog *m_sheet;
    QPointer<QWidget> m_window;
};

} // namespace

bool openSheet(QDialog *dialog, InputFilter letsThrough)
{
    if (ProgramEnd::isEnding())
        return false;
    // Shown without Qt's window modality: a blocked window never receives the window system's
    // close, so the program could not be ended while a sheet is up.
    dialog->setWindowModality(Qt::NonModal);
    if (dialog->parentWidget())
        dialog->setWindowFlags(Qt::Sheet | Qt::FramelessWindowHint);
    new SheetHold(dialog, std::move(letsThrough));
    new SheetPlacement(dialog);
    dialog->show();
    return true;
}

void terminate(int status)
{
    ProgramEnd::begin(status);
    for (QEventLoop *wait : std::as_const(g_modalWaits))
        wait->quit();
    if (terminator()) {
        terminator()(status);
        return;
    }
    // No tool or opener the program started outlives it, and no wait for a tool's answer (on the
    // main thread or a reader's) holds its end up.
    CustomUtil::endAllTools();
    endOpeners();
    QCoreApplication::exit(status);
}

void setResponderForTesting(Responder r) { responder() = std::move(r); }
void setTerminatorForTesting(std::function<void(int)> t)
{
    terminator() = std::move(t);
    ProgramEnd::resetForTesting();
}

} // namespace LaunchAlerts
