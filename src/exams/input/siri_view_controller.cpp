/*
 * Sets up the Siri test screen. The constructor tunes the shared exam cycle and creates the
 * bundled script. initializeObjects adds the hint label. startTesting either shows the hint and
 * runs the script or, before macOS 10.12, shows the unsupported hint and reports the item not
 * available. Leaving the page stops the script.
 */
#include "exams/input/siri_view_controller.h"

#include "app/custom_util.h"
#include "app/exam_item.h"
#include "exams/bundle_script.h"
#include "platform/host.h"

#include <QLabel>
#include <QVBoxLayout>

SiriViewController::SiriViewController(QWidget *parent)
    : ExamScreenFrame(ExamItem::siri()->key(), ExamItem::siri()->name(), parent)
{
    CycleOptions &cycle = cycleOptions();
    cycle.countDownColour = false;
    cycle.startHiddenWhileTesting = true;
    cycle.swipe = Swipe::nextOnly;
    cycle.appearLog = QStringLiteral("Siri Test viewWillAppear");
    cycle.doneLog = QStringLiteral("Siri Test Done");
    cycle.failLog = QStringLiteral("Siri Test Failed");
    m_script = new BundleScript(QStringLiteral("Script.sh"), this);
}

void SiriViewController::initializeObjects()
{
    ExamScreenFrame::initializeObjects();
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("SiriHintLabel"));
    m_hint->setWordWrap(true);
    contentLayout()->addWidget(m_hint);
    contentLayout()->addStretch(1);
}

void SiriViewController::viewWillDisappear()
{
    // The script is stopped before the frame's own teardown, so a run still going when the page is
    // left ends with it.
    m_script->stop();
    ExamScreenFrame::viewWillDisappear();
}

void SiriViewController::startTesting()
{
    ExamScreenFrame::startTesting();
    // From 10.12 on the test proceeds with the script; older systems fall through to the
    // not-available result.
    if (platform::osVersionAtLeast(10, 12)) {
        m_hint->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_SIRI_HINT")));
        m_script->start();
        return;
    }
    m_hint->setText(CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_SIRI_HINT_NOT_SUPPORTED")));
    NotAvailableButtonPressed();
}
