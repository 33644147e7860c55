#include "exams/input/keyboard_view_controller.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "exams/exam_log_upload.h"
#include "exams/number_value.h"
#include "platform/biometrics.h"
#include "platform/hid_manager.h"
#include "platform/host.h"
#include "platform/key_codes.h"
#include "platform/user_defaults.h"
#include "platform/workspace.h"
#include "service/quenvo_log_sender.h"
#include "shell/shell_style.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

using namespace keyboard_test;

namespace {

constexpr int kKeyUnit = 46; // points per key unit of the layout tables
constexpr const char *kTagProperty = "keyCode";
constexpr const char *kLitProperty = "lit";
const char *const kExamLogName = "Keyboard_Layout";
const char *const kPrivacyListenEventAddress =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent";

void log(const QString &message, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(message, level);
}

QString keyStyle(bool lit)
{
    // Lit keys take the system orange; others stay clear over the picture.
    return QStringLiteral("QLabel { border: 1px solid #8e8e93; border-radius: 4px; background: %1; }")
        .arg(lit ? QStringLiteral("#ff9500") : QStringLiteral("transparent"));
}

// The system's fn-key setting: the global domain's value, else the domain of its own name.
int readFnState()
{
    const QString key = QStringLiteral("com.apple.keyboard.fnState");
    QVariant value = platform::userDefaults().value(QStringLiteral("NSGlobalDomain"), key);
    if (!value.isValid())
        value = platform::userDefaults().value(key, key);
    return value.toInt();
}

// The power key. Its sign is drawn, not set in a font: the fonts of a Debian desktop have no
// power symbol and would show an empty box. The label keeps the key's name for the log.
class PowerKeyView : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QFrame::paintEvent(event); // the key's border and background, no text
        const QRectF area = contentsRect();
        const double radius = std::min(area.width(), area.height()) * 0.28;
        if (radius < 2)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(palette().color(QPalette::WindowText), std::max(1.5, radius / 3.5));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QPointF centre = area.center();
        // A ring open at the top (Qt counts angles anticlockwise from three o'clock, in 1/16 degree)
        // and a bar through the opening down to the middle.
        painter.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 130 * 16, 280 * 16);
        painter.drawLine(QPointF(centre.x(), centre.y() - radius * 1.25), QPointF(centre.x(), centre.y() - radius * 0.1));
    }
};

} // namespace

// ---- KeyboardPictureView ----

KeyboardPictureView::KeyboardPictureView(Layout layout, QWidget *parent) : QWidget(parent), m_layout(layout)
{
    setObjectName(layoutName(layout) + QStringLiteral("KeyboardView"));
    m_keysView = new QWidget(this);
    m_keysView->setObjectName(QStringLiteral("keysView"));
    QRectF bounds;
    for (const KeyCap &key : layoutKeys(layout)) {
        auto *view = new QLabel(key.label, m_keysView);
        view->setObjectName(QStringLiteral("key%1").arg(key.code));
        view->setProperty(kTagProperty, key.code);
        view->setAlignment(Qt::AlignCenter);
        if (key.label.size() > 4) { // the modifier names fit their keys in a smaller size
            QFont font = view->font();
            font.setPointSizeF(font.pointSizeF() * 0.8);
            view->setFont(font);
        }
        const QRectF r(key.rect.x() * kKeyUnit, key.rect.y() * kKeyUnit, key.rect.width() * kKeyUnit,
                       key.rect.height() * kKeyUnit);
        view->setGeometry(r.toRect().adjusted(1, 1, -1, -1));
        setLit(view, false);
        bounds = bounds.united(r);
    }
    // The power key at the end of the function row, a key view like the others (it lights when
    // pressed), with its caption beside the picture.
    const KeyCap power = powerKey(layout);
    const QRect powerRect = QRectF(power.rect.x() * kKeyUnit, power.rect.y() * kKeyUnit, power.rect.width() * kKeyUnit,
                                   power.rect.height() * kKeyUnit)
                                .toRect()
                                .adjusted(1, 1, -1, -1);
    m_powerImage = new PowerKeyView(power.label, m_keysView);
    m_powerImage->setObjectName(QStringLiteral("powerButtonImage"));
    m_powerImage->setProperty(kTagProperty, power.code);
    m_powerImage->setGeometry(powerRect);
    setLit(m_powerImage, false);
    m_powerCaption = new QLabel(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_KEYBOARD_POWER_KEY")), this);
    m_powerCaption->setObjectName(QStringLiteral("powerButtonTextField"));
    m_powerCaption->setAlignment(Qt::AlignCenter);
    m_powerCaption->setGeometry(powerRect.translated(kKeyUnit, 0));
    m_keysView->setGeometry(0, 0, int(bounds.width()) + 1, int(bounds.height()) + 1);
    setFixedSize(int(bounds.width()) + kKeyUnit + 2, int(bounds.height()) + 2);
    setStyleSheet(QStringLiteral("KeyboardPictureView { border: 2px solid #404040; }"));
    setAttribute(Qt::WA_StyledBackground);
}

int KeyboardPictureView::tagOf(const QLabel *keyView)
{
    return keyView->property(kTagProperty).toInt();
}

void KeyboardPictureView::setLit(QLabel *keyView, bool lit)
{
    keyView->setProperty(kLitProperty, lit);
    keyView->setStyleSheet(keyStyle(lit));
}

bool KeyboardPictureView::isLit(const QLabel *keyView)
{
    return keyView->property(kLitProperty).toBool();
}

// ---- KeyboardViewController ----

KeyboardViewController::KeyboardViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::keyboard()->key(), ExamItem::keyboard()->name(), parent)
{
    CycleOptions &cycle = cycleOptions();
    // The screen's own key-counting monitor restarts the count-down, from its first appearance.
    cycle.keyMonitorMask = 0;
    cycle.appearLog = QStringLiteral("Keyboard View Did Appear");
    cycle.doneLog = QStringLiteral("Keyboard Done");
    cycle.failLog = QStringLiteral("Keyboard Failed");
    takesOperatorInputWhileTesting();

    m_hintLabel = new QLabel(this);
    m_hintLabel->setObjectName(QStringLiteral("HintLabel"));
    m_hintLabel->setAlignment(Qt::AlignCenter);
    m_hintLabel->setWordWrap(true);

    m_layoutLabel = new QLabel(this);
    m_layoutLabel->setObjectName(QStringLiteral("LayoutLabel"));
    m_changeLayoutButton =
        new QPushButton(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_KEYBOARD_CHANGE_LAYOUT")), this);
    m_changeLayoutButton->setObjectName(QStringLiteral("ChangeLayoutButton"));
    connect(m_changeLayoutButton, &QPushButton::clicked, this, [this] { ChangeLayoutButtonClicked(); });
    m_f11HelpButton = new QPushButton(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_KEYBOARD_F11_HELPER")), this);
    m_f11HelpButton->setObjectName(QStringLiteral("F11HelpButton"));
    connect(m_f11HelpButton, &QPushButton::clicked, this, [this] { F11HelpButtonPressed(); });
    m_f11HelpButton->setVisible(platform::osVersionAtLeast(10, 14));
    // The hint and the help go on a Mac with a Touch Bar once the keys are set up; the picture
    // keeps its place.
    keepPlaceWhenHidden(m_hintLabel);
    keepPlaceWhenHidden(m_f11HelpButton);
    auto *layoutRow = new QHBoxLayout;
    layoutRow->addStretch(1);
    layoutRow->addWidget(m_layoutLabel);
    layoutRow->addWidget(m_changeLayoutButton);
    layoutRow->addWidget(m_f11HelpButton);
    layoutRow->addStretch(1);

    // The three pictures lie over each other; one is shown.
    auto *keyboardLocationView = new QWidget(this);
    keyboardLocationView->setObjectName(QStringLiteral("keyboardLocationView"));
    auto *stack = new QGridLayout(keyboardLocationView);
    stack->setContentsMargins(0, 0, 0, 0);
    for (Layout layout : {ANSI, JIS, ISO}) {
        auto *picture = new KeyboardPictureView(layout, keyboardLocationView);
        stack->addWidget(picture, 0, 0, Qt::AlignCenter);
        m_pictures.append(picture);
    }

    m_keycodeLabel = new QLabel(this);
    m_keycodeLabel->setObjectName(QStringLiteral("KeycodeLabel"));
    m_keycodeLabel->hide();
    m_debugLabel = new QLabel(this);
    m_debugLabel->setObjectName(QStringLiteral("debugLabel"));
    m_debugLabel->hide();

    contentLayout()->addWidget(m_hintLabel);
    contentLayout()->addLayout(layoutRow);
    contentLayout()->addWidget(keyboardLocationView, 1, Qt::AlignCenter);
    contentLayout()->addWidget(m_keycodeLabel, 0, Qt::AlignCenter);
    contentLayout()->addWidget(m_debugLabel, 0, Qt::AlignCenter);

    // The fn setting chooses the hint; the language and a Touch ID sensor the layout.
    m_fnState = readFnState();
    m_languageOS = platform::host().preferredLanguages().value(0);
    std::optional<platform::PolicyCheck> biometricCheck;
    if (platform::osVersionAtLeast(10, 12, 2))
        biometricCheck = platform::biometrics().canEvaluatePolicy(platform::AuthPolicy::DeviceOwnerAuthenticationWithBiometrics);
    const LayoutChoice choice = layoutAtLoad(biometricCheck, m_languageOS);
    m_layout = choice.layout;
    m_hasPowerButton = choice.hasPowerButton;
    m_sumKeycode = choice.expectedSum;
    // Every key is under test: the keys go to the screen, and no button takes them (a Space
    // or Return must not press one).
    for (QAbstractButton *button : findChildren<QAbstractButton *>())
        button->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::StrongFocus);

    // The hint follows the fn setting; with a Touch Bar the function row is the Touch Bar's own test.
    if (ModelCapabilities::has("TOUCH_BAR"))
        m_hintLabel->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_KEYBOARD_HINT_TOUCH_BAR")));
    else if (m_fnState == 1)
        m_hintLabel->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_KEYBOARD_HINT_FN_ON")));
    else
        m_hintLabel->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_KEYBOARD_HINT")));
    showLayout();
}

KeyboardViewController::~KeyboardViewController()
{
    platform::removeMonitor(m_eventMonitor);
}

KeyboardPictureView *KeyboardViewController::shownPicture() const
{
    return m_pictures.value(int(m_layout));
}

QList<QLabel *> KeyboardViewController::keyViewsWithTag(int code) const
{
    QList<QLabel *> views;
    for (QLabel *view : shownPicture()->keysView()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        if (KeyboardPictureView::tagOf(view) == code)
            views.append(view);
    return views;
}

void KeyboardViewController::showLayout()
{
    m_requiredCodes = requiredKeyCodes(m_layout, m_hasPowerButton);
    m_layoutLabel->setText(layoutName(m_layout));
    for (KeyboardPictureView *picture : m_pictures) {
        picture->setVisible(picture->layout() == m_layout);
        picture->powerButtonImage()->setVisible(m_hasPowerButton);
        picture->powerButtonTextField()->setVisible(m_hasPowerButton);
    }
}

void KeyboardViewController::clearKeys()
{
    for (QLabel *view : std::as_const(m_keyBoardArray))
        KeyboardPictureView::setLit(view, false);
}

void KeyboardViewController::setKeyboardArray()
{
    m_keyBoardArray = shownPicture()->keysView()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    // The power key is drawn, and counts, only where the machine has one.
    if (!m_hasPowerButton)
        m_keyBoardArray.removeOne(shownPicture()->powerButtonImage());
    log(QStringLiteral("keyboard layout: %1").arg(int(m_layout)), 0);
    if (!ModelCapabilities::has("TOUCH_BAR")) {
        for (QLabel *view : std::as_const(m_keyBoardArray))
            view->show();
        return;
    }
    // The Touch Bar replaces Esc and the function row: counted in advance, and not drawn.
    QSet<int> shown;
    QList<QLabel *> kept;
    for (QLabel *view : std::as_const(m_keyBoardArray)) {
        const int tag = KeyboardPictureView::tagOf(view);
        if (touchBarKeyCodes().contains(tag)) {
            shown.insert(tag);
            view->hide();
        } else {
            view->show();
            kept.append(view);
        }
    }
    m_count.presetTouchBarRow(shown);
    m_keyBoardArray = kept;
    m_f11HelpButton->hide();
}

void KeyboardViewController::openHidManager()
{
    closeHidManager();
    m_hidManager = platform::createHidManager();
    m_hidManager->setDeviceMatchingMultiple({{1, 6}, {1, 7}, {0, 0}});
    m_hidManager->registerInputValueCallback([this](const platform::HidValue &value) {
        if (value.usagePage == platform::HidUsage::keyboardPage)
            FxxPressed(value.usage);
    });
    m_hidManager->scheduleWithMainRunLoop();
    m_hidManager->open();
}

void KeyboardViewController::closeHidManager()
{
    if (m_hidManager)
        m_hidManager->close();
    m_hidManager.reset();
}

void KeyboardViewController::viewWillAppear()
{
    ExamScreenFrame::viewWillAppear();
    for (KeyboardPictureView *picture : m_pictures)
        for (QLabel *view : picture->keysView()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            KeyboardPictureView::setLit(view, false);
    openHidManager();
    m_count.clear();
    m_debugLabel->setText(QStringLiteral("keyCode Sum = %1").arg(0));
    setKeyboardArray();
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->setLockPanel(0);
}

void KeyboardViewController::prepareForTest()
{
    // Added once per showing, after the auto run is observed: every key restarts the count-down,
    // and while testing it is counted.
    platform::removeMonitor(m_eventMonitor);
    m_eventMonitor = platform::addLocalMonitorForEvents(platform::EventMasks::keys, [this](const platform::Event &e) {
        setCurrentCountDownTime(countDownTime());
        if (isTesting() && isCountedKeyCode(e.keyCode))
            countKey(e.keyCode, QString::number(e.keyCode));
        return std::optional<platform::Event>(e);
    });
}

void KeyboardViewController::viewWillDisappear()
{
    platform::removeMonitor(m_eventMonitor);
    m_eventMonitor = 0;
    closeHidManager();
    ExamScreenFrame::viewWillDisappear();
}

bool KeyboardViewController::focusNextPrevChild(bool next)
{
    if (isTesting())
        return true;
    return ExamScreenFrame::focusNextPrevChild(next);
}

void KeyboardViewController::startTesting()
{
    ExamScreenFrame::startTesting();
    setFocus(Qt::OtherFocusReason);
    log(m_fnState == 1 ? QStringLiteral("FnState == 1") : QStringLiteral("FnState == 0"), 0);
    // The keys are gathered anew (the layout may have changed since), then cleared.
    m_count.clear();
    setKeyboardArray();
    clearKeys();
}

void KeyboardViewController::FxxPressed(int usage)
{
    if (!isTesting())
        return;
    const int code = keyCodeOfHidUsage(usage);
    if (code < 0)
        return;
    countKey(code, QString::number(code));
}

void KeyboardViewController::countKey(int code, const QString &shownCode)
{
    m_keycodeLabel->setText(shownCode);
    if (m_count.add(code)) {
        log(QStringLiteral("Key Code: %1").arg(code), 1);
        log(QStringLiteral("keyCode Sum: %1").arg(m_count.sum()), 1);
        m_debugLabel->setText(QStringLiteral("keyCode Sum = %1").arg(m_count.sum()));
    }
    for (QLabel *view : keyViewsWithTag(code)) {
        KeyboardPictureView::setLit(view, true);
        log(QStringLiteral("Key: %1").arg(view->text()), 1);
    }
    // The sum alone would pass a keyboard whose A key (code 0) is dead: every key of the picture
    // must have been pressed too.
    if (isTesting() && passesWithEveryKey(m_count, m_sumKeycode, m_requiredCodes))
        DoneButtonPressed();
}

void KeyboardViewController::testFinished()
{
    if (!isTestPassed())
        return;
    // The pass sends the layout, the language and the locale the keyboard was judged with.
    const QString name = QString::fromLatin1(kExamLogName);
    const QVariantList data{QVariantMap{{name, int(m_layout)}},
                            QVariantMap{{QStringLiteral("Language_OS"), m_languageOS}},
                            QVariantMap{{QStringLiteral("localeIdentifier"), platform::host().localeIdentifier()}}};
    ExamLogUpload::send(name, std::nullopt, name, 1, data);
}

void KeyboardViewController::NextButtonPressed()
{
    if (AppDelegate *delegate = AppDelegate::shared())
        delegate->setLockPanel(0);
    ExamScreenFrame::NextButtonPressed();
}

void KeyboardViewController::ChangeLayoutButtonClicked()
{
    if (isTesting())
        startButtonPressed();
    m_layout = nextLayout(m_layout);
    m_sumKeycode = expectedSum(m_layout, m_hasPowerButton);
    showLayout();
}

void KeyboardViewController::F11HelpButtonPressed()
{
    platform::openURL(QString::fromLatin1(kPrivacyListenEventAddress));
}
