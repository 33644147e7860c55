/*
 * Runs the keyboard backlight test: the screen polls a brightness reading every 100 ms and passes
 * once the shown percentage has changed five times in a run. At Start one of three readers is
 * chosen: a display-services client on Apple processors, the keyboard driver's brightness
 * property, or a connection to the ambient light controller that is read by its own timer while
 * m_updateTimer compares the readings. Every reader writes into one process-wide ReaderState, and
 * updateInfo and countChange read lastLevel from it. A missing, invalid or negative reading sends
 * the screen either to the operator's Pass and Fail buttons or to not available. The connection
 * and timers are released on Stop, on leaving the screen and on each verdict.
 */
#include "exams/input/keyboard_led_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/timer_seam.h"
#include "exams/drawn_picture.h"
#include "service/quenvo_log_sender.h"
#include "platform/registry.h"
#include "platform/service_connection.h"

#include <QJsonDocument>
#include <QLabel>
#include <QVBoxLayout>
#include <QPixmap>
#include <QPointer>

#include <cstdio>

namespace {

// Poll period of every timer here: the display-services and driver readers, the update loop and
// the ambient light reader.
constexpr int kPollMs = 100;
// Number of changes of the shown percentage in one run that passes the test.
constexpr int kChangesToPass = 5;
constexpr int kMaxErrorLines = 49;
const char *const kLmu = "AppleLMUController";
const char *const kKeyboardDriver = "AppleHIDKeyboardEventDriverV2";
const char *const kBrightnessKey = "KeyboardBacklightBrightness";

void log(const QString &text, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(text, level);
}

// The readers' state, one per program.
struct ReaderState
{
    QVariant lastLevel; // invalid until a reader delivered; negative: not readable
    // Zero means no connection is open, and the close paths close it only when it is nonzero.
    platform::ServiceConnection connection = 0;
    // QPointer turns null once the timer has been deleted, so the checks before stop() see null
    // rather than a dangling pointer.
    QPointer<SeamTimer> lmuTimer;
    int errorCount = 0;
};

ReaderState &readers()
{
    // A single function-local static, so every instance of this screen reads and writes the same
    // reading, connection and error count.
    static ReaderState state;
    return state;
}

QString text(const QVariant &value)
{
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return QString::number(value.toDouble());
    return value.toString();
}

bool isFraction(const QVariant &value)
{
    return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

// The value's integer part, as a number's integer value reads (texts by their leading number).
qint64 integerValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return qint64(value.toString().trimmed().toDouble());
    return qint64(value.toDouble());
}

void writeStandardError(const QString &line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
}

QPixmap macBookFront()
{
    // Draws a 240 x 90 body holding 4 rows of 12 keys spaced 18.5 apart; the last key ends at 22 +
    // 11 x 18.5 + 14 = 239.5, inside the body's right edge at 250.
    return drawnPicture(260, 120, [](QPainter &painter) {
        painter.setPen(QPen(QColor(110, 110, 110), 3));
        painter.setBrush(QColor(60, 60, 64));
        painter.drawRoundedRect(QRectF(10, 10, 240, 90), 8, 8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 236, 170));
        for (int row = 0; row < 4; ++row)
            for (int key = 0; key < 12; ++key)
                painter.drawRoundedRect(QRectF(22 + key * 18.5, 20 + row * 19, 14, 14), 2, 2);
    });
}

} // namespace

namespace KeyboardLedRules {

QString levelText(const QVariant &level)
{
    // Apple silicon's display services give the level as a fraction of full brightness; the
    // keyboard drivers give it on their 0..100 scale.
    const double percent = isFraction(level) ? level.toDouble() * 100.0 : double(integerValue(level));
    return CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_KEYBOARD_LED_PERCENT")).arg(qRound(percent));
}

} // namespace KeyboardLedRules

void KeyboardLedViewController::resetSharedReaderState()
{
    ReaderState &r = readers();
    // Stops the timer and closes any open connection, then replaces the whole state, so the error
    // count is back to 0 and lastLevel is invalid again.
    if (r.lmuTimer)
        r.lmuTimer->stop();
    if (r.connection)
        platform::serviceConnections().close(r.connection);
    r = ReaderState{};
}

QVariant KeyboardLedViewController::lastLevel() { return readers().lastLevel; }

KeyboardLedViewController::KeyboardLedViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::keyboardLed()->key(), ExamItem::keyboardLed()->name(), parent)
{
    CycleOptions &cycle = cycleOptions();
    cycle.done = {MoveWhen::runningAndMarked, MoveBy::nextQueued};
    cycle.fail = {MoveWhen::runningAndMarked, MoveBy::nextQueued};
    cycle.notAvailable = {MoveWhen::running, MoveBy::nextQueued};
    cycle.idleVerdictButtons = IdleVerdictButtons::active;
    cycle.appearLog = QStringLiteral("Keyboard Led View Did Appear");
    cycle.doneLog = QStringLiteral("Keyboard Led Done");
    cycle.failLog = QStringLiteral("Keyboard Led Failed");
    cycle.notAvailableLog = QStringLiteral("Keyboard Led Not Available");
    // Pass and Fail come only with the manual switch.
    setUsesVerdictButtons(false);

    // Every label is a child of this screen, centred and word-wrapped; only the name and point
    // size differ.
    const auto makeLabel = [this](const QString &name, int pointSize) {
        auto *label = new QLabel(this);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        QFont font = label->font();
        font.setPointSize(pointSize);
        label->setFont(font);
        return label;
    };
    m_keyboardLedLabel = makeLabel(QStringLiteral("KeyboardLedLabel"), 20);
    m_keyboardLedLabel->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_KEYBOARD_LED_LEVEL_TITLE")));
    m_brightnessLabel = makeLabel(QStringLiteral("KeyboardLedBrightnessLabel"), 36);
    m_brightnessLabel->setText(KeyboardLedRules::levelText(qlonglong(0)));
    m_manualTestLabel = makeLabel(QStringLiteral("ManualTestLabel"), 16);
    m_manualTestLabel->hide();
    m_errorLabel = makeLabel(QStringLiteral("errorLabel"), 12);
    m_errorLabel->hide();
    m_handImage = makeLabel(QStringLiteral("HandImage"), 12);
    m_handImage->setPixmap(QPixmap(QStringLiteral(":/images/five_fingers.png")).scaledToHeight(120));
    m_macBookFrontImage = makeLabel(QStringLiteral("MacBookFrontImage"), 12);
    m_macBookFrontImage->setPixmap(macBookFront());
    // The two pictures are shown only while the warning sheet is open.
    setPicturesVisible(false);
    contentLayout()->addStretch(1);
    // The widgets are stacked in this order from the top, and the stretches on both sides keep the
    // group centred vertically.
    for (QLabel *label : {m_keyboardLedLabel, m_brightnessLabel, m_manualTestLabel, m_macBookFrontImage,
                          m_handImage, m_errorLabel})
        contentLayout()->addWidget(label);
    contentLayout()->addStretch(1);

    // Both timers are children of this screen; which slot each one drives is decided again at
    // every Start.
    m_newTimer = new SeamTimer(this);
    m_updateTimer = new SeamTimer(this);
}

void KeyboardLedViewController::setPicturesVisible(bool visible)
{
    m_handImage->setVisible(visible);
    m_macBookFrontImage->setVisible(visible);
}

void KeyboardLedViewController::viewWillAppear()
{
    log(QStringLiteral("Keyboard Led View Will Appear"), 1);
    // Resetting these here gives each appearance a fresh budget of error lines and, on the driver
    // path, a fresh warning sheet.
    readers().errorCount = 0;
    m_firstTime = true;
    setPicturesVisible(false);
    m_valueCount = 0;
    ExamScreenFrame::viewWillAppear();
}

void KeyboardLedViewController::viewWillDisappear()
{
    closeReaders();
    ExamScreenFrame::viewWillDisappear();
}

void KeyboardLedViewController::startButtonPressed()
{
    log(QStringLiteral("Keyboard Led Start Button Pressed"), 2);
    ExamScreenFrame::startButtonPressed();
}

void KeyboardLedViewController::startTesting()
{
    m_valueCount = 0;
    // The label is reset to the text for 0, so the first reading counts as a change only when its
    // text differs from that.
    m_brightnessLabel->setText(KeyboardLedRules::levelText(qlonglong(0)));
    ExamScreenFrame::startTesting();

    const AppDelegate *delegate = AppDelegate::shared();
    const QString processor = delegate && delegate->deviceInfo()
                                ? delegate->deviceInfo()->property("sysProcessorName").toString()
                                : QString();
    // Drops the slots connected by an earlier Start, so a timer does not call two readers or the
    // same reader twice.
    m_newTimer->disconnect();
    m_updateTimer->disconnect();
    // On Apple processors the display-services reader calls updateInfo itself, so no update timer
    // runs on that path.
    if (processor.contains(QLatin1String("Apple"))) {
        log(QStringLiteral("getKeyboardBacklightForM1Macs"), 1);
        connect(m_newTimer, &SeamTimer::timeout, this, &KeyboardLedViewController::getKeyboardBacklightForM1Macs);
        m_newTimer->start(kPollMs);
        return;
    }
    platform::Registry &registry = platform::registry();
    const platform::EntryId lmu = registry.firstMatchingService(platform::Matching::ofClass(QLatin1String(kLmu)));
    const platform::EntryId driver
        = registry.firstMatchingService(platform::Matching::ofClass(QLatin1String(kKeyboardDriver)));
    log(QStringLiteral("get keyboard brightness AppleLMUController service object: %1").arg(lmu), 2);
    log(QStringLiteral("get keyboard brightness AppleHIDKeyboardEventDriverV2 service object: %1").arg(driver), 2);

    // When only the driver is found it is used as is. When both are found, the driver is used only
    // if its brightness property is present and not an empty string; otherwise the ambient light
    // controller is used.
    bool useDriver = driver != platform::kNoEntry;
    if (lmu != platform::kNoEntry && driver != platform::kNoEntry) {
        log(QStringLiteral("Have both AppleLMUController and AppleHIDKeyboardEventDriverV2. Try to get "
                           "KeyboardBacklightBrightness from AppleHIDKeyboardEventDriverV2 first"),
            3);
        const QVariant value = registry.property(driver, QLatin1String(kBrightnessKey));
        useDriver = value.isValid() && !(value.typeId() == QMetaType::QString && value.toString().isEmpty());
    }
    if (useDriver) {
        log(QStringLiteral("get keyboard brightness for newer macbooks"), 1);
        connect(m_newTimer, &SeamTimer::timeout, this, &KeyboardLedViewController::readKeyboardBrightnessForNewMacBook);
        m_newTimer->start(kPollMs);
    } else if (lmu != platform::kNoEntry) {
        // On the light controller path the warning appears at once. KBgetALSvalue opens the
        // connection and starts the reader's own timer, which stores readings that m_updateTimer
        // then compares.
        showWarningAlert();
        log(QStringLiteral("get keyboard brightness for older macbooks"), 1);
        KBgetALSvalue();
        connect(m_updateTimer, &SeamTimer::timeout, this, &KeyboardLedViewController::updateInfo);
        m_updateTimer->start(kPollMs);
    } else {
        // Nothing is started on this path, so no reading arrives and the label stays at the text
        // for 0.
        log(QStringLiteral("get keyboard brightness ERROR, no AppleLMUController or AppleHIDKeyboardEventDriverV2."), 3);
    }
}

void KeyboardLedViewController::stopTesting()
{
    closeReaders();
    ExamScreenFrame::stopTesting();
}

void KeyboardLedViewController::closeReaders()
{
    m_updateTimer->stop();
    m_newTimer->stop();
    closeAmbientLightReader();
}

void KeyboardLedViewController::closeAmbientLightReader()
{
    ReaderState &r = readers();
    // deleteLater defers deletion to the event loop, which lets this run even from inside that
    // timer's own timeout; the pointer is cleared in either case.
    if (r.lmuTimer) {
        r.lmuTimer->stop();
        r.lmuTimer->deleteLater();
    }
    r.lmuTimer = nullptr;
    // A new connection is opened at every Start on this path, so the old one is closed here.
    if (r.connection)
        platform::serviceConnections().close(r.connection);
    r.connection = 0;
}

void KeyboardLedViewController::showWarningAlert()
{
    setPicturesVisible(true);
    QMessageBox *sheet = makeSheet(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_KEYBOARD_LED_WARN_MESSAGE")),
                                   CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_KEYBOARD_LED_WARN_INFO")), {});
    presentSheet(sheet, [this](int) { setPicturesVisible(false); });
}

int KeyboardLedViewController::KBgetALSvalue()
{
    platform::Registry &registry = platform::registry();
    const platform::EntryId service = registry.firstMatchingService(platform::Matching::ofClass(QLatin1String(kLmu)));
    // Returns 1 on either failure and 0 once the connection and its timer are running;
    // startTesting ignores the result.
    if (service == platform::kNoEntry) {
        writeStandardError(QStringLiteral("failed to find ambient light sensors"));
        log(QStringLiteral("failed to find ambient light sensors"), 3);
        return 1;
    }
    if (const auto properties = registry.properties(service))
        log(QStringLiteral("AppleLMUController: %1")
                .arg(QString::fromUtf8(QJsonDocument::fromVariant(*properties).toJson(QJsonDocument::Compact))),
            1);
    // Any earlier connection and timer are released first, so repeated Starts hold only one
    // connection at a time.
    closeAmbientLightReader();
    platform::ServiceConnection connection = 0;
    const platform::IoReturn opened = platform::serviceConnections().open(service, 0, connection);
    if (opened != platform::kIoReturnSuccess) {
        writeStandardError(QStringLiteral("IOServiceOpen: (iokit/common) error 0x%1").arg(opened, 0, 16));
        log(QStringLiteral("KBgetALSvalue IOServiceOpen error: %1").arg(qint32(opened)), 1);
        return 1;
    }
    ReaderState &r = readers();
    r.connection = connection;
    // The reader's timer is a child of this screen and is kept in the shared state, where
    // closeAmbientLightReader stops and deletes it.
    r.lmuTimer = new SeamTimer(this);
    connect(r.lmuTimer, &SeamTimer::timeout, this, &KeyboardLedViewController::KBupdateTimerCallBack);
    r.lmuTimer->start(kPollMs);
    return 0;
}

void KeyboardLedViewController::KBupdateTimerCallBack()
{
    ReaderState &r = readers();
    // A single output slot preset to all ones; method 1 is called with one input of 0, and the
    // output is stored as a signed value.
    QList<quint64> output{quint64(-1)};
    const platform::IoReturn result = platform::serviceConnections().callScalarMethod(r.connection, 1, {0}, output);
    if (result == platform::kIoReturnSuccess) {
        r.lastLevel = qlonglong(qint64(output[0]));
        log(QStringLiteral("KBupdateTimerCallBack KeyboardLedBrightness: %1").arg(text(r.lastLevel)), 1);
        return;
    }
    // A failed call stores -1, which updateInfo takes as brightness not found and answers by
    // switching to the manual test.
    r.lastLevel = qlonglong(-1);
    // At most 49 error lines per appearance.
    if (r.errorCount++ < kMaxErrorLines)
        log(QStringLiteral("KBupdateTimerCallBack error: %1").arg(qint32(result)), 3);
}

void KeyboardLedViewController::getKeyboardBacklightForM1Macs()
{
    // A new client is made on every poll; without a client the value is invalid and is handled
    // like a null reading.
    const std::unique_ptr<platform::DisplayServicesClient> client = platform::makeDisplayServicesClient();
    const QVariant value = client ? client->copyPropertyForKey(QLatin1String(kBrightnessKey)) : QVariant();
    if (value.isValid() && !value.isNull()) {
        readers().lastLevel = value;
        log(QStringLiteral("M1 Macs KB backlight: %1").arg(text(value)), 1);
    } else {
        log(QStringLiteral("M1 Macs KB backlight is NULL"), 1);
        // -999 marks the reading as unreadable, so the updateInfo call just below switches to
        // manual judging.
        readers().lastLevel = qlonglong(-999);
    }
    updateInfo();
}

void KeyboardLedViewController::readKeyboardBrightnessForNewMacBook()
{
    platform::Registry &registry = platform::registry();
    // The driver is looked up again on every poll, so if it is no longer found the screen switches
    // to manual judging.
    const platform::EntryId driver
        = registry.firstMatchingService(platform::Matching::ofClass(QLatin1String(kKeyboardDriver)));
    if (driver == platform::kNoEntry) {
        writeStandardError(QStringLiteral("failed to find ambient light sensors"));
        log(QStringLiteral("readKeyboardBrightnessForNewMacBooks failed to find ambient light sensors"), 3);
        manualSwitch();
        return;
    }
    const QVariant value = registry.property(driver, QLatin1String(kBrightnessKey));
    log(QStringLiteral("KeyboardBacklightBrightness String = %1").arg(text(value)), 1);
    if (!value.isValid()) {
        manualSwitch();
        return;
    }
    // The warning sheet appears at the first valid reading of each appearance, not at Start.
    if (m_firstTime) {
        showWarningAlert();
        m_firstTime = false;
    }
    // Only the integer part is kept, so the driver's reading always shows as a whole percent.
    readers().lastLevel = qlonglong(integerValue(value));
    log(QStringLiteral("readKeyboardBrightnessForNewMacBooks KB Brightness = %1").arg(text(readers().lastLevel)), 1);
    // Readings are stored even outside a run, but the label and the change count move only while
    // testing.
    if (!isTesting())
        return;
    if (integerValue(readers().lastLevel) < 0) {
        m_brightnessLabel->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_KEYBOARD_LED_BRIGHTNESS_NOT_FOUND")));
        log(QStringLiteral("readKeyboardBrightnessForNewMacBooks Led Brightess not found"), 3);
        // Recorded not available, the test stopped, and the run moves on as on the other
        // not-available paths.
        NotAvailableButtonPressed();
        return;
    }
    countChange();
}

void KeyboardLedViewController::updateInfo()
{
    if (!isTesting())
        return;
    const QVariant level = readers().lastLevel;
    if (!level.isValid())
        return; // no reading yet: nothing to compare
    // Negative readings come from the -1 of a failed light controller call or the -999 of a null
    // display-services value.
    if (integerValue(level) < 0) {
        m_brightnessLabel->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_KEYBOARD_LED_BRIGHTNESS_NOT_FOUND")));
        log(QStringLiteral("Led Brightess not found"), 3);
        manualSwitch();
        return;
    }
    countChange();
}

void KeyboardLedViewController::countChange()
{
    // A change is judged on the rendered text, so readings that round to the same percent do not
    // count. Example starting from the text for 0: 10, 20, 20, 30, 40, 50 makes five changes and
    // passes at 50.
    const QString shown = m_brightnessLabel->text();
    const QString now = KeyboardLedRules::levelText(readers().lastLevel);
    m_brightnessLabel->setText(now);
    if (shown == now)
        return;
    ++m_valueCount;
    // Done is pressed at exactly the fifth change of a run not yet passed, and the counter then
    // restarts from 0; once the run has passed, the counter only grows beyond 5.
    if (m_valueCount == kChangesToPass && !isTestPassed()) {
        DoneButtonPressed();
        m_valueCount = 0;
    }
}

void KeyboardLedViewController::manualSwitch()
{
    m_manualTestLabel->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_KEYBOARD_LED_BRIGHTNESS_NOT_FOUND_HINT")));
    m_manualTestLabel->show();
    m_keyboardLedLabel->hide();
    m_brightnessLabel->hide();
    log(QStringLiteral("readKeyboardBrightnessForNewMacBooks Failed"), 3);
    // Only m_newTimer stops here; the update timer and the light reader's timer stop in
    // closeReaders when the run stops or the screen leaves.
    m_newTimer->stop();
    // From now on the operator judges; the switch is never undone.
    m_manual = true;
    // The verdict buttons now let the operator pass or fail the backlight by eye.
    setUsesVerdictButtons(true);
}

void KeyboardLedViewController::DoneButtonPressed()
{
    // The light controller connection and its timer are released before the verdict is recorded,
    // here and in FailButtonPressed.
    closeAmbientLightReader();
    ExamScreenFrame::DoneButtonPressed();
}

void KeyboardLedViewController::FailButtonPressed()
{
    closeAmbientLightReader();
    ExamScreenFrame::FailButtonPressed();
}
