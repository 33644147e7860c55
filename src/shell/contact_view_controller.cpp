/*
 * Builds the contact page's widgets in code and holds the message to
 * FeedbackRequest::kMaxContentLength in two layers: MessageEdit trims pastes and refuses printable
 * keys past the room left, and contentChanged cuts any longer text after it lands and refreshes
 * the "count / limit" label. Both cut paths show m_contentNotice, which contentChanged hides again
 * once the text drops below the limit. Appearing marks a running auto run complete and selects the
 * page's row. A send posts a type-11 request; its reply either clears the fields and thanks the
 * operator or keeps them, logs the text and shows a failure alert.
 */
#include "shell/contact_view_controller.h"

#include "app/custom_util.h"
#include "app/notification_center.h"
#include "platform/host.h"
#include "service/api_error.h"
#include "service/custom_api.h"
#include "service/quenvo_log_sender.h"
#include "shell/auto_run_control.h"
#include "shell/feedback_request.h"
#include "shell/run_state.h"
#include "shell/shell_alerts.h"
#include "shell/shell_style.h"

#include <QDateTime>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr uint kFeedbackRequestType = 11;

// The message field. It never holds more than the service takes: a paste is cut to the room left
// before it is inserted (so even megabytes paste at once), and typing stops at the limit.
class MessageEdit : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;
    std::function<void()> textWasCut;

    // characterCount includes the document's closing paragraph separator, hence the - 1. A
    // selection will be replaced, so its length counts as room: with 95 characters held and 5
    // selected, room is the limit minus 90.
    qsizetype room() const
    {
        const QTextCursor cursor = textCursor();
        return FeedbackRequest::kMaxContentLength - (document()->characterCount() - 1)
            + (cursor.selectionEnd() - cursor.selectionStart());
    }

protected:
    void insertFromMimeData(const QMimeData *source) override
    {
        // Sources without text go to the base handler unchanged; contentChanged still cuts
        // whatever they add.
        if (!source || !source->hasText()) {
            QPlainTextEdit::insertFromMimeData(source);
            return;
        }
        const QString text = source->text();
        const QString fitted = FeedbackRequest::cutToRoom(text, room());
        insertPlainText(fitted);
        // Text that fitted whole shows no notice.
        if (fitted.size() < text.size() && textWasCut)
            textWasCut();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const QString typed = event->text();
        // Only printable text is weighed, so Backspace, arrows and shortcuts still work at the
        // limit. Enter yields a carriage return, which is not printable, so its line break passes
        // here and contentChanged cuts any overflow it makes.
        if (!typed.isEmpty() && typed.at(0).isPrint() && room() < typed.size()) {
            if (textWasCut)
                textWasCut();
            // Accepting stops the key from reaching the base class, so nothing is inserted.
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }
};

} // namespace

ContactViewController::ContactViewController(QWidget *parent) : PageViewController(parent)
{
    setPageIdentifier(QStringLiteral("ContactPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 30);
    layout->setSpacing(10);

    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("TitleLabel"));
    QFont titleFont = m_titleLabel->font();
    titleFont.setPointSize(24);
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    m_emailLabel = new QLabel(this);
    m_emailLabel->setObjectName(QStringLiteral("emailLabel"));
    m_emailTextField = new QLineEdit(this);
    m_emailTextField->setObjectName(QStringLiteral("EmailTextField"));
    m_emailTextField->setMaxLength(FeedbackRequest::kMaxEmailLength);
    m_contentLabel = new QLabel(this);
    m_contentLabel->setObjectName(QStringLiteral("contentLabel"));
    auto *messageField = new MessageEdit(this);
    // The notice is only shown here; contentChanged decides when it hides again.
    messageField->textWasCut = [this] { m_contentNotice->show(); };
    m_contentTextField = messageField;
    m_contentTextField->setObjectName(QStringLiteral("ContentTextField"));
    // The limit is written with the locale's digit grouping, the same way as in the counter.
    const QString limit = QLocale().toString(FeedbackRequest::kMaxContentLength);
    m_contentTextField->setPlaceholderText(
        CustomUtil::langStr(QStringLiteral("LOCALIZE_TAB_CONTACT_CONTENT_HINT")).arg(limit));
    m_contentNotice = new QLabel(
        CustomUtil::langStr(QStringLiteral("LOCALIZE_TAB_CONTACT_CONTENT_TOO_LONG")).arg(limit), this);
    m_contentNotice->setObjectName(QStringLiteral("contentNotice"));
    m_contentNotice->setWordWrap(true);
    m_contentNotice->setStyleSheet(QStringLiteral("color: rgb(249, 129, 114);"));
    m_contentNotice->hide();
    m_contentCount = new QLabel(this);
    m_contentCount->setObjectName(QStringLiteral("contentCount"));
    m_contentCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_sendButton = new QPushButton(this);
    m_sendButton->setObjectName(QStringLiteral("SendButton"));
    m_sendButton->setMinimumSize(160, 40);

    layout->addWidget(m_titleLabel);
    layout->addWidget(m_emailLabel);
    layout->addWidget(m_emailTextField);
    layout->addWidget(m_contentLabel);
    layout->addWidget(m_contentTextField, 1);
    auto *underMessage = new QHBoxLayout;
    underMessage->addWidget(m_contentNotice, 1);
    underMessage->addWidget(m_contentCount);
    layout->addLayout(underMessage);
    layout->addWidget(m_sendButton, 0, Qt::AlignRight);
    connect(m_contentTextField, &QPlainTextEdit::textChanged, this, &ContactViewController::contentChanged);
    // Fills the counter as "0 / limit" before any text changes.
    contentChanged();

    connect(m_sendButton, &QPushButton::clicked, this, &ContactViewController::SendButtonPressed);
    m_titleLabel->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_TAB_TITLE_CONTACT")));
    m_emailLabel->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_TAB_CONTACT_EMAIL")));
    m_contentLabel->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_TAB_CONTACT_CONTENT")));
}

ContactViewController::~ContactViewController() = default;

void ContactViewController::contentChanged()
{
    // Text that arrives other than by typing or pasting (set in one go, an input method) is held
    // to the limit here.
    const QString text = m_contentTextField->toPlainText();
    qsizetype length = text.size();
    if (length > FeedbackRequest::kMaxContentLength) {
        const QString fitted = FeedbackRequest::cutToRoom(text, FeedbackRequest::kMaxContentLength);
        {
            // Blocking textChanged keeps setPlainText from calling contentChanged again while it
            // runs.
            const QSignalBlocker blocker(m_contentTextField);
            m_contentTextField->setPlainText(fitted);
            // setPlainText leaves the cursor at the start; moving it to the end lets typing go on
            // after the kept text.
            m_contentTextField->moveCursor(QTextCursor::End);
        }
        length = fitted.size();
        m_contentNotice->show();
    } else if (length < FeedbackRequest::kMaxContentLength) {
        m_contentNotice->hide();
    }
    m_contentCount->setText(QStringLiteral("%1 / %2").arg(QLocale().toString(length),
                                                          QLocale().toString(FeedbackRequest::kMaxContentLength)));
}

void ContactViewController::viewWillAppear()
{
    // Reaching the contact page completes a running auto run; the top bar then ends it.
    AutoRunControl *autoRun = AutoRunControl::AutoRun();
    // An idle run is left alone, so visiting the page outside an auto run posts nothing.
    if (autoRun->Running()) {
        autoRun->setComplete(true);
        NotificationCenter::defaultCenter().post(QStringLiteral("AutoRunComplete"));
    }
    // The row lies beyond those the side list shows, so the list keeps its highlight.
    RunState::setSelectedRow(int(RunState::allKeys().indexOf(QStringLiteral("ContactPage"))));
    NotificationCenter::defaultCenter().post(QStringLiteral("SelectedRowUpdated"));
    // The button is painted on each appearance rather than once in the constructor.
    paintShellButton(m_sendButton, CustomUtil::langStr(QStringLiteral("LOCALIZE_TAB_CONTACT_SEND")),
                     ShellColours::green(), 20);
}

void ContactViewController::viewDidAppear()
{
    QuenvoLogSender::sharedInstance().addLog(QStringLiteral("Contact View Did Appeared"),
                                             QDateTime::currentDateTime(), 1);
}

void ContactViewController::viewWillDisappear()
{
    NotificationCenter::defaultCenter().post(QStringLiteral("contactPageDisappeared"));
}

void ContactViewController::SendButtonPressed()
{
    // The address and the message are joined into one text, which goes with the app version,
    // serial number and exam token.
    const QString text = FeedbackRequest::composedText(m_emailTextField->text(), m_contentTextField->toPlainText());
    const QVariantMap body = FeedbackRequest::body(text, platform::host().bundleShortVersion(),
                                                   RunState::serialNumber(), RunState::examToken());
    // The button stays enabled: each press sends one request.
    CustomAPI::postToServerWithType(
        kFeedbackRequestType, body, this,
        [this](const QVariant &reply, const QVariant &identifier) { ContactAPIReplied(reply, identifier); },
        QVariantMap());
}

void ContactViewController::ContactAPIReplied(const QVariant &reply, const QVariant &identifier)
{
    Q_UNUSED(identifier);
    if (ApiError::succeeded(reply)) {
        // Clearing the message fires textChanged, so contentChanged resets the counter to 0 and
        // hides the notice.
        m_emailTextField->clear();
        m_contentTextField->clear();
        // A thank-you: news, not a warning.
        ShellAlerts::show({CustomUtil::langStr(QStringLiteral("LOCALIZE_TAB_CONTACT_SUCCEEDED")), QString(),
                           QStringLiteral("OK"), true});
        return;
    }
    // The fields keep their text, so that the operator can send again.
    QuenvoLogSender::sharedInstance().addLog(
        QStringLiteral("Send feedback failed: %1")
            .arg(FeedbackRequest::feedbackText(m_emailTextField->text(), m_contentTextField->toPlainText())),
        QDateTime::currentDateTime(), 3);
    ShellAlerts::show({CustomUtil::langStr(QStringLiteral("LOCALIZE_TAB_CONTACT_FAILED")), QString(),
                       QStringLiteral("OK")});
}
