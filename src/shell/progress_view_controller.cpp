/*
 * Shows a horizontal bar and a right-aligned percentage label for the share of exams that have a
 * result. Each "arrayUpdated" notification recomputes both from the run state. The constructor
 * also computes them once, so the view is correct before any notification arrives.
 */
#include "shell/progress_view_controller.h"

#include "app/notification_center.h"
#include "shell/exam_run_rules.h"
#include "shell/run_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

ProgressViewController::ProgressViewController(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    m_progressIndicator = new QProgressBar(this);
    m_progressIndicator->setObjectName(QStringLiteral("ProgressIndicator"));
    m_progressIndicator->setRange(0, 100);
    m_progressIndicator->setValue(0);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->setStyleSheet(QStringLiteral(
        "QProgressBar { border: none; background: rgb(225,225,225); height: 8px; border-radius: 4px; }"
        "QProgressBar::chunk { background: rgb(69,165,224); border-radius: 4px; }"));
    // The label starts out with the 0 % text; the call in the last line of the constructor
    // replaces it with the real value.
    m_progressLabel = new QLabel(ExamRunRules::progressText(0.0), this);
    m_progressLabel->setObjectName(QStringLiteral("ProgressLabel"));
    m_progressLabel->setMinimumWidth(70);
    m_progressLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_progressIndicator, 1);
    layout->addWidget(m_progressLabel);
    // The observer is registered under this object, and the destructor removes it by the same key,
    // so the lambda's captured this is never called after destruction.
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("arrayUpdated"),
                                                    [this](const QVariantMap &) { updateProgress(); });
    updateProgress();
}

ProgressViewController::~ProgressViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void ProgressViewController::updateProgress()
{
    const double percent = ExamRunRules::progressPercent(RunState::checkKeys(), RunState::testCount());
    m_progressLabel->setText(ExamRunRules::progressText(percent));
    // The bar takes the percentage truncated toward zero, while the label formats the unrounded
    // value. For example, 66.7 sets the bar to 66; the bar's range is 0 to 100, as set in the
    // constructor.
    m_progressIndicator->setValue(int(percent));
}

QString ProgressViewController::labelText() const
{
    return m_progressLabel->text();
}

int ProgressViewController::barValue() const
{
    return m_progressIndicator->value();
}
