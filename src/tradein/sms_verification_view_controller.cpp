/*
 * Shows the customer's phone number, runs a 60-second countdown before Resend is offered, asks the
 * partner for a new code, and posts the typed code for checking. The state of the latest code
 * request lives in one function-local static. firstCodeRequested and firstCodeAnswered set it and
 * post "SMSCodeRequestChanged", so this page reacts even when it is not shown. Next is enabled
 * only while a code is typed, no check is running and no code request is under way. A code the
 * partner accepts asks the container for page 6, and ending the trade-in resets the static, the
 * timer and the fields.
 */
#include "tradein/sms_verification_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/notification_center.h"
#include "app/timer_seam.h"
#include "service/quenvo_log_sender.h"
#include "tradein/partner_request.h"
#include "tradein/recycle_data.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kCodeRequestChanged = QStringLiteral("SMSCodeRequestChanged");

// The last request for a code of this trade-in, from this page or the customer details page; the
// page may not be shown yet when it is made or answered.
enum class CodeRequest { None, UnderWay, Sent, NotSent };
// The static is created on first use and is one value for the whole process, shared by every
// instance; only clearTradeIn puts it back to None.
CodeRequest &lastCodeRequest()
{
    static CodeRequest request = CodeRequest::None;
    return request;
}

} // namespace

namespace {
QString text(const char *key)
{
    return CustomUtil::localizedString(QLatin1String(key));
}
} // namespace

SMSVerificationViewController::SMSVerificationViewController(QWidget *parent) : TradeInPage(parent)
{
    auto *layout = new QVBoxLayout(this);
    TitleLabel = TradeInLook::makeTitleLabel(this, QStringLiteral("TitleLabel"));
    hintLabel = new QLabel(this);
    hintLabel->setObjectName(QStringLiteral("hintLabel"));
    phoneNumberLabel = new QLabel(this);
    phoneNumberLabel->setObjectName(QStringLiteral("phoneNumberLabel"));
    SMSCodeTF = new QLineEdit(this);
    SMSCodeTF->setObjectName(QStringLiteral("SMSCodeTF"));
    CountDownLabel = new QLabel(this);
    CountDownLabel->setObjectName(QStringLiteral("CountDownLabel"));
    ResendSMSButton = new QPushButton(this);
    ResendSMSButton->setObjectName(QStringLiteral("ResendSMSButton"));
    auto *codeRow = new QHBoxLayout;
    codeRow->addWidget(SMSCodeTF, 1);
    codeRow->addWidget(CountDownLabel);
    codeRow->addWidget(ResendSMSButton);
    layout->addWidget(TitleLabel);
    layout->addWidget(hintLabel);
    layout->addWidget(phoneNumberLabel);
    layout->addLayout(codeRow);
    TradeInLook::addPageButtons(this, layout, PreviousButton, NextButton, 4);
    // The timer fires every 1000 ms, and each tick takes one second off the countdown.
    m_smsTimer = new SeamTimer(this);
    m_smsTimer->setInterval(1000);
    connect(m_smsTimer, &SeamTimer::timeout, this, &SMSVerificationViewController::timerFired);
}

void SMSVerificationViewController::viewDidLoad()
{
    TitleLabel->setText(text("SMSVerification"));
    // Next starts disabled and stays so until a code is typed and the other conditions allow it.
    TradeInLook::setPageButtonEnabled(NextButton, false);
    connect(NextButton, &QPushButton::clicked, this, &SMSVerificationViewController::NextButtonClicked);
    ResendSMSButton->setText(text("ResendSMSButton"));
    // Resend stays off until a countdown ends or a code request fails.
    ResendSMSButton->setEnabled(false);
    connect(ResendSMSButton, &QPushButton::clicked, this, &SMSVerificationViewController::resendSMS);
    // When the first request is known to have failed, the countdown stops and Resend is offered at
    // once; every change also re-evaluates Next, which is off while a request is under way.
    NotificationCenter::defaultCenter().addObserver(this, kCodeRequestChanged, [this](const QVariantMap &) {
        if (lastCodeRequest() == CodeRequest::NotSent)
            endCountdown();
        controlTextDidChange();
    });
    hintLabel->setText(text("SMSHintLabel"));
    showPhoneNumber();
    connect(SMSCodeTF, &QLineEdit::textEdited, this, &SMSVerificationViewController::controlTextDidChange);
}

void SMSVerificationViewController::showPhoneNumber()
{
    // The number as the customer details page stored it before this page was first shown in this
    // trade-in.
    const AppDelegate *app = AppDelegate::shared();
    // m_phoneShown keeps viewWillAppear from reading the number again, so the number shown stays
    // the one stored when the page first loaded or appeared in this trade-in.
    phoneNumberLabel->setText(QStringLiteral("%1: %2").arg(text("PhoneNumber"), app ? app->PhoneNum() : QString()));
    m_phoneShown = true;
}

void SMSVerificationViewController::viewWillAppear()
{
    if (!m_phoneShown)
        showPhoneNumber();
}

void SMSVerificationViewController::pageLeft(Leaving)
{
    // A check dropped when the page is left never replies, so m_verifying would otherwise keep
    // Next disabled for good.
    m_verifying = false;
    if (isViewLoaded())
        controlTextDidChange();
}

void SMSVerificationViewController::clearTradeIn()
{
    m_smsTimer->stop();
    m_currSecond = 60;
    m_verifying = false;
    // Resetting m_phoneShown makes the next appearance read the next customer's number, and
    // resetting the static keeps an old NotSent from reaching that customer.
    m_phoneShown = false;
    lastCodeRequest() = CodeRequest::None;
    phoneNumberLabel->clear();
    CountDownLabel->clear();
    SMSCodeTF->clear();
    ResendSMSButton->setEnabled(false);
    if (isViewLoaded())
        controlTextDidChange();
}

void SMSVerificationViewController::firstCodeRequested()
{
    // Posting the change lets a loaded instance of this page disable Next at once, even when it is
    // not shown.
    lastCodeRequest() = CodeRequest::UnderWay;
    NotificationCenter::defaultCenter().post(kCodeRequestChanged);
}

void SMSVerificationViewController::firstCodeAnswered(bool sent)
{
    lastCodeRequest() = sent ? CodeRequest::Sent : CodeRequest::NotSent;
    NotificationCenter::defaultCenter().post(kCodeRequestChanged);
}

void SMSVerificationViewController::viewDidAppear()
{
    // A failed first request leaves nothing to wait for; in any other state (none, under way,
    // sent) each appearance restarts the countdown at 60.
    if (lastCodeRequest() == CodeRequest::NotSent)
        endCountdown();
    else
        startTimer();
}

void SMSVerificationViewController::startTimer()
{
    // The timer is stopped before it is restarted, so a restart while it runs begins a fresh full
    // second.
    m_smsTimer->stop();
    m_currSecond = 60;
    m_smsTimer->start();
}

void SMSVerificationViewController::timerFired()
{
    // Starting from 60, the first tick shows 59 and the sixtieth shows 0; the sixty-first tick
    // finds 0 and ends the countdown, which enables Resend.
    if (m_currSecond > 0) {
        --m_currSecond;
        CountDownLabel->setText(QString::number(m_currSecond));
        return;
    }
    endCountdown();
}

void SMSVerificationViewController::endCountdown()
{
    m_smsTimer->stop();
    // The count is zeroed here as well, since a failed request can end the countdown midway.
    m_currSecond = 0;
    CountDownLabel->setText(QString::number(0));
    ResendSMSButton->setEnabled(true);
}

void SMSVerificationViewController::resendSMS()
{
    // Like the first request for a code, its answer belongs to the trade-in: a code sent is awaited
    // on this page whenever the operator comes back to it.
    lastCodeRequest() = CodeRequest::UnderWay;
    // With the request marked as under way, this disables Next until the reply comes.
    controlTextDidChange();
    // resendReplied returns the failure, if any, to postForTradeIn, and returns nothing when the
    // code was sent.
    postForTradeIn(PartnerRequest::apiUrl(QLatin1String(RecycleData::kPath)), RecycleData::sendSmsCodeBody(),
                   QStringLiteral("send_sms_code"), QLatin1String(kCodeNotSentKey),
                   [this](const PartnerReply &reply) { return resendReplied(reply); });
    // The countdown restarts and Resend is disabled at once, before any reply.
    startTimer();
    ResendSMSButton->setEnabled(false);
}

std::optional<PartnerReply> SMSVerificationViewController::codeRequestFailure(const PartnerReply &reply)
{
    // A failed transport is passed on unchanged.
    if (!reply.ok)
        return reply;
    // Only a numeric "result" of 0 counts as a code sent; 1, or "0" as text, is a failure.
    if (RecycleData::resultIs(reply.object, 0))
        return std::nullopt;
    return PartnerReply::notAccepted(reply, QStringLiteral("the partner did not send a code"));
}

std::optional<PartnerReply> SMSVerificationViewController::resendReplied(const PartnerReply &reply)
{
    if (reply.ok) {
        // The reply may carry the code: only its shape is logged.
        QuenvoLogSender::sharedInstance().addLog(
            QStringLiteral("post send_sms_code return object: %1").arg(RecycleData::describeShape(reply.object)), 1u);
    }
    const std::optional<PartnerReply> failure = codeRequestFailure(reply);
    // Either answer, sent or not sent, ends the under-way state, which lets Next be enabled again.
    lastCodeRequest() = failure ? CodeRequest::NotSent : CodeRequest::Sent;
    controlTextDidChange();
    // No new code is on its way, so there is nothing to wait for: Resend is available again.
    if (failure)
        endCountdown();
    return failure;
}

void SMSVerificationViewController::controlTextDidChange()
{
    // For example, with "1234" typed, no check running and the request Sent, Next is enabled; with
    // the same text while a request is under way, it stays off.
    TradeInLook::setPageButtonEnabled(NextButton, !SMSCodeTF->text().isEmpty() && !m_verifying
                                                      && lastCodeRequest() != CodeRequest::UnderWay);
}

void SMSVerificationViewController::NextButtonClicked()
{
    // m_verifying keeps Next off, even through later edits, until the reply comes or the page is
    // left.
    m_verifying = true;
    TradeInLook::setPageButtonEnabled(NextButton, false);
    PartnerRequest::postJson(PartnerRequest::apiUrl(QLatin1String(RecycleData::kPath)),
                             RecycleData::verifyCodeBody(SMSCodeTF->text()), pageContext(),
                             [this](const PartnerReply &reply) { verifyReplied(reply); });
}

void SMSVerificationViewController::verifyReplied(const PartnerReply &reply)
{
    // The flag is cleared before the reply is examined, so Next comes back on whatever the
    // outcome, as long as a code is still typed.
    m_verifying = false;
    controlTextDidChange();
    if (!reply.ok) {
        TradeInLook::reportFailedRequest(QStringLiteral("verify_code"), reply);
        return;
    }
    if (RecycleData::resultIs(reply.object, 0)) {
        // Page 6 is asked for with this page as the one asking, so the switch is skipped if the
        // operator has left meanwhile.
        TradeInLook::postTab(6, this);
        return;
    }
    // A refused code, with the partner's reason when it gave one (an expired code needs a new one,
    // not another try).
    TradeInLook::showRefusal(QStringLiteral("SMS_Code_Error"), QStringLiteral("SMS_Retry"),
                             PartnerRequest::partnerMessageOf(reply.object));
}
