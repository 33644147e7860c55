/*
 * Builds and drives the top bar: the AutoRun button, plus, in the partner editions, a row with the
 * Sell and Evaluate buttons. The constructor registers notification observers, which the
 * destructor removes. AutoRunButtonPressed toggles the run: a start selects row 0, resets the
 * marks, clears the complete flag and sets the run going. stopRun paints the button back and
 * either logs a completed run or returns to the first row. The Evaluate state lives in one
 * function-local flag that every bar reads, so isEvaluating can be static.
 */
#include "shell/top_view_controller.h"

#include "app/controll_center.h"
#include "app/custom_util.h"
#include "app/notification_center.h"
#include "service/quenvo_log_sender.h"
#include "shell/auto_run_control.h"
#include "shell/exam_run_rules.h"
#include "shell/run_state.h"
#include "shell/shell_style.h"
#include "shell/tab_view_controller.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QPushButton>

namespace {
void log(const QString &text, uint level)
{
    QuenvoLogSender::sharedInstance().addLog(text, level);
}

void selectFirstRow()
{
    RunState::setSelectedRow(0);
    // The row is stored before the post, so observers of "SelectedRowUpdated" read row 0.
    NotificationCenter::defaultCenter().post(QStringLiteral("SelectedRowUpdated"));
}

// Paints a partner-edition button of the bar: blue at rest, salmon while active; another status,
// or a bar without the button, changes nothing.
void paintPartnerButton(QPushButton *button, const QString &status, const char *resting, const char *active,
                        const QString &title)
{
    // The colour stays invalid for any status other than the two given; that is how the paint
    // below is skipped. For example, "Selling" with active "Selling" gives salmon.
    QColor colour;
    if (status == QLatin1String(resting))
        colour = ShellColours::blue();
    else if (status == QLatin1String(active))
        colour = ShellColours::salmon();
    if (button && colour.isValid())
        paintShellButton(button, title, colour, 20);
}

// YES while the Evaluate button has opened the evaluation page; one flag for the whole program.
bool &evaluating()
{
    // Initialised once and shared by every TopViewController; a second bar would see and change
    // the same value.
    static bool flag = false;
    return flag;
}
} // namespace

TopViewController::TopViewController(QWidget *parent) : QWidget(parent)
{
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(8, 6, 8, 6);
    auto *layout = new QHBoxLayout;
    rows->addLayout(layout);
    m_autoRunButton = new QPushButton(this);
    m_autoRunButton->setObjectName(QStringLiteral("AutoRunButton"));
    m_autoRunButton->setMinimumSize(160, 40);
    layout->addWidget(m_autoRunButton);
    layout->addStretch(1);
    // The partner editions keep the Sell and Evaluate buttons, in a row under it (the side column
    // is too narrow for three titles in one); the others have none.
    if (ControllCenter::shared().isPartnerEdition()) {
        auto *partnerRow = new QHBoxLayout;
        rows->addLayout(partnerRow);
        m_sellButton = new QPushButton(this);
        m_sellButton->setObjectName(QStringLiteral("SellButton"));
        m_evaluateButton = new QPushButton(this);
        m_evaluateButton->setObjectName(QStringLiteral("EvaluateWebViewButton"));
        // Both partner buttons share the row with equal minimum height; only Evaluate gets a click
        // handler below, so Sell changes only through its status.
        for (QPushButton *b : {m_sellButton, m_evaluateButton}) {
            b->setMinimumHeight(40);
            partnerRow->addWidget(b);
        }
        connect(m_evaluateButton, &QPushButton::clicked, this, &TopViewController::EvaluateButtonPressed);
        SetStatusForSellButton(m_sellButton, QStringLiteral("Sell"));
        SetStatusForEvaluateButton(m_evaluateButton, QStringLiteral("Evaluate"));
    }
    connect(m_autoRunButton, &QPushButton::clicked, this, &TopViewController::AutoRunButtonPressed);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QStringLiteral("EnableAutoRunButton"),
                       [this](const QVariantMap &info) { EnableAutoRunButton(info); });
    center.addObserver(this, QStringLiteral("AutoRunComplete"), [this](const QVariantMap &) { AutoRunComplete(); });
    center.addObserver(this, QStringLiteral("EvaluatePageDisappeared"),
                       [this](const QVariantMap &) { EvaluatePageDisapeeared(); });
    // The recycle observers are added only when the Sell button exists; both notifications bring
    // Sell back to its resting look.
    if (m_sellButton)
        for (const char *end : {"RecycleComplete", "RecycleAbandoned"})
            center.addObserver(this, QLatin1String(end), [this](const QVariantMap &) { recycleCompleted(); });
    center.post(QStringLiteral("tabUpdated"));
    // Paints the initial look and, since this is the AutoRun button, sets m_status to "AutoRun".
    SetStatusForButton(m_autoRunButton, QStringLiteral("AutoRun"));
}

TopViewController::~TopViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

void TopViewController::AutoRunButtonPressed()
{
    AutoRunControl *autoRun = AutoRunControl::AutoRun();
    // A press during a run only stops it; no marks are reset.
    if (autoRun->Running()) {
        stopRun();
        return;
    }
    selectFirstRow();
    SetStatusForButton(m_autoRunButton, QStringLiteral("Running"));
    // Only the list's marks start again: the verdicts held in ExamResult stay, and nothing is sent.
    RunState::setCheckKeys(ExamRunRules::autoRunStartMarks(RunState::allKeys()));
    NotificationCenter::defaultCenter().post(QStringLiteral("arrayUpdated"));
    // Complete is cleared before running is set, so a flag left from an earlier run cannot make
    // stopRun read a manual stop as a completed run.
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
    // A completed run clears its flag and keeps the selection; a run stopped by hand goes back to
    // the first row.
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
    // A map without "bool" gives an invalid variant, whose toBool is false, so the buttons are
    // disabled.
    const bool on = userInfo.value(QStringLiteral("bool")).toBool();
    m_autoRunButton->setEnabled(on);
    // Only the trade-in switches the AutoRun button off; while it runs, Evaluate would leave the
    // flow half way as well.
    if (m_evaluateButton)
        m_evaluateButton->setEnabled(on);
}

void TopViewController::recycleCompleted()
{
    SetStatusForSellButton(m_sellButton, QStringLiteral("Sell"));
}

void TopViewController::SetStatusForSellButton(QPushButton *button, const QString &status)
{
    paintPartnerButton(button, status, "Sell", "Selling", CustomUtil::localizedString(status));
}

void TopViewController::SetStatusForButton(QPushButton *button, const QString &status)
{
    log(QStringLiteral("%1 Status is :%2").arg(QStringLiteral("-[TopViewController SetStatusForButton:Status:]"), status),
        1);
    QColor colour;
    // Any other status returns here, after the log line but before painting or updating m_status.
    if (status == QLatin1String("AutoRun"))
        colour = ShellColours::blue();
    else if (status == QLatin1String("Running"))
        colour = ShellColours::salmon();
    else
        return;
    paintShellButton(button, CustomUtil::localizedString(status), colour, 20);
    // m_status follows only the AutoRun button, even though any button may be passed in.
    if (button == m_autoRunButton)
        m_status = status;
}

bool TopViewController::isEvaluating()
{
    return evaluating();
}

void TopViewController::EvaluateButtonPressed()
{
    // A second press undoes the first: the flag is cleared, the title restored and row 0 selected.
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
    // With no page for the identifier, -1 is still stored as the tab number, the flag stays set,
    // and nothing is posted.
    if (page == -1)
        return;
    NotificationCenter::defaultCenter().post(QStringLiteral("tabUpdated"));
    // The auto run is stopped directly rather than through stopRun, so no stop is logged, the
    // selection is kept and the complete flag is untouched.
    SetStatusForButton(m_autoRunButton, QStringLiteral("AutoRun"));
    AutoRunControl::AutoRun()->setRunning(false);
}

void TopViewController::EvaluatePageDisapeeared()
{
    SetStatusForEvaluateButton(m_evaluateButton, QStringLiteral("Evaluate"));
    // Clearing the flag here means the next Evaluate press opens the page again instead of
    // returning to row 0.
    evaluating() = false;
}

void TopViewController::SetStatusForEvaluateButton(QPushButton *button, const QString &status)
{
    // The title is the same localised text in both states; only the colour shows the status.
    paintPartnerButton(button, status, "Evaluate", "Evaluating",
                       CustomUtil::localizedString(QStringLiteral("Evaluate_Web_Button_Title")));
}
