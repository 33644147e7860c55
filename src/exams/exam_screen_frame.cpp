#include "exams/exam_screen_frame.h"

#include "app/app_delegate.h"
#include "app/exam_item.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

ExamScreenFrame::ExamScreenFrame(const QString &examKey, const QString &title, QWidget *parent)
    : TestViewController(parent), m_title(title), m_pageKey(examKey)
{
    setExamKey(examKey);
    outlets().titleLabel->setText(title);
}

void ExamScreenFrame::setExamKey(const QString &key)
{
    // The group screen takes the row of the first of its exams in the run.
    const QStringList group = groupKeys();
    TestViewController::setExamKey(group.isEmpty() ? key : group.first());
    setPageIdentifier(m_pageKey);
}

QStringList ExamScreenFrame::groupKeys() const
{
    if (m_pageKey != ExamItem::microphoneAndSpeakerKey())
        return {};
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

void ExamScreenFrame::prepareForTest()
{
    TestViewController::prepareForTest();
    startObservingAutoRun();
}

void ExamScreenFrame::startTesting()
{
    TestViewController::startTesting();
    if (m_locksPanel && AppDelegate::shared())
        AppDelegate::shared()->setLockPanel(1);
}

void ExamScreenFrame::stopTesting()
{
    if (m_locksPanel && AppDelegate::shared())
        AppDelegate::shared()->setLockPanel(0);
    TestViewController::stopTesting();
}

void ExamScreenFrame::recordMark(int mark)
{
    const QStringList group = groupKeys();
    if (group.isEmpty()) {
        TestViewController::recordMark(mark);
        return;
    }
    for (const QString &key : group)
        recordMarkFor(key, mark);
}

int ExamScreenFrame::lastRowIndex() const
{
    const QStringList group = groupKeys();
    if (group.isEmpty() || !AppDelegate::shared())
        return TestViewController::lastRowIndex();
    return int(AppDelegate::shared()->allKeys().indexOf(group.last()));
}

void ExamScreenFrame::viewWillAppear()
{
    TestViewController::viewWillAppear();
    if (!m_monitoringKeys && qApp) {
        qApp->installEventFilter(this);
        m_monitoringKeys = true;
    }
}

void ExamScreenFrame::viewWillDisappear()
{
    if (m_monitoringKeys && qApp) {
        qApp->removeEventFilter(this);
        m_monitoringKeys = false;
    }
    TestViewController::viewWillDisappear();
}

namespace {
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
        return true;
    default:
        return false;
    }
}
} // namespace

bool ExamScreenFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Key downs, and modifier releases (a modifier change either way). The event goes on unchanged;
    // one key event reaches the filter once per object on its way, and resetting twice is harmless.
    if (event->type() == QEvent::KeyPress
        || (event->type() == QEvent::KeyRelease && isModifierKey(static_cast<QKeyEvent *>(event)->key())))
        resetCountDownTime();
    return TestViewController::eventFilter(watched, event);
}
