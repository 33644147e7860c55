/*
 * Runs the ambient light sensor test screen. After the operator answers a notice that shows a hand
 * over the display, 100 ms timers feed a process-wide reading, and updateInfo compares it with the
 * shown value. On an Apple processor, one timer copies the display services' "AggregatedLux" and
 * compares at once. Otherwise getALSvalue opens a connection to the AppleLMUController service;
 * its own timer turns the raw scalar into the reading, while a separate update timer does the
 * comparing. The fifth change of the shown text passes, and a reading of exactly kNoSensorValue
 * records not available. stopReading stops every timer and closes the connection on each stop and
 * on destruction.
 */
#include "exams/ports/light_sensor_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/timer_seam.h"
#include "exams/power/chip_family.h"
#include "platform/registry.h"
#include "service/quenvo_log_sender.h"

#include <QVBoxLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <cmath>
#include <functional>
#include <cstdio>

namespace {

void log(const QString &message, uint level) { QuenvoLogSender::sharedInstance().addLog(message, level); }

// A function-local static, so the reading outlives any one screen and is what the static accessors
// expose; it stays empty (nullopt) until some reader writes it.
std::optional<QVariant> &reading()
{
    static std::optional<QVariant> value;
    return value;
}

// Formats the status as eight zero-padded hex digits, e.g. code 0x2c7 gives "(iokit/common) error
// 0x000002c7".
QString ioReturnText(platform::IoReturn code)
{
    return QStringLiteral("(iokit/common) error 0x%1").arg(code, 8, 16, QLatin1Char('0'));
}

// A picture of the notice, drawn on a transparent 220 x 150 canvas.
QPixmap picture(const std::function<void(QPainter &)> &draw)
{
    // Both drawings use coordinates inside this fixed 220 x 150 canvas, so changing the size means
    // moving their shapes too.
    QPixmap pixmap(220, 150);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return pixmap;
}

// The computer seen from the front, with its camera and sensor at the top of the display.
void drawFront(QPainter &p)
{
    p.setPen(QPen(QColor(90, 90, 90), 3));
    p.setBrush(QColor(235, 235, 240));
    // The display body; the small dark dot at (110, 20) sits on its top edge, and the wide strip
    // at y 122 is the base below it.
    p.drawRoundedRect(QRectF(30, 10, 160, 110), 8, 8);
    p.setBrush(QColor(40, 40, 40));
    p.drawEllipse(QPointF(110, 20), 3, 3);
    p.setBrush(QColor(200, 200, 205));
    p.drawRoundedRect(QRectF(10, 122, 200, 14), 5, 5);
}

// A hand held over the top of the display.
void drawHand(QPainter &p)
{
    p.setPen(QPen(QColor(150, 100, 70), 2));
    p.setBrush(QColor(240, 200, 170, 230));
    // Four fingers 17 px apart (x 78, 95, 112, 129), each 14 wide, with the palm drawn afterwards
    // over their lower half from y 22 to 62.
    for (int i = 0; i < 4; ++i)
        p.drawRoundedRect(QRectF(78 + i * 17, 0, 14, 34), 7, 7);
    p.drawRoundedRect(QRectF(74, 22, 74, 40), 14, 14);
}

} // namespace

namespace LightSensorRules {

// The curve is evaluated in double precision on the raw value. Raw 0 leaves only the constant,
// -0.19, which truncates to 0 and gives a reading of 0.
qint64 readingFromRaw(quint64 raw)
{
    const double v = double(raw);
    // The sensor's curve, summed in this order; the v*v coefficient is the double one step nearer
    // zero than -3.4e-12.
    const double lux = std::pow(v, 4) * -3e-27 + std::pow(v, 3) * 2.6e-19 + v * v * -0x1.de81e8ece0de9p-39
                       + v * 3.9e-05 + -0.19;
    // Truncating before doubling means every result is even, and values between -1 and 1 become 0.
    return qint64(lux) * 2;
}

} // namespace LightSensorRules

std::optional<QVariant> LightSensorViewController::sharedReading() { return reading(); }
// Replaces the process-wide reading, or clears it with nullopt, for every later comparison.
void LightSensorViewController::setSharedReading(const std::optional<QVariant> &value) { reading() = value; }

LightSensorViewController::LightSensorViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::lightSensor()->key(), ExamItem::lightSensor()->name(), parent)
{
    CycleOptions &cycle = cycleOptions();
    cycle.appearLog = QStringLiteral("Light Sensor View Did Appear");
    cycle.doneLog = QStringLiteral("Light Sensor Done");
    cycle.failLog = QStringLiteral("Light Sensor Failed");
    cycle.notAvailableLog = QStringLiteral("Light Sensor Not Available");
    cycle.done = {MoveWhen::runningAndMarked, MoveBy::nextQueued};
    cycle.fail = {MoveWhen::runningAndMarked, MoveBy::nextQueued};
    // The sensor decides; the countdown fails.
    setUsesVerdictButtons(false);

    m_frontImage = new QLabel(this);
    m_frontImage->setObjectName(QStringLiteral("MacBookFrontImage"));
    m_frontImage->setPixmap(picture(drawFront));
    m_handImage = new QLabel(this);
    m_handImage->setObjectName(QStringLiteral("HandImage"));
    m_handImage->setPixmap(picture(drawHand));
    auto *pictures = new QGridLayout;
    // Both pictures go into grid cell (0, 0), so the hand is painted over the front view of the
    // computer rather than beside it.
    for (QLabel *picture : {m_frontImage, m_handImage}) {
        picture->setAlignment(Qt::AlignCenter);
        pictures->addWidget(picture, 0, 0);
    }
    m_captionLabel = new QLabel(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_LIGHT_SENSOR_LEVEL_TITLE")), this);
    m_captionLabel->setObjectName(QStringLiteral("LightSensorLabel"));
    // The starting "0" is the text updateInfo compares the first reading against; startTesting
    // puts it back each time.
    m_valueLabel = new QLabel(QStringLiteral("0"), this);
    m_valueLabel->setObjectName(QStringLiteral("AmbientBrightnessLabel"));
    QFont font = m_valueLabel->font();
    font.setPointSize(28);
    font.setBold(true);
    m_valueLabel->setFont(font);
    // The reading is the sensor's lux value; its unit stands in a label of its own.
    m_unitLabel = new QLabel(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_LIGHT_SENSOR_LUX")), this);
    m_unitLabel->setObjectName(QStringLiteral("AmbientBrightnessUnitLabel"));
    // The unit keeps the 28-point size of the value but not its bold.
    font.setBold(false);
    m_unitLabel->setFont(font);
    m_warningLabel = new QLabel(this);
    m_warningLabel->setObjectName(QStringLiteral("WarningLabel"));
    m_warningLabel->hide();
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_captionLabel);
    row->addWidget(m_valueLabel);
    row->addWidget(m_unitLabel);
    row->addStretch(1);
    contentLayout()->addLayout(pictures, 1);
    contentLayout()->addLayout(row);
    contentLayout()->addWidget(m_warningLabel);

    // All three timers tick every kReadIntervalMs (100 ms). None starts here: the notice callback
    // starts the Apple or update timer, and getALSvalue starts the Intel read timer.
    for (SeamTimer **timer : {&m_updateTimer, &m_getValueTimer, &m_intelReadTimer}) {
        *timer = new SeamTimer(this);
        (*timer)->setInterval(kReadIntervalMs);
    }
    // The update timer only compares, the Apple timer reads and then compares, and the Intel timer
    // only reads, so the Intel path needs both its timers running.
    connect(m_updateTimer, &SeamTimer::timeout, this, &LightSensorViewController::updateInfo);
    connect(m_getValueTimer, &SeamTimer::timeout, this, &LightSensorViewController::getAmbientBrightnessForM1Macs);
    connect(m_intelReadTimer, &SeamTimer::timeout, this, &LightSensorViewController::updateTimerCallBack);
}

// Stopping here also closes an open sensor connection, which the timers' ownership by the widget
// would not do.
LightSensorViewController::~LightSensorViewController() { stopReading(); }

bool LightSensorViewController::isReading() const
{
    // The screen counts as reading while any one of the three timers runs.
    return m_updateTimer->isActive() || m_getValueTimer->isActive() || m_intelReadTimer->isActive();
}

void LightSensorViewController::viewWillAppear()
{
    // The pictures appear only while the notice is up, and the change count starts over at each
    // appearance.
    m_handImage->hide();
    m_frontImage->hide();
    m_count = 0;
    ExamScreenFrame::viewWillAppear();
    m_captionLabel->show();
    m_valueLabel->show();
    m_warningLabel->hide();
}

void LightSensorViewController::startTesting()
{
    // Count and shown text are reset before the base class starts the test, so a new test needs
    // five fresh changes starting from "0".
    m_count = 0;
    m_valueLabel->setText(QStringLiteral("0"));
    ExamScreenFrame::startTesting();
    m_handImage->show();
    m_frontImage->show();
    QMessageBox *notice = makeSheet(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_LIGHT_SENSOR_WARN_MESSAGE")),
                                    CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_LIGHT_SENSOR_WARN_INFO")), {});
    // Any response other than 1000 only hides the pictures and starts no reading, so no timer runs
    // for that test.
    presentSheet(notice, [this](int response) {
        // The pictures go with the notice, however it ends.
        m_handImage->hide();
        m_frontImage->hide();
        if (response != 1000)
            return;
        // A notice answered after the test already ended starts nothing.
        if (!isTesting())
            return;
        const AppDelegate *d = AppDelegate::shared();
        // With no delegate or no device info the processor name is empty.
        const QString processor = d && d->deviceInfo() ? d->deviceInfo()->property("sysProcessorName").toString() : QString();
        if (isAppleProcessor(processor)) {
            log(QStringLiteral("getAmbientBrightnessForM1Macs"), 1);
            m_getValueTimer->start();
        } else {
            m_updateTimer->start();
            // The update timer starts before the sensor is opened. If no sensor service is found,
            // the reading becomes kNoSensorValue and the next update tick records not available.
            // If opening fails, the update timer keeps comparing whatever reading is already held.
            getALSvalue();
        }
    });
}

void LightSensorViewController::stopTesting()
{
    // Every end of the test ends every reading, the Intel one included.
    stopReading();
    ExamScreenFrame::stopTesting();
}

// Timers stop first so that no read tick uses the connection while it is closed; a zero connection
// means none is open.
void LightSensorViewController::stopReading()
{
    m_updateTimer->stop();
    m_getValueTimer->stop();
    m_intelReadTimer->stop();
    if (m_connection) {
        platform::serviceConnections().close(m_connection);
        m_connection = 0;
    }
}

void LightSensorViewController::getAmbientBrightnessForM1Macs()
{
    // A new client is made on every tick. A missing client and an invalid or null property both
    // count as having no sensor value.
    const std::unique_ptr<platform::DisplayServicesClient> client = platform::makeDisplayServicesClient();
    const QVariant lux = client ? client->copyPropertyForKey(QStringLiteral("AggregatedLux")) : QVariant();
    if (!lux.isValid() || lux.isNull()) {
        log(QStringLiteral("M1 Macs AmbientBrightness NULL"), 1);
        reading() = QVariant(LightSensorRules::kNoSensorValue);
    } else {
        reading() = lux;
    }
    // Compares at once, because on this path the update timer is never started.
    updateInfo();
}

int LightSensorViewController::getALSvalue()
{
    platform::Registry &registry = platform::registry();
    const platform::EntryId service =
        registry.firstMatchingService(platform::Matching::ofClass(QStringLiteral("AppleLMUController")));
    if (service == platform::kNoEntry) {
        std::fputs("failed to find ambient light sensors\n", stderr);
        log(QStringLiteral("failed to find ambient light sensors"), 3);
        reading() = QVariant(LightSensorRules::kNoSensorValue);
        return 1;
    }
    // A connection from an earlier start is closed before a new one is opened, so repeated starts
    // hold at most one.
    if (m_connection)
        platform::serviceConnections().close(m_connection);
    m_connection = 0;
    const platform::IoReturn opened = platform::serviceConnections().open(service, 0, m_connection);
    if (opened != platform::kIoReturnSuccess) {
        std::fprintf(stderr, "IOServiceOpen: %s\n", qPrintable(ioReturnText(opened)));
        log(QStringLiteral("getALSvalue IOServiceOpen error: %1").arg(qint32(opened)), 3);
        // After a failed open the connection stays zero and the read timer is not started; the
        // caller gets 1.
        m_connection = 0;
        return 1;
    }
    m_intelReadTimer->start();
    return 0;
}

void LightSensorViewController::updateTimerCallBack()
{
    // Two outputs are requested, and only the first is used as the raw sensor value.
    QList<quint64> outputs(2);
    const platform::IoReturn kr = platform::serviceConnections().callScalarMethod(m_connection, 0, {}, outputs);
    if (kr != platform::kIoReturnSuccess) {
        log(QStringLiteral("light sensor updateTimerCallBack kr error: %1").arg(qint32(kr)), 3);
        // A busy sensor is read again at the next tick; any other error gives no reading this
        // tick either (the program goes on).
        if (kr != platform::kIoReturnBusy)
            std::fprintf(stderr, "I/O Kit error: %s\n", qPrintable(ioReturnText(kr)));
        // On any error the shared reading keeps its previous value, so the next comparison sees no
        // change.
        return;
    }
    if (outputs.isEmpty())
        return;
    const qint64 value = LightSensorRules::readingFromRaw(outputs.first());
    reading() = QVariant(value);
    log(QStringLiteral("AmbientBrightness: %1").arg(quint64(value)), 1);
}

void LightSensorViewController::updateInfo()
{
    if (!isTesting())
        return;
    const std::optional<QVariant> now = reading();
    // A non-negative reading is shown, and each change of the shown text counts. For example, from
    // "0" the readings 12, 12, 14, 20, 18, 22 change the text five times (12, 14, 20, 18, 22). The
    // fifth change, 22, has counted value 4 and presses Done.
    if (now && now->toInt() >= 0) {
        const QString before = m_valueLabel->text();
        const QString text = now->toString();
        m_valueLabel->setText(text);
        if (text != before) {
            // Post-increment: counted holds the count before this change, so the check against
            // kChangesToPass - 1 fires on the fifth change.
            const int counted = m_count++;
            // A test that has already passed is not passed again; the count restarts so a further
            // five changes would be needed.
            if (counted >= LightSensorRules::kChangesToPass - 1 && !isTestPassed()) {
                DoneButtonPressed();
                m_count = 0;
            }
        }
        return;
    }
    // An empty reading, or a negative one other than kNoSensorValue, only logs and waits for the
    // next tick. Only exactly -999 reaches not available, because -999 fails the non-negative
    // check above.
    if (!now || now->toLongLong() != LightSensorRules::kNoSensorValue) {
        log(QStringLiteral("Ambient_Light_Sensor_Other_Error"), 3);
        return;
    }
    // No sensor value at all: the display's brightness cannot stand in for the sensor.
    NotAvailableButtonPressed();
}
