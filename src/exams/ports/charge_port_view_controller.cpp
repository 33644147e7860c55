/*
 * Runs the charge port exam by polling the power sources once a notice has been answered.
 * startTesting clears both labels and presents the notice; only a response of 1000 while the test
 * is still running resets the count to kSecondsAfterNotice and starts the timer at
 * kPollIntervalMs. Each tick, getChargeInfo shows the remaining-time status, and only an unlimited
 * estimate goes on to show the adapter's power, send the test log and press Done. stopTesting and
 * viewWillDisappear stop the timer, so no tick lands after the test or the page ends.
 */
#include "exams/ports/charge_port_view_controller.h"

#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/timer_seam.h"
#include "exams/exam_log_upload.h"
#include "platform/power_sources.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPushButton>

ChargePortViewController::ChargePortViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::chargePort()->key(), ExamItem::chargePort()->name(), parent)
{
    CycleOptions &cycle = cycleOptions();
    cycle.appearLog = QStringLiteral("Charge Port View Did Appear");
    cycle.doneLog = QStringLiteral("Charge Port Done");
    cycle.failLog = QStringLiteral("Charge Port Failed");
    // Only back to the previous exam; a swipe the other way only clears the sum.
    cycle.swipe = Swipe::previousOnly;
    // The power sources decide; the operator can only say the port is not there.
    setUsesVerdictButtons(false);

    // A read-only, frameless line that takes no focus; its placeholder shows whenever the text is
    // empty, so every clear() below brings the prompt back.
    m_statusLabel = new QLineEdit(this);
    m_statusLabel->setObjectName(QStringLiteral("ChargePortStatusLabel"));
    m_statusLabel->setReadOnly(true);
    m_statusLabel->setFrame(false);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setFocusPolicy(Qt::NoFocus);
    m_statusLabel->setPlaceholderText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_CHARGE_PORT_STATUS")));
    // The same 18-point font is reused for the power label so both lines match.
    QFont font = m_statusLabel->font();
    font.setPointSize(18);
    m_statusLabel->setFont(font);
    // The adapter's power, under the status in a label of its own once the charger is connected.
    m_powerLabel = new QLabel(this);
    m_powerLabel->setObjectName(QStringLiteral("AdapterPowerLabel"));
    m_powerLabel->setAlignment(Qt::AlignCenter);
    m_powerLabel->setFont(font);
    m_notAvailableButton = makeNotAvailableButton();
    contentLayout()->addStretch(1);
    contentLayout()->addWidget(m_statusLabel);
    contentLayout()->addWidget(m_powerLabel);
    contentLayout()->addStretch(1);
    contentLayout()->addWidget(m_notAvailableButton, 0, Qt::AlignHCenter);

    // Created idle; only the notice's callback starts it, so no poll runs before the operator has
    // answered.
    m_detectTimer = new SeamTimer(this);
    connect(m_detectTimer, &SeamTimer::timeout, this, &ChargePortViewController::getChargeInfo);
}

// True from the notice being answered until stopTesting or viewWillDisappear stops the timer.
bool ChargePortViewController::isPolling() const { return m_detectTimer->isActive(); }

void ChargePortViewController::viewWillAppear()
{
    m_statusLabel->clear();
    m_powerLabel->clear();
    ExamScreenFrame::viewWillAppear();
}

void ChargePortViewController::viewWillDisappear()
{
    m_statusLabel->clear();
    m_powerLabel->clear();
    m_detectTimer->stop();
    ExamScreenFrame::viewWillDisappear();
}

void ChargePortViewController::startTesting()
{
    m_statusLabel->clear();
    m_powerLabel->clear();
    ExamScreenFrame::startTesting();
    QMessageBox *notice =
        makeSheet(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_CHARGE_PORT_WARN_MESSAGE")), QString(), {});
    presentSheet(notice, [this](int response) {
        // A notice the screen ended, or one answered after the test already ended, polls nothing.
        if (response != 1000 || !isTesting())
            return;
        // The count starts again from the answer, so the full 15 seconds are left for plugging in
        // the charger however long the notice stayed up.
        setCurrentCountDownTime(kSecondsAfterNotice);
        m_detectTimer->start(kPollIntervalMs);
    });
}

void ChargePortViewController::stopTesting()
{
    m_detectTimer->stop();
    ExamScreenFrame::stopTesting();
}

QString ChargePortViewController::adapterPowerText(const std::optional<QVariantMap> &adapterDetails)
{
    // No details, a missing "Watts" key or a non-numeric value all give 0 and so an empty text;
    // {"Watts": 30} gives the localized text with 30 filled in.
    const int watts = adapterDetails ? adapterDetails->value(QStringLiteral("Watts")).toInt() : 0;
    return watts > 0 ? CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_CHARGE_PORT_CONNECTED_WATTS")).arg(watts)
                     : QString();
}

QString ChargePortViewController::statusText(double estimate)
{
    // Exact comparisons against the two sentinels; any other value is taken as seconds, e.g. 5400
    // gives "<remaining> 90 <minute>" and 100 gives 1.67 minutes, printed by "%.f" as "2".
    if (estimate == platform::kTimeRemainingUnlimited)
        return CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_CHARGE_PORT_CONNECTED"));
    if (estimate == platform::kTimeRemainingUnknown)
        return CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_CHARGE_PORT_UNKNOWN_REMAINING_TIME"));
    return QStringLiteral("%1 %2 %3")
        .arg(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_CHARGE_PORT_REMAINING_TIME")),
             QString::asprintf("%.f", estimate / 60.0),
             CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_MINUTE")));
}

void ChargePortViewController::getChargeInfo()
{
    // Both are read at every tick.
    const std::optional<QVariantMap> details = platform::powerSources().externalPowerAdapterDetails();
    // A tick that arrives after the test has ended still reads the sources, but its results are
    // dropped.
    const double estimate = platform::powerSources().timeRemainingEstimate();
    if (!isTesting())
        return;
    m_statusLabel->setText(statusText(estimate));
    // On battery or with an unknown estimate only the status changes, and the timer keeps polling.
    if (estimate != platform::kTimeRemainingUnlimited)
        return;
    m_powerLabel->setText(adapterPowerText(details));
    // The log needs the adapter's details, but the pass does not: without details the power label
    // stays empty and Done is still pressed.
    if (details)
        sendTestLog(*details);
    DoneButtonPressed();
}

void ChargePortViewController::sendTestLog(const QVariantMap &adapterDetails)
{
    // Sent once; the reply is not waited for.
    ExamLogUpload::send(QStringLiteral("Charge Port"), 1, QStringLiteral("Charge_Status"), 1, adapterDetails, this);
}
