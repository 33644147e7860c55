/*
 * Builds the display exam screen, a hint label and an open-window button, and drives it. On
 * appearing it reads the trackpad's secondary-click setting to choose the hint. Start checks for a
 * second screen before the pixel window opens. The window's three outcomes arrive as notifications
 * that map to done, fail and cancel. The window is held through a QPointer, and each opening
 * replaces the previous window.
 */
#include "exams/media/display_view_controller.h"

#include "app/custom_util.h"
#include "app/exam_item.h"
#include "app/notification_center.h"
#include "exams/media/display_hints.h"
#include "exams/media/screen_test_window_controller.h"
#include "exams/secondary_click.h"
#include "platform/screens.h"
#include "platform/user_defaults.h"
#include "shell/exam_run_rules.h"
#include "shell/run_state.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

DisplayViewController::DisplayViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::display()->key(), ExamItem::display()->name(), parent)
{
    CycleOptions &cycle = cycleOptions();
    cycle.appearLog = QStringLiteral("Dislpay View Did Appear");
    cycle.doneLog = QStringLiteral("Display Done");
    cycle.failLog = QStringLiteral("Display Failed");
    cycle.canceledLog = QStringLiteral("Display Canceled");
    // Both swipes go through the side list's selection, queued.
    cycle.swipePreviousBy = MoveBy::nextQueued;
    // The pixel window decides.
    setUsesVerdictButtons(false);

    m_hintLabel = new QLabel(this);
    m_hintLabel->setObjectName(QStringLiteral("HintLabel"));
    m_hintLabel->setAlignment(Qt::AlignCenter);
    m_hintLabel->setWordWrap(true);
    QFont font = m_hintLabel->font();
    font.setPointSize(18);
    m_hintLabel->setFont(font);
    m_screenTestButton = new QPushButton(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_DISPLAY_OPEN_WINDOW")), this);
    m_screenTestButton->setObjectName(QStringLiteral("ScreenTestButton"));
    contentLayout()->addStretch(1);
    contentLayout()->addWidget(m_hintLabel);
    contentLayout()->addWidget(m_screenTestButton, 0, Qt::AlignHCenter);
    contentLayout()->addStretch(1);
    connect(m_screenTestButton, &QPushButton::clicked, this, &DisplayViewController::ScreenTestButtonPressed);

    // The window's outcomes, for the screen's whole life.
    NotificationCenter &centre = NotificationCenter::defaultCenter();
    // Observers are added once here and removed only in the destructor, so an outcome posted at
    // any time while this object lives reaches it, including while the screen is hidden.
    centre.addObserver(this, QStringLiteral("ScreenTestPassed"), [this](const QVariantMap &) { DoneButtonPressed(); });
    centre.addObserver(this, QStringLiteral("ScreenTestFailed"), [this](const QVariantMap &) { FailButtonPressed(); });
    centre.addObserver(this, QStringLiteral("ScreenTestCanceled"), [this](const QVariantMap &) { testCanceled(); });
}

DisplayViewController::~DisplayViewController()
{
    // The observers are removed before anything else, so no outcome can call into this object once
    // its teardown has begun.
    NotificationCenter::defaultCenter().removeObserver(this);
    // Deleting through the QPointer does nothing if the window has already been destroyed, because
    // the pointer has become null.
    delete m_window;
}

QString DisplayViewController::hintKey() const
{
    // Uses the setting cached by the last viewWillAppear rather than reading it again, so the
    // label and the auto-run sheet show the same hint within one showing.
    return DisplayHints::hintKey(RunState::modelIdentifier(), m_userDefaultsValue);
}

void DisplayViewController::viewWillAppear()
{
    // The trackpad setting as it is now; the suite is only read.
    m_userDefaultsValue = platform::userDefaults().value(QString::fromLatin1(SecondaryClick::kTrackpadSuite),
                                                         QString::fromLatin1(SecondaryClick::kSettingKey));
    m_hintLabel->setText(CustomUtil::langStr(hintKey()));
    ExamScreenFrame::viewWillAppear();
}

void DisplayViewController::autoRunStarted()
{
    // A running test keeps going (the pattern's rule); an idle screen first tells how to click.
    if (isTesting())
        return;
    // A corner hint has an empty message key, which stays an empty string instead of being looked
    // up.
    const DisplayHints::SheetTexts texts = DisplayHints::autoRunSheet(hintKey());
    QMessageBox *sheet = makeSheet(texts.messageKey.isEmpty() ? QString() : CustomUtil::langStr(texts.messageKey),
                                   texts.informativeKey.isEmpty() ? QString() : CustomUtil::langStr(texts.informativeKey),
                                   {});
    presentSheet(sheet, [this](int response) {
        // Response 1000 is the first button; detectMonitor's sheet shows the same numbering, with
        // 1001 for its second button. Start is pressed only if no test began in the meantime.
        if (response == 1000 && !isTesting())
            startButtonPressed();
    });
}

void DisplayViewController::startTesting()
{
    ExamScreenFrame::startTesting();
    // Every Start goes through the second-screen check before the pixel window can open.
    detectMonitor();
}

void DisplayViewController::detectMonitor()
{
    // When fewer than two screens are reported, the window opens directly.
    if (platform::screens().screens().size() < 2) {
        ScreenTestButtonPressed();
        return;
    }
    QMessageBox *sheet = makeSheet(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_DISPLAY_REMOVE")), QString(),
                                   {CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_OK")),
                                    CustomUtil::langStr(QStringLiteral("LOCALIZE_COMMON_SKIP"))});
    presentSheet(sheet, [this](int response) {
        // OK checks again, so the sheet comes back until the second screen is removed. Any
        // response other than OK or Skip does nothing.
        if (response == 1000)
            detectMonitor();
        else if (response == 1001)
            // The next page; this exam keeps the not-tested mark Start gave it.
            handOver({MoveWhen::always, MoveBy::tabMove});
    });
}

void DisplayViewController::ScreenTestButtonPressed()
{
    // No time limit while the window is open.
    pauseCountDownTimer();
    // An exam that has already passed records its pass mark again as the window reopens; other
    // marks are left unchanged.
    if (examResult() == ExamRunRules::markPassed)
        recordMark(ExamRunRules::markPassed);
    // Any earlier window is deleted before a new one is made, so this controller keeps at most one
    // pixel window open.
    delete m_window;
    m_window = new ScreenTestWindowController(this);
    m_window->showWindow();
}
