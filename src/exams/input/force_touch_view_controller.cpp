#include "exams/input/force_touch_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "exams/number_value.h"
#include "app/notification_center.h"
#include "app/timer_seam.h"
#include "service/quenvo_log_sender.h"
#include "platform/event_monitor.h"
#include "platform/host.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kLevels = 10;
constexpr int kCells = 50;
constexpr int kMetesIntervalMs = 50;


void paintCell(QLabel *cell, bool lit)
{
    cell->setProperty("lit", lit);
    cell->setStyleSheet(lit ? QStringLiteral("background-color: rgb(0, 122, 255);")
                            : QStringLiteral("background-color: white;"));
}

} // namespace

int PressureLevels::levelOf(float pressure)
{
    // In single precision, so that 0.05 and 0.95 land on the half they are meant to.
    return int(std::lround(pressure * 10.0f));
}

bool PressureLevels::mark(float pressure)
{
    const int level = levelOf(pressure);
    if (level >= 0 && level < m_slots.size())
        m_slots[level] = 1;
    else if (level == m_slots.size() && m_slots.size() == kLevels)
        m_slots.append(1); // level 10: one slot past the ten, added once
    bool complete = false;
    for (int slot : std::as_const(m_slots)) {
        if (slot == 0) {
            m_runCounter = 0;
            break;
        }
        if (++m_runCounter == kLevels)
            complete = true;
    }
    return complete;
}

ForceTouchViewController::ForceTouchViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::forceTouch()->key(), ExamItem::forceTouch()->name(), parent)
{
    CycleOptions &cycle = cycleOptions();
    cycle.swipe = Swipe::nextOnly;
    cycle.done = {MoveWhen::runningAndPassedOrNotAvailable, MoveBy::nextQueued};
    cycle.appearLog = QStringLiteral("ForceTouch View Did Appear");
    cycle.doneLog = QStringLiteral("Force Touch Done");
    cycle.failLog = QStringLiteral("Force Touch Failed");
    // The pressure decides.
    setUsesVerdictButtons(false);

    m_tfForceTouchPressure = new QLabel(this);
    m_tfForceTouchPressure->setObjectName(QStringLiteral("tfForceTouchPressure"));
    m_tfForceTouchPressure->setAlignment(Qt::AlignCenter);
    m_tfForceTouchPressure->setWordWrap(true);
    m_tfForceTouchPressure->hide();
    contentLayout()->addWidget(m_tfForceTouchPressure);

    auto *stack = new QWidget(this);
    stack->setObjectName(QStringLiteral("inputLevelStackView"));
    auto *cells = new QHBoxLayout(stack);
    cells->setSpacing(2);
    for (int i = 0; i < kCells; ++i) {
        auto *cell = new QLabel(stack);
        cell->setMinimumSize(8, 80);
        cell->setFrameShape(QFrame::Box);
        paintCell(cell, false);
        cells->addWidget(cell);
        m_levelArray.append(cell);
    }
    contentLayout()->addStretch(1);
    contentLayout()->addWidget(stack);
    contentLayout()->addStretch(1);
}

ForceTouchViewController::~ForceTouchViewController()
{
    removePressureMonitor();
}

void ForceTouchViewController::initializeObjects()
{
    ExamScreenFrame::initializeObjects();
    m_tfForceTouchPressure->hide();
    // The display follows the latest reading for the life of the screen.
    m_metesTimer = new SeamTimer(this);
    connect(m_metesTimer, &SeamTimer::timeout, this, &ForceTouchViewController::setPressureImage);
    m_metesTimer->start(kMetesIntervalMs);
}

bool ForceTouchViewController::cellIsLit(const QLabel *cell)
{
    return cell->property("lit").toBool();
}

void ForceTouchViewController::setPressureImage()
{
    if (!m_pressure)
        return;
    const float lit = *m_pressure * 50.0f;
    // Only the cells whose state changed are restyled: a style change re-polishes the cell, and
    // the reading mostly holds between ticks.
    for (int i = 0; i < m_levelArray.size(); ++i) {
        const bool on = lit > float(i);
        if (cellIsLit(m_levelArray[i]) != on)
            paintCell(m_levelArray[i], on);
    }
}

void ForceTouchViewController::viewWillAppear()
{
    ExamScreenFrame::viewWillAppear();
    m_tfForceTouchPressure->hide();
    m_levels.reset();
}

void ForceTouchViewController::viewWillDisappear()
{
    removePressureMonitor();
    ExamScreenFrame::viewWillDisappear();
}

void ForceTouchViewController::removePressureMonitor()
{
    platform::removeMonitor(m_pressureMonitor);
    m_pressureMonitor = 0;
}

bool ForceTouchViewController::hasForceTouch() const
{
    return ModelCapabilities::has("FORCE_TOUCH");
}

void ForceTouchViewController::startTesting()
{
    m_tfForceTouchPressure->hide();
    ExamScreenFrame::startTesting();
    const QVariantMap info = AppDelegate::shared() ? AppDelegate::shared()->MacBookInfoDict() : QVariantMap();
    QuenvoLogSender::sharedInstance().addLog(
        QStringLiteral("MacBookInfoDict: %1")
            .arg(QString::fromUtf8(QJsonDocument::fromVariant(info).toJson(QJsonDocument::Compact))),
        1);
    if (!hasForceTouch()) {
        notAvailable();
        return;
    }
    m_levels.clear();
    presentSheet(makeSheet(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_FORCE_TOUCH_WARN_MESSAGE")), QString(), {}),
                 [](int) {});
    // One pressure monitor at most, from the first Start of a showing until the page is left.
    if (platform::osVersionAtLeast(10, 10, 3) && m_pressureMonitor == 0)
        m_pressureMonitor = platform::addLocalMonitorForEvents(platform::EventMasks::pressure,
                                                               [this](const platform::Event &event) {
                                                                   pressureEvent(event.pressure);
                                                                   return std::optional<platform::Event>(event);
                                                               });
}

void ForceTouchViewController::pressureEvent(float pressure)
{
    qInfo("Pressure: %f", double(pressure));
    m_pressure = pressure;
    // Only a running test counts readings: after a stop they still show, but decide nothing.
    if (!isTesting())
        return;
    if (m_levels.mark(pressure) && !isTestPassed())
        DoneButtonPressed();
}

void ForceTouchViewController::notAvailable()
{
    recordMark(int(ExamItem::resultNotAvailable));
    NotificationCenter::defaultCenter().post(QStringLiteral("arrayUpdated"));
    stopTesting();
    const QString text = CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_FORCE_TOUCH_NOT_SUPPORT"));
    m_tfForceTouchPressure->setText(text);
    m_tfForceTouchPressure->show();
    presentSheet(makeSheet(text, QString(), {}), [this](int) {
        // However the operator ends the sheet (its button, Escape, closing it), an auto run moves
        // on; once the page was left the run has gone elsewhere already.
        if (isShown())
            handOver(HandOver{MoveWhen::running, MoveBy::nextQueued});
    });
}

void ForceTouchViewController::timeOut()
{
    if (examResult() != ExamItem::resultNotAvailable) {
        FailButtonPressed();
        return;
    }
    // Not available: nothing recorded; during an auto run the next exam's page at once.
    handOver(HandOver{MoveWhen::running, MoveBy::tabMove});
}
