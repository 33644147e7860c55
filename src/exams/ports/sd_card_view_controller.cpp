#include "exams/ports/sd_card_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/timer_seam.h"
#include "exams/number_value.h"
#include "exams/ports/sd_card_probe.h"
#include "shell/exam_run_rules.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The count the operator gets after answering the remove and insert sheets.
constexpr int kSheetAnsweredSeconds = 15;

} // namespace

SdCardViewController::SdCardViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::sdCard()->key(), ExamItem::sdCard()->name(), parent),
      m_infoLabel(new QLineEdit(this)),
      m_notAvailableButton(new QPushButton(CustomUtil::localizedString(QStringLiteral("Not_Available")), this)),
      m_updateTimer(new SeamTimer(this))
{
    CycleOptions &cycle = cycleOptions();
    cycle.recordsPassOnce = true;
    cycle.fail = {MoveWhen::running, MoveBy::nextNow};
    cycle.appearLog = QStringLiteral("SD Card View Did Appear");
    cycle.doneLog = QStringLiteral("SD Card Done");
    cycle.failLog = QStringLiteral("SD Card Failed");

    m_infoLabel->setObjectName(QStringLiteral("SdCardInfoLabel"));
    m_infoLabel->setReadOnly(true);
    m_infoLabel->setAlignment(Qt::AlignCenter);
    contentLayout()->addWidget(m_infoLabel);
    m_notAvailableButton->setObjectName(QStringLiteral("NotAvailableButton"));
    m_notAvailableButton->hide();
    contentLayout()->addWidget(m_notAvailableButton, 0, Qt::AlignHCenter);
    // The page's free room stays below the status line, so that the title keeps the top and the
    // count-down sits above Start, as on the other test pages.
    contentLayout()->addStretch(1);
    connect(m_notAvailableButton, &QPushButton::clicked, this, [this] {
        if (isTesting())
            NotAvailableButtonPressed();
    });
    connect(m_updateTimer, &SeamTimer::timeout, this, &SdCardViewController::detectSDXC);
}

void SdCardViewController::initializeObjects()
{
    ExamScreenFrame::initializeObjects();
    m_infoLabel->setPlaceholderText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_SDCARD_STATUS")));
}

void SdCardViewController::resetObjects()
{
    ExamScreenFrame::resetObjects();
    clearDevicesAndLabel();
}

void SdCardViewController::clearDevicesAndLabel()
{
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->setUSBdeviceArray({});
    m_infoLabel->clear();
}

bool SdCardViewController::isProbing() const { return m_updateTimer->isActive(); }

// Reached during an auto run with a card already in an SDXC slot, the test passes at once.
void SdCardViewController::prepareForTest()
{
    ExamScreenFrame::prepareForTest();
    if (isTesting() && SdCardProbe::sdxcSlotHoldsCard())
        cardFound();
}

void SdCardViewController::startTesting()
{
    clearDevicesAndLabel();
    ExamScreenFrame::startTesting();
    m_notAvailableButton->show();
    if (!ModelCapabilities::lacks("SD_CARD")) {
        showRemoveSheet();
        return;
    }
    // No slot: not available now; the run moves on when the operator has read why.
    finishTest(ExamRunRules::markNotAvailable, {MoveWhen::never, MoveBy::nextQueued}, QString());
    QMessageBox *sheet = makeSheet(
        CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_SDCARD_WARN_MESSAGE_NOT_SUPPORTED")), QString(), {});
    presentSheet(sheet, [this](int response) {
        if (response == 1000)
            handOver({MoveWhen::running, MoveBy::tabMove});
    });
}

void SdCardViewController::showRemoveSheet()
{
    showInstruction(QStringLiteral("LOCALIZE_EXAM_SDCARD_WARN_MESSAGE_REMOVE"), [this] { showInsertSheet(); });
}

void SdCardViewController::showInsertSheet()
{
    showInstruction(QStringLiteral("LOCALIZE_EXAM_SDCARD_WARN_MESSAGE_INSERT"), [this] {
        // A test that ended while the sheet was up has nothing left to probe for.
        if (isTesting())
            m_updateTimer->start(1000);
    });
}

void SdCardViewController::showInstruction(const QString &messageKey, std::function<void()> next)
{
    QMessageBox *sheet = makeSheet(CustomUtil::langStr(messageKey), QString(), {});
    // The operator's OK gives a fresh count for the next step; a sheet the screen ended leads nowhere.
    presentSheet(sheet, [this, next = std::move(next)](int response) {
        if (response != 1000)
            return;
        setCurrentCountDownTime(kSheetAnsweredSeconds);
        next();
    });
}

void SdCardViewController::detectSDXC()
{
    TESSIV_CONSOLE(QStringLiteral("detectSDXC"));
    if (!isTesting())
        return;
    if (AppDelegate *delegate = AppDelegate::shared())
        if (SdCardProbe::builtInCardDeviceListed(delegate->USBdeviceArray()))
            m_infoLabel->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_SDCARD_DETECTED")));
    // The readers in this order; a pass ends the test, so the later ones are not asked.
    for (bool (*holdsCard)() : {SdCardProbe::xhciCardReaderHoldsCard, SdCardProbe::sdxcSlotHoldsCard,
                                SdCardProbe::usbCardReaderHoldsCard}) {
        if (!isTesting())
            return;
        if (holdsCard())
            cardFound();
    }
}

void SdCardViewController::cardFound()
{
    m_infoLabel->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_SDCARD_DETECTED")));
    DoneButtonPressed();
}

void SdCardViewController::stopTesting()
{
    m_updateTimer->stop();
    m_notAvailableButton->hide();
    ExamScreenFrame::stopTesting();
}

void SdCardViewController::viewWillDisappear()
{
    clearDevicesAndLabel();
    m_updateTimer->stop();
    ExamScreenFrame::viewWillDisappear();
}
