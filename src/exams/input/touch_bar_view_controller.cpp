/*
 * Runs the Touch Bar test. On start, a model with a Touch Bar on 10.12.2 or later gets a window
 * bar holding one slider, and the system control strip is emptied so the slider has the bar to
 * itself; dragging the slider to 100 while testing passes. The control-strip settings are saved on
 * the first emptying and put back once, by stopTesting, the destructor or application quit,
 * whichever comes first. Other machines are recorded not available, and a time-out records a
 * failure.
 */
#include "exams/input/touch_bar_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "exams/number_value.h"
#include "service/quenvo_log_sender.h"
#include "platform/host.h"
#include "platform/touch_bar.h"
#include "platform/user_defaults.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QVBoxLayout>
#include <QPointer>
#include <QProgressBar>

namespace {

// The control-strip preferences domain and the two keys this screen empties and restores.
const QString kDomain = QStringLiteral("com.apple.controlstrip");
const QString kMini = QStringLiteral("MiniCustomized");
const QString kFull = QStringLiteral("FullCustomized");

void log(const QString &text, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(text, level);
}

// Renders the control-strip domain for the log: "(null)" when the domain is absent, else compact
// JSON.
QString describe(const std::optional<QVariantMap> &domain)
{
    if (!domain)
        return QStringLiteral("(null)");
    return QString::fromUtf8(QJsonDocument::fromVariant(*domain).toJson(QJsonDocument::Compact));
}


} // namespace

TouchBarViewController::TouchBarViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::touchBar()->key(), ExamItem::touchBar()->name(), parent)
{
    CycleOptions &cycle = cycleOptions();
    cycle.swipe = Swipe::nextOnly;
    cycle.swipeNextBy = MoveBy::nextNow;
    cycle.fail.when = MoveWhen::never;
    cycle.afterTimeOut = {MoveWhen::running, MoveBy::nextQueued};
    cycle.appearLog = QStringLiteral("TouchBar View Did Appear");
    cycle.doneLog = QStringLiteral("TouchBar Done");
    cycle.failLog = QStringLiteral("TouchBar Failed");
    // The slider decides.
    setUsesVerdictButtons(false);

    auto *hint = new QLabel(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_TOUCH_BAR_HINT")), this);
    hint->setObjectName(QStringLiteral("TouchBarHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    QFont font = hint->font();
    font.setPointSize(20);
    hint->setFont(font);
    // The indicator mirrors the slider's 0 to 100 range; startTesting sets it back to zero.
    m_indicator = new QProgressBar(this);
    m_indicator->setObjectName(QStringLiteral("Indicator"));
    m_indicator->setRange(0, 100);
    m_indicator->setValue(0);
    m_indicator->setTextVisible(false);
    m_indicator->setMinimumHeight(24);
    contentLayout()->addStretch(1);
    contentLayout()->addWidget(hint);
    contentLayout()->addWidget(m_indicator);
    contentLayout()->addStretch(1);

    // Quitting while the strip is emptied puts the operator's settings back.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { restoreControlStrip(); });
}

// Puts the strip back in case no stop or quit did, and detaches the window's bar only if this
// screen set one.
TouchBarViewController::~TouchBarViewController()
{
    restoreControlStrip();
    if (m_myTouchBar)
        platform::setWindowTouchBar(window(), nullptr);
}

std::shared_ptr<platform::TouchBar> TouchBarViewController::makeTouchBar()
{
    auto bar = std::make_shared<platform::TouchBar>();
    bar->customizationIdentifier = QLatin1String(kCustomizationIdentifier);
    emptyControlStrip();
    bar->defaultItemIdentifiers = {QLatin1String(kSliderIdentifier)};
    // The slider's action holds a weak pointer, so a touch that arrives after the screen is
    // destroyed does nothing.
    QPointer<TouchBarViewController> self(this);
    bar->makeItemForIdentifier = [self](const QString &identifier) -> std::optional<platform::TouchBarSliderItem> {
        // Any identifier but the slider's gets no item.
        if (identifier != QLatin1String(kSliderIdentifier))
            return std::nullopt;
        platform::TouchBarSliderItem slider;
        slider.identifier = identifier;
        slider.tag = 1;
        slider.minValue = 0;
        slider.maxValue = 100;
        slider.altIncrementValue = 1.0;
        slider.trackFillColor = QColor(143, 226, 149);
        slider.action = [self](double value) {
            if (self)
                self->touchBarSliderTouched(value);
        };
        return slider;
    };
    // Kept so that viewWillDisappear and the destructor know this screen owns the window's bar.
    m_myTouchBar = bar;
    return bar;
}

void TouchBarViewController::emptyControlStrip()
{
    platform::UserDefaults &defaults = platform::userDefaults();
    const std::optional<QVariantMap> domain = defaults.domain(kDomain);
    log(QStringLiteral("controlstrip dict: %1").arg(describe(domain)), 0);
    // The settings before the test are kept once; a second emptying keeps the first copy.
    if (!m_saved)
        m_saved = SavedStrip{domain.has_value(), domain ? domain->value(kMini) : QVariant(),
                             domain ? domain->value(kFull) : QVariant()};
    // Both customisations are set to empty lists, then the strip is restarted so it reloads them.
    defaults.setValue(kDomain, kMini, QVariantList());
    defaults.setValue(kDomain, kFull, QVariantList());
    log(QStringLiteral("controlstrip dict: %1").arg(describe(defaults.domain(kDomain))), 0);
    platform::restartControlStrip();
}

void TouchBarViewController::restoreControlStrip()
{
    if (!m_saved)
        return;
    const SavedStrip saved = *m_saved;
    // The saved copy is dropped before writing, so later calls from stopTesting, quit or the
    // destructor find nothing and return.
    m_saved.reset();
    platform::UserDefaults &defaults = platform::userDefaults();
    // A domain that was absent before the test is removed whole; otherwise each key gets its old
    // value back, or is removed when it had none (an invalid QVariant).
    if (!saved.domainExisted) {
        defaults.removeDomain(kDomain);
    } else {
        for (const auto &[key, value] : {std::pair{kMini, saved.mini}, std::pair{kFull, saved.full}}) {
            if (value.isValid())
                defaults.setValue(kDomain, key, value);
            else
                defaults.removeValue(kDomain, key);
        }
    }
    platform::restartControlStrip();
}

void TouchBarViewController::startTesting()
{
    ExamScreenFrame::startTesting();
    m_indicator->setValue(0);
    const bool hasTouchBar = ModelCapabilities::has("TOUCH_BAR");
    // The control strip is changed only on a model with a Touch Bar, from 10.12.2 on.
    if (!platform::osVersionAtLeast(10, 12, 2) || !hasTouchBar) {
        notAvailable();
        return;
    }
    // The old bar is cleared before the new one is set; makeTouchBar empties the strip again but
    // keeps the first saved settings.
    platform::setWindowTouchBar(window(), nullptr);
    platform::setWindowTouchBar(window(), makeTouchBar());
}

void TouchBarViewController::notAvailable()
{
    // The count-down stops; the test stays on, so the next press of Start is a Stop.
    stopCountDownTimer();
    recordMark(int(ExamItem::resultNotAvailable));
    handOver(HandOver{MoveWhen::running, MoveBy::nextQueued});
    setStartButtonStatus(statusNotAvailable);
}

void TouchBarViewController::touchBarSliderTouched(double value)
{
    // The indicator truncates: a value of 99.6 shows 99, and only exactly 100.0 passes.
    m_indicator->setValue(int(value));
    // The slider counts only while a test runs.
    if (value == 100.0 && isTesting())
        DoneButtonPressed();
}

void TouchBarViewController::stopTesting()
{
    // Every end of a test passes here: pass, fail, time-out, Stop and leaving the page.
    restoreControlStrip();
    ExamScreenFrame::stopTesting();
}

void TouchBarViewController::timeOut()
{
    // Recorded failed without a log line; the hand-over follows.
    finishTest(int(ExamItem::resultFailed), HandOver{MoveWhen::never, MoveBy::nextQueued}, QString());
}

void TouchBarViewController::viewWillDisappear()
{
    // The test bar goes with the page.
    if (m_myTouchBar) {
        // Reset so that the destructor does not detach the window's bar a second time.
        platform::setWindowTouchBar(window(), nullptr);
        m_myTouchBar.reset();
    }
    ExamScreenFrame::viewWillDisappear();
}
