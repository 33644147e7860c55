/*
 * Collects the machine facts from the shared device and disk objects, sends them to the partner
 * with the exam results and the typed store code, and turns the reply into the next step. Start,
 * or Return in the field, first checks that the field is not empty; postStoreCode then disables
 * Start and posts, and storeCodeReplied re-enables it before sorting the reply into a failed
 * request, a refusal, an unreadable answer or an acceptance. Only an acceptance writes the order,
 * user and evaluated price to the AppDelegate and asks the container for page 1. Leaving the page
 * or ending the trade-in also re-enables Start.
 */
#include "tradein/recycle_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "platform/host.h"
#include "probes/disk_info.h"
#include "service/quenvo_log_sender.h"
#include "shell/run_state.h"
#include "shell/shell_style.h"
#include "tradein/machine_summary_panel.h"
#include "tradein/partner_request.h"
#include "tradein/recycle_data.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Without an AppDelegate or its device info every text fact is empty; without disk info, or with
// no capacities, the capacity stays unset.
RecycleData::MachineFacts currentMachine()
{
    RecycleData::MachineFacts facts;
    const AppDelegate *app = AppDelegate::shared();
    const QObject *info = app ? app->deviceInfo() : nullptr;
    // A property the device object does not have reads as an invalid QVariant, so that fact
    // becomes an empty string.
    const auto text = [info](const char *name) { return info ? info->property(name).toString() : QString(); };
    facts.model = text("sysModelID");
    facts.serial = text("sysSerialNumber");
    facts.ram = text("sysPhysicalMemory");
    facts.marketName = text("ModelNameFromWeb");
    facts.appVersion = platform::host().bundleShortVersion();
    // A disk object that is not a getDiskInfo is treated like no disk object at all.
    if (const auto *disks = app ? qobject_cast<const getDiskInfo *>(app->diskInfo()) : nullptr) {
        const QVariantList capacities = disks->ModelCapacity();
        // Only the first capacity counts; an entry that does not convert to a number gives 0, not
        // an unset capacity.
        if (!capacities.isEmpty())
            facts.capacity = capacities.first().toLongLong();
    }
    return facts;
}

} // namespace

RecycleviewController::RecycleviewController(QWidget *parent) : TradeInPage(parent)
{
    auto *layout = new QVBoxLayout(this);
    TitleTextField = TradeInLook::makeTitleLabel(this, QStringLiteral("TitleTextField"));
    StoreCodeLabel = new QLabel(this);
    StoreCodeLabel->setObjectName(QStringLiteral("StoreCodeLabel"));
    StoreCodeField = new QLineEdit(this);
    StoreCodeField->setObjectName(QStringLiteral("StoreCodeField"));
    StartButton = new QPushButton(this);
    StartButton->setObjectName(QStringLiteral("StartButton"));
    StartButton->setMinimumSize(160, 50);
    summary = new MachineSummaryPanel(this);
    layout->addWidget(TitleTextField);
    layout->addWidget(summary);
    layout->addWidget(StoreCodeLabel);
    layout->addWidget(StoreCodeField);
    layout->addWidget(StartButton, 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void RecycleviewController::viewDidLoad()
{
    TitleTextField->setText(CustomUtil::localizedString(QStringLiteral("Recycle")));
    StoreCodeLabel->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_TRADEIN_STORE_CODE")));
    StoreCodeLabel->setBuddy(StoreCodeField);
    // Of all status words, only "Start" paints the button; see SetStatusForButton.
    SetStatusForButton(StartButton, QStringLiteral("Start"));
    StartButton->setEnabled(true);
    StartButton->setDefault(true);
    connect(StartButton, &QPushButton::clicked, this, &RecycleviewController::startButtonClicked);
    // Return in the field presses Start.
    connect(StoreCodeField, &QLineEdit::returnPressed, this, [this] {
        // Return honours Start's disabled state, so a second store code cannot be posted while one
        // is running.
        if (StartButton->isEnabled())
            startButtonClicked();
    });
    // The machine summary is filled once, when the page loads.
    summary->fill();
}

void RecycleviewController::SetStatusForButton(QPushButton *button, const QString &status)
{
    QuenvoLogSender::sharedInstance().addLog(
        QStringLiteral("%1 Status is :%2").arg(QStringLiteral("-[RecycleviewController SetStatusForButton:Status:]"), status),
        1u);
    if (status == QLatin1String("Start"))
        paintShellButton(button, CustomUtil::localizedString(QStringLiteral("Start")), TradeInLook::salmon(), 30);
}

void RecycleviewController::startButtonClicked()
{
    // An empty field brings the alert with no partner reason, and nothing is sent; a code of
    // spaces is sent as typed.
    if (StoreCodeField->text().isEmpty()) {
        showStoreCodeAlert();
        return;
    }
    postStoreCode();
}

void RecycleviewController::postStoreCode()
{
    // The exam result is read from RunState at the moment of posting, not when the page was shown.
    const QJsonObject body = RecycleData::storeCodeBody(currentMachine(), RunState::examResult(), StoreCodeField->text());
    // Start is disabled before the post, so a double press cannot send two requests.
    StartButton->setEnabled(false);
    PartnerRequest::postJson(PartnerRequest::apiUrl(QLatin1String(RecycleData::kPath)), body, pageContext(),
                             [this](const PartnerReply &reply) { storeCodeReplied(reply); });
}

void RecycleviewController::storeCodeReplied(const PartnerReply &reply)
{
    // Start is re-enabled on every reply, whatever its outcome.
    StartButton->setEnabled(true);
    if (!reply.ok) {
        // A request that failed in transport changes no shared state and leaves the page as it is.
        TradeInLook::reportFailedRequest(QStringLiteral("enter_store_code"), reply);
        return;
    }
    const RecycleData::StoreCodeAnswer answer = RecycleData::readStoreCodeReply(reply.object);
    switch (answer.kind) {
    case RecycleData::StoreCodeAnswer::Refused:
        // A refusal is "result" -1; the alert clears the field and shows the partner's message
        // when there is one.
        showStoreCodeAlert(PartnerRequest::partnerMessageOf(reply.object));
        return;
    case RecycleData::StoreCodeAnswer::Unreadable:
        // Another result number is a no with the partner's reason; anything else is unreadable.
        TradeInLook::reportFailedRequest(QStringLiteral("enter_store_code"), PartnerReply::notAccepted(reply, answer.problem));
        return;
    case RecycleData::StoreCodeAnswer::Accepted:
        break;
    }
    // Without an AppDelegate the partner's values are lost, but page 1 is still asked for.
    if (AppDelegate *app = AppDelegate::shared()) {
        app->setOrderID(answer.orderId);
        app->setUserID(answer.userId);
        app->setEvaluatedPrice(answer.price);
    }
    // Passing this as the asking page means that no switch happens if the operator has left page 0
    // before the request's turn comes.
    TradeInLook::postTab(1, this);
}

void RecycleviewController::pageLeft(Leaving)
{
    // A request dropped when its page is left never calls back, so without this Start would stay
    // disabled.
    StartButton->setEnabled(true);
}

void RecycleviewController::clearTradeIn()
{
    StoreCodeField->clear();
    StartButton->setEnabled(true);
}

void RecycleviewController::showStoreCodeAlert(const QString &partnerReason)
{
    // The field is emptied on every alert, so the operator types the code afresh.
    StoreCodeField->clear();
    TradeInLook::showRefusal(QStringLiteral("Store_Code_ALERT"), QStringLiteral("Store_Code_ALERT_INFO"), partnerReason);
}
