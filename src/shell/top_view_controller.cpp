#include "shell/top_view_controller.h"

#include "app/custom_util.h"
#include "app/notification_center.h"
#include "service/quenvo_log_sender.h"
#include "shell/auto_run_control.h"
#include "shell/exam_run_rules.h"
#include "shell/run_state.h"
#include "shell/shell_style.h"
#include "shell/tab_view_controller.h"
#include "shell/table_view_controller.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {
void log(const QString &text, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(text, level);
}

void selectFirstRow()
{
    RunState::setSelectedRow(0);
    NotificationCenter::defaultCenter().post(QStringLiteral("SelectedRowUpdated"));
}

// YES while the Evaluate button has opened the evaluation page; one flag for the whole program.
bool &evaluating()
{
    static bool flag = false;
    return flag;
}
} // namespace

TopViewController::TopViewController(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    m_autoRunButton = new QPushButton(this);
    m_autoRunButton->setObjectName(QStringLiteral("AutoRunButton"));
    m_autoRunButton->setMinimumSize(160, 40);
    layout->addWidget(m_autoRunButton);
    layout->addStretch(1);
    connect(m_autoRunButton, &QPushButton::clicked, this, &TopViewController::AutoRunButtonPressed);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QStringLiteral("EnableAutoRunButton"),
                       [this](const QVariantMap &info) { EnableAutoRunButton(info); });
    center.addObserver(this, QStringLiteral("AutoRunComplete"), [this](const QVariantMap &) { AutoRunComplete(); });
    center.addObserver(this, QStringLiteral("EvaluatePageDisappeared"),
                       [this](const QVariantMap &) { EvaluatePageDisapeeared(); });
    center.post(QStringLiteral("tabUpdated"));
    SetStatusForButton(m_autoRunButton, QStringLiteral("AutoRun"));
}

TopViewController::~TopViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void TopViewController::AutoRunButtonPressed()
{
    AutoRunControl *autoRun = AutoRunControl::AutoRun();
    if (autoRun->Running()) {
        stopRun();
        return;
    }
    selectFirstRow();
    SetStatusForButton(m_autoRunButton, QStringLiteral("Running"));
    // Every exam starts again from not tested, on the list and on the service alike.
    const QStringList keys = RunState::allKeys();
    for (const QString &key : keys)
        TableViewController::withdrawHeldVerdict(key);
    RunState::setCheckKeys(ExamRunRules::autoRunStartMarks(keys));
    NotificationCenter::defaultCenter().post(QStringLiteral("arrayUpdated"));
    autoRun->setComplete(false);
    autoRun->setRunning(true);
    log(QStringLiteral("AutoRun Started"), 2);
}

void TopViewController::AutoRunComplete()
{
    if (AutoRunControl::AutoRun()->Running())
        stopRun();
}

void TopViewController::stopRun()
{
    AutoRunControl *autoRun = AutoRunControl::AutoRun();
    SetStatusForButton(m_autoRunButton, QStringLiteral("AutoRun"));
    autoRun->setRunning(false);
    if (autoRun->Complete()) {
        autoRun->setComplete(false);
        log(QStringLiteral("AutoRun Completed"), 2);
    } else {
        selectFirstRow();
        log(QStringLiteral("AutoRun Stopped"), 2);
    }
}

void TopViewController::EnableAutoRunButton(const QVariantMap &userInfo)
{
    m_autoRunButton->setEnabled(userInfo.value(QStringLiteral("bool")).toBool());
}

void TopViewController::SetStatusForButton(QPushButton *button, const QString &status)
{
    log(QStringLiteral("%1 Status is :%2").arg(QStringLiteral("-[TopViewController SetStatusForButton:Status:]"), status),
        1);
    QColor colour;
    if (status == QLatin1String("AutoRun"))
        colour = ShellColours::blue();
    else if (status == QLatin1String("Running"))
        colour = ShellColours::salmon();
    else
        return;
    paintShellButton(button, CustomUtil::localizedString(status), colour, 20);
    if (button == m_autoRunButton)
        m_status = status;
}

bool TopViewController::isEvaluating()
{
    return evaluating();
}

void TopViewController::EvaluateButtonPressed()
{
    if (evaluating()) {
        evaluating() = false;
        SetStatusForEvaluateButton(m_evaluateButton, QStringLiteral("Evaluate"));
        selectFirstRow();
        return;
    }
    evaluating() = true;
    SetStatusForEvaluateButton(m_evaluateButton, QStringLiteral("Evaluating"));
    const int page = TabViewController::getTabNumWithIdentifier(ExamRunRules::evaluatePageIdentifier());
    RunState::setTabNumber(page);
    if (page == -1)
        return;
    NotificationCenter::defaultCenter().post(QStringLiteral("tabUpdated"));
    SetStatusForButton(m_autoRunButton, QStringLiteral("AutoRun"));
    AutoRunControl::AutoRun()->setRunning(false);
}

void TopViewController::EvaluatePageDisapeeared()
{
    SetStatusForEvaluateButton(m_evaluateButton, QStringLiteral("Evaluate"));
    evaluating() = false;
}

void TopViewController::SetStatusForEvaluateButton(QPushButton *button, const QString &status)
{
    QColor colour;
    if (status == QLatin1String("Evaluate"))
        colour = ShellColours::blue();
    else if (status == QLatin1String("Evaluating"))
        colour = ShellColours::salmon();
    if (!button || !colour.isValid())
        return;
    paintShellButton(button, CustomUtil::localizedString(QStringLiteral("Evaluate_Web_Button_Title")), colour, 20);
}
