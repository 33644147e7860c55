/*
 * Runs the five-finger touch test. The constructor sets a cycle with no swipe, no verdict buttons
 * and a fail that stays on the page, and stacks the trackpad and five-finger pictures in one grid
 * cell under the title label. Each start resets the label colour, presents the warning sheet and
 * shows the pictures; whatever ends the sheet hides them again. touchesBeganWithEvent passes the
 * test when five fingers touch during a test and turns the label orange.
 */
#include "exams/input/five_finger_touch_view_controller.h"

#include "app/custom_util.h"
#include "app/exam_item.h"
#include "service/quenvo_log_sender.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>

namespace {
// The exact count of touching fingers that passes; four or six do not.
constexpr int kFingers = 5;
}

FiveFingerTouchViewController::FiveFingerTouchViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::fiveFingerTouch()->key(), ExamItem::fiveFingerTouch()->name(), parent)
{
    CycleOptions &cycle = cycleOptions();
    // The touches are the test: no swipe. Fail stays on the page; only the time-out moves on.
    cycle.swipe = Swipe::none;
    cycle.fail.when = MoveWhen::never;
    // After a time-out the run moves on, queued, only while an auto run goes on and the row has a
    // mark.
    cycle.afterTimeOut = {MoveWhen::runningAndMarked, MoveBy::nextQueued};
    cycle.appearLog = QStringLiteral("Five Finger Touch View Did Appear");
    cycle.doneLog = QStringLiteral("Five-Finger Touch Done");
    cycle.failLog = QStringLiteral("Five Finger Touch Failed");
    setUsesVerdictButtons(false);

    m_label = new QLabel(ExamItem::fiveFingerTouch()->name(), this);
    m_label->setObjectName(QStringLiteral("fiveFingerTouchLabel"));
    m_label->setAlignment(Qt::AlignCenter);
    QFont font = m_label->font();
    font.setPointSize(20);
    m_label->setFont(font);

    // The five fingers drawn over the trackpad.
    auto *pictures = new QGridLayout;
    m_touchPadImage = new QLabel(this);
    m_touchPadImage->setObjectName(QStringLiteral("TouchPadImage"));
    m_touchPadImage->setPixmap(QPixmap(QStringLiteral(":/images/touch_pad.png")));
    m_fiveFingerImage = new QLabel(this);
    m_fiveFingerImage->setObjectName(QStringLiteral("FiveFingerImage"));
    m_fiveFingerImage->setPixmap(QPixmap(QStringLiteral(":/images/five_fingers.png")));
    // Both pictures share cell 0,0, so the fingers are drawn over the trackpad.
    for (QLabel *picture : {m_touchPadImage, m_fiveFingerImage}) {
        picture->setAlignment(Qt::AlignCenter);
        pictures->addWidget(picture, 0, 0);
    }
    contentLayout()->addWidget(m_label);
    contentLayout()->addLayout(pictures, 1);
    // Hidden until a start shows them.
    setPicturesVisible(false);
}

void FiveFingerTouchViewController::setPicturesVisible(bool visible)
{
    m_fiveFingerImage->setVisible(visible);
    m_touchPadImage->setVisible(visible);
}

void FiveFingerTouchViewController::setLabelColour(const QColor &colour)
{
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, colour);
    m_label->setPalette(palette);
}

void FiveFingerTouchViewController::viewWillAppear()
{
    setPicturesVisible(false);
    ExamScreenFrame::viewWillAppear();
    // After the base appearance, the label goes back to the application palette's text colour,
    // dropping any orange from an earlier pass.
    setLabelColour(QApplication::palette(m_label).color(QPalette::WindowText));
}

void FiveFingerTouchViewController::startTesting()
{
    // Reset before the base start so the orange from an earlier pass does not carry into the new
    // test.
    setLabelColour(QApplication::palette(m_label).color(QPalette::WindowText));
    ExamScreenFrame::startTesting();
    QMessageBox *sheet = makeSheet(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_FIVE_FINGER_TOUCH_WARN_MESSAGE")),
                                   QString(), {});
    // However the sheet ends, the pictures go with it. (A sheet still up from an earlier start
    // ends first, taking the pictures it showed.)
    presentSheet(sheet, [this](int) { setPicturesVisible(false); });
    // Shown only after presentSheet returns; shown before it, the ending of an earlier sheet would
    // hide them again.
    setPicturesVisible(true);
}

void FiveFingerTouchViewController::touchesBeganWithEvent(const platform::Event &event)
{
    // Every finger resting on the trackpad now: landing, moving or still.
    const qsizetype resting = event.touchesMatchingPhase(platform::TouchPhase::touching).size();
    // Logged on every touch event at level 1, whether or not a test runs.
    QuenvoLogSender::sharedInstance().addLog(
        QStringLiteral("-[FiveFingerTouchViewController touchesBeganWithEvent:] testing is :%1")
            .arg(isTesting() ? QStringLiteral("YES") : QStringLiteral("NO")),
        1);
    // Example: a fifth finger landing while four rest gives 5 and passes; a sixth landing gives 6
    // and decides nothing.
    if (isTesting() && resting == kFingers) {
        DoneButtonPressed();
        // Orange is set after the pass and stays until the next start or appearance resets the
        // colour.
        setLabelColour(QColor::fromRgbF(1.0f, 0.5f, 0.0f));
    }
}
