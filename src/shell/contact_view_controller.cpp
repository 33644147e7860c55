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
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr uint kFeedbackRequestType = 11;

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
    m_contentLabel = new QLabel(this);
    m_contentLabel->setObjectName(QStringLiteral("contentLabel"));
    m_contentTextField = new QPlainTextEdit(this);
    m_contentTextField->setObjectName(QStringLiteral("ContentTextField"));
    m_sendButton = new QPushButton(this);
    m_sendButton->setObjectName(QStringLiteral("SendButton"));
    m_sendButton->setMinimumSize(160, 40);

    layout->addWidget(m_titleLabel);
    layout->addWidget(m_emailLabel);
    layout->addWidget(m_emailTextField);
    layout->addWidget(m_contentLabel);
    layout->addWidget(m_contentTextField, 1);
    layout->addWidget(m_sendButton, 0, Qt::AlignRight);

    connect(m_sendButton, &QPushButton::clicked, this, &ContactViewController::SendButtonPressed);
    m_titleLabel->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_TAB_TITLE_CONTACT")));
    m_emailLabel->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_TAB_CONTACT_EMAIL")));
    m_contentLabel->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_TAB_CONTACT_CONTENT")));
}

ContactViewController::~ContactViewController() = default;

void ContactViewController::viewWillAppear()
{
    // Reaching the contact page completes a running auto run; the top bar then ends it.
    AutoRunControl *autoRun = AutoRunControl::AutoRun();
    if (autoRun->Running()) {
        autoRun->setComplete(true);
        NotificationCenter::defaultCenter().post(QStringLiteral("AutoRunComplete"));
    }
    // The row lies beyond those the side list shows, so the list keeps its selection.
    RunState::setSelectedRow(int(RunState::allKeys().indexOf(QStringLiteral("ContactPage"))));
    NotificationCenter::defaultCenter().post(QStringLiteral("SelectedRowUpdated"));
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
        m_emailTextField->clear();
        m_contentTextField->clear();
        ShellAlerts::runModal(CustomUtil::langStr(QStringLiteral("LOCALIZE_TAB_CONTACT_SUCCEEDED")), QString(),
                              QStringLiteral("OK"));
        return;
    }
    // The fields keep their text, so that the operator can send again.
    QuenvoLogSender::sharedInstance().addLog(
        QStringLiteral("Send feedback failed: %1")
            .arg(FeedbackRequest::feedbackText(m_emailTextField->text(), m_contentTextField->toPlainText())),
        QDateTime::currentDateTime(), 3);
    ShellAlerts::runModal(CustomUtil::langStr(QStringLiteral("LOCALIZE_TAB_CONTACT_FAILED")), QString(),
                          QStringLiteral("OK"));
}
