#include "exams/exam_screen_frame.h"

#include "shell/auto_run_control.h"

#include <QLabel>
#include <QPushButton>

ExamScreenFrame::ExamScreenFrame(const QString &examKey, const QString &title, QWidget *parent)
    : PageViewController(parent), m_outlets(buildScreenOutlets(this, title))
{
    setPageIdentifier(examKey);
    m_outlets.countDownLabel->setText(QString::number(AutoRunControl::AutoRun()->startSecond()));
    m_outlets.startButton->setEnabled(false);
}
