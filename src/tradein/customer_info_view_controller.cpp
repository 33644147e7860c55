/*
 * Builds page 4 of the trade-in as a form of six fields. Next is enabled only while the five
 * required fields hold text and no profile post is pending. Pressing it stores the phone number,
 * posts the profile, and profileReplied either reports a failure or refusal or shows tab 5 and
 * asks for the first SMS code. m_profileRunning blocks Next while the post is pending; the reply,
 * leaving the page and clearing the trade-in all reset it.
 */
#include "tradein/customer_info_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "service/quenvo_log_sender.h"
#include "tradein/partner_request.h"
#include "tradein/recycle_data.h"
#include "tradein/sms_verification_view_controller.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Creates a line edit owned by the page and gives it an object name; its caption is added
// separately by the form.
QLineEdit *field(QWidget *parent, const char *objectName)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(objectName));
    return edit;
}
} // namespace

CustomerInfoViewController::CustomerInfoViewController(QWidget *parent) : TradeInPage(parent)
{
    auto *layout = new QVBoxLayout(this);
    TitleLabel = TradeInLook::makeTitleLabel(this, QStringLiteral("TitleLabel"));
    layout->addWidget(TitleLabel);
    auto *form = new QFormLayout;
    NameTF = field(this, "NameTF");
    AddressTF = field(this, "AddressTF");
    IDNumberTF = field(this, "IDNumberTF");
    PhoneTF = field(this, "PhoneTF");
    EmailTF = field(this, "EmailTF");
    RemarkTF = field(this, "RemarkTF");
    const auto caption = [](const char *key) { return CustomUtil::langStr(QLatin1String(key)); };
    form->addRow(caption("LOCALIZE_TRADEIN_CUSTOMER_NAME"), NameTF);
    form->addRow(caption("LOCALIZE_TRADEIN_CUSTOMER_ADDRESS"), AddressTF);
    form->addRow(caption("LOCALIZE_TRADEIN_CUSTOMER_ID_NUMBER"), IDNumberTF);
    form->addRow(caption("LOCALIZE_TRADEIN_CUSTOMER_PHONE"), PhoneTF);
    form->addRow(caption("LOCALIZE_TRADEIN_CUSTOMER_EMAIL"), EmailTF);
    form->addRow(caption("LOCALIZE_TRADEIN_CUSTOMER_REMARK"), RemarkTF);
    layout->addLayout(form);
    TradeInLook::addPageButtons(this, layout, PreviousButton, NextButton, 3);
}

// textEdited fires only for edits typed by the user, not for setText or clear, so code that
// changes the fields must call controlTextDidChange itself.
void CustomerInfoViewController::viewDidLoad()
{
    TitleLabel->setText(CustomUtil::localizedString(QStringLiteral("CustomerInfo")));
    TradeInLook::setPageButtonEnabled(NextButton, false);
    connect(NextButton, &QPushButton::clicked, this, &CustomerInfoViewController::NextButtonClicked);
    for (QLineEdit *edit : {NameTF, AddressTF, IDNumberTF, PhoneTF, EmailTF, RemarkTF})
        connect(edit, &QLineEdit::textEdited, this, &CustomerInfoViewController::controlTextDidChange);
}

// The remark is optional and is not checked. A field holding only spaces counts as filled, because
// only isEmpty is tested.
bool CustomerInfoViewController::requiredFieldsFilled() const
{
    for (const QLineEdit *edit : {NameTF, AddressTF, IDNumberTF, PhoneTF, EmailTF})
        if (edit->text().isEmpty())
            return false;
    return true;
}

// Next stays disabled while a profile post is pending, even when all required fields are filled.
void CustomerInfoViewController::controlTextDidChange()
{
    TradeInLook::setPageButtonEnabled(NextButton, requiredFieldsFilled() && !m_profileRunning);
}

void CustomerInfoViewController::NextButtonClicked()
{
    // The phone number is stored before the post, so it is kept even if the post fails.
    if (AppDelegate *app = AppDelegate::shared())
        app->setPhoneNum(PhoneTF->text());
    // The braces follow CustomerProfile's member order (name, phone, e-mail, address, identity
    // number), which differs from the form's order.
    const RecycleData::CustomerProfile profile{NameTF->text(), PhoneTF->text(), EmailTF->text(), AddressTF->text(),
                                               IDNumberTF->text()};
    // Setting the flag and disabling Next before posting stops a second profile post while the
    // first is pending.
    m_profileRunning = true;
    TradeInLook::setPageButtonEnabled(NextButton, false);
    PartnerRequest::postJson(PartnerRequest::apiUrl(QLatin1String(RecycleData::kPath)),
                             RecycleData::profileBody(profile), pageContext(),
                             [this](const PartnerReply &reply) { profileReplied(reply); });
}

void CustomerInfoViewController::profileReplied(const PartnerReply &reply)
{
    // The flag is cleared before anything else so that, on any outcome, Next is re-enabled
    // whenever the fields still qualify.
    m_profileRunning = false;
    controlTextDidChange();
    if (!reply.ok) {
        TradeInLook::reportFailedRequest(QStringLiteral("profile"), reply);
        return;
    }
    // A refused profile stops here: no SMS is asked for and the page stays for the details to be
    // checked. Only an answer that does not refuse moves on to the SMS page.
    if (RecycleData::resultIs(reply.object, -1)) {
        TradeInLook::reportFailedRequest(QStringLiteral("profile"),
                                         PartnerReply::refused(reply, QStringLiteral("the partner refused the profile")),
                                         PartnerSide::TradeInPartner, QStringLiteral("LOCALIZE_PARTNER_PROFILE_REFUSED"),
                                         QStringLiteral("LOCALIZE_PARTNER_INFO_CHECK_DETAILS"));
        return;
    }
    // The SMS page is shown before the code is requested, so the request's outcome can be shown
    // there.
    TradeInLook::postTab(5, this);
    sendSMS();
}

void CustomerInfoViewController::sendSMS()
{
    // The answer is awaited on the SMS page, shown by then: it belongs to the trade-in, not to this
    // page.
    SMSVerificationViewController::firstCodeRequested();
    // The reply handler turns the reply into an optional failure. firstCodeAnswered receives true
    // only when there is no failure, and the failure itself is returned to postForTradeIn.
    postForTradeIn(PartnerRequest::apiUrl(QLatin1String(RecycleData::kPath)), RecycleData::sendSmsCodeBody(),
                   QStringLiteral("send_sms_code"), QLatin1String(SMSVerificationViewController::kCodeNotSentKey),
                   [](const PartnerReply &reply) {
                       const std::optional<PartnerReply> failure = SMSVerificationViewController::codeRequestFailure(reply);
                       // No code is on its way: the SMS page offers Resend at once.
                       SMSVerificationViewController::firstCodeAnswered(!failure);
                       return failure;
                   });
}

// Clearing the flag on leave means a post still pending then cannot keep Next disabled on a later
// visit. The isViewLoaded check defers the re-evaluation until viewDidLoad has set Next's first
// state.
void CustomerInfoViewController::pageLeft(Leaving)
{
    m_profileRunning = false;
    if (isViewLoaded())
        controlTextDidChange();
}

// All six fields are cleared, the remark included. clear() does not emit textEdited, so Next is
// re-evaluated here, which disables it because the required fields are now empty.
void CustomerInfoViewController::clearTradeIn()
{
    for (QLineEdit *edit : {NameTF, AddressTF, IDNumberTF, PhoneTF, EmailTF, RemarkTF})
        edit->clear();
    m_profileRunning = false;
    if (isViewLoaded())
        controlTextDidChange();
}
