/*
 * Sets up the common cycle that every guided test screen starts from, plus pieces some screens opt
 * into: a lock hint and Next button above the content, the side-list lock while testing, and the
 * microphone-and-speaker group. The constructor fills the cycle options before setExamKey binds
 * the row. startTesting and stopTesting pair the panel lock with the Next bar's visibility. On the
 * group page, marks go to every present member row, and the last row index is that of the group's
 * last key.
 */
#include "exams/exam_screen_frame.h"

#include "app/app_delegate.h"
#include "app/custom_util.h"
#include "app/exam_item.h"
#include "shell/shell_style.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

ExamScreenFrame::ExamScreenFrame(const QString &examKey, const QString &title, QWidget *parent)
    : TestViewController(parent), m_title(title), m_pageKey(examKey)
{
    CycleOptions &cycle = cycleOptions();
    cycle.keyMonitorMask = platform::EventMasks::keys;
    cycle.observesAutoRunOnAppear = true;
    cycle.stopEndsSheet = false;
    cycle.done = {MoveWhen::runningAndPassed, MoveBy::nextQueued};
    cycle.fail = {MoveWhen::running, MoveBy::nextQueued};
    cycle.notAvailable = {MoveWhen::running, MoveBy::nextQueued};
    cycle.canceled = {MoveWhen::running, MoveBy::nextQueued};
    cycle.swipeNextBy = MoveBy::nextQueued;
    cycle.swipePreviousBy = MoveBy::tabMove;
    setExamKey(examKey);
    outlets().titleLabel->setText(title);
}

void ExamScreenFrame::setExamKey(const QString &key)
{
    // The group screen takes the row of the first of its exams in the run.
    const QStringList group = groupKeys();
    // Example: a run whose rows hold microphone, leftSpeaker and rightSpeaker binds the group
    // screen to microphone; any other page, or a run without those three rows, keeps the key it
    // was given.
    TestViewController::setExamKey(group.isEmpty() ? key : group.first());
    // The page identifier stays the screen's own key even when the bound row belongs to a group
    // member.
    setPageIdentifier(m_pageKey);
}

QStringList ExamScreenFrame::groupKeys() const
{
    // Only the microphone-and-speaker page forms a group; every other page gets an empty list and
    // acts as a single row.
    if (m_pageKey != ExamItem::microphoneAndSpeakerKey())
        return {};
    // Without the app delegate there are no rows, so the group is empty; members keep the run's
    // row order, so first and last mean by run position.
    const QStringList rows = AppDelegate::shared() ? AppDelegate::shared()->allKeys() : QStringList();
    QStringList present;
    for (const QString &key : rows)
        if (key == ExamItem::microphone()->key() || key == ExamItem::leftSpeaker()->key()
            || key == ExamItem::rightSpeaker()->key())
            present.append(key);
    return present;
}

void ExamScreenFrame::initializeObjects()
{
    TestViewController::initializeObjects();
    outlets().titleLabel->setText(m_title);
}

void ExamScreenFrame::offerNextWhileTesting()
{
    // Built at most once: a second call finds the button and leaves the bar as it is.
    if (m_nextButton)
        return;
    m_lockHintLabel = new QLabel(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_TOUCH_PAD_HINT")), this);
    m_lockHintLabel->setObjectName(QStringLiteral("LockHintLabel"));
    m_lockHintLabel->setAlignment(Qt::AlignCenter);
    m_lockHintLabel->setWordWrap(true);
    m_nextButton = new QPushButton(this);
    m_nextButton->setObjectName(QStringLiteral("NextButton"));
    m_nextButton->setMinimumSize(140, 36);
    paintShellButton(m_nextButton, CustomUtil::localizedString(QStringLiteral("Next")), ShellColours::blue(), 18);
    connect(m_nextButton, &QPushButton::clicked, this, [this] { NextButtonPressed(); });
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(m_lockHintLabel);
    row->addWidget(m_nextButton);
    row->addStretch(1);
    // Inserted at index 0 so the bar sits above whatever the screen already added to the content.
    contentLayout()->insertLayout(0, row);
    // The bar comes with the test and goes with it; the page under it stays where it is.
    keepPlaceWhenHidden(m_lockHintLabel);
    keepPlaceWhenHidden(m_nextButton);
    // Hidden until startTesting shows it.
    setNextControlsVisible(false);
}

QPushButton *ExamScreenFrame::makeNotAvailableButton()
{
    auto *button = new QPushButton(this);
    button->setObjectName(QStringLiteral("NotAvailableButton"));
    button->setMinimumSize(180, 36);
    paintShellButton(button, CustomUtil::localizedString(QStringLiteral("Not_Available")), ShellColours::blue(), 16);
    connect(button, &QPushButton::clicked, this, [this] { NotAvailableButtonPressed(); });
    return button;
}

void ExamScreenFrame::takesOperatorInputWhileTesting()
{
    CycleOptions &cycle = cycleOptions();
    cycle.swipe = Swipe::none;
    cycle.done = {MoveWhen::runningAndPassed, MoveBy::tabMove};
    cycle.fail = {MoveWhen::running, MoveBy::tabMove};
    setUsesVerdictButtons(false);
    setLocksPanelWhileTesting(true);
    offerNextWhileTesting();
}

void ExamScreenFrame::setNextControlsVisible(bool visible)
{
    // Before offerNextWhileTesting neither widget exists; both are made in the same call, so
    // checking the button covers the label too.
    if (!m_nextButton)
        return;
    m_lockHintLabel->setVisible(visible);
    m_nextButton->setVisible(visible);
}

void ExamScreenFrame::NextButtonPressed()
{
    // MoveWhen::always moves even outside an auto run, and no mark is recorded on this path.
    handOver({MoveWhen::always, MoveBy::tabMove});
}

void ExamScreenFrame::viewWillAppear()
{
    // Hidden before the base appearance so a bar left from an earlier test never shows on arrival.
    setNextControlsVisible(false);
    TestViewController::viewWillAppear();
}

void ExamScreenFrame::startTesting()
{
    TestViewController::startTesting();
    // The lock is taken only after the base start, and only on screens that set it; stopTesting
    // releases it with 0 before the base stop.
    if (m_locksPanel && AppDelegate::shared())
        AppDelegate::shared()->setLockPanel(1);
    setNextControlsVisible(true);
}

void ExamScreenFrame::stopTesting()
{
    if (m_locksPanel && AppDelegate::shared())
        AppDelegate::shared()->setLockPanel(0);
    setNextControlsVisible(false);
    TestViewController::stopTesting();
}

void ExamScreenFrame::recordMark(int mark)
{
    const QStringList group = groupKeys();
    if (group.isEmpty()) {
        TestViewController::recordMark(mark);
        return;
    }
    // Each present member row gets the same mark, for example 1 for the microphone and both
    // speakers.
    for (const QString &key : group)
        recordMarkFor(key, mark);
}

int ExamScreenFrame::lastRowIndex() const
{
    const QStringList group = groupKeys();
    if (group.isEmpty() || !AppDelegate::shared())
        return TestViewController::lastRowIndex();
    // The group's last key, looked up in the run's full row list, gives the index.
    return int(AppDelegate::shared()->allKeys().indexOf(group.last()));
}
