/*
 * Turns a failed tool run into a not-available record. Each path logs a line at level 3 and
 * presses not available on the screen. Then it presents a localized sheet with no buttons list and
 * no close handler.
 */
#include "exams/tool_answer.h"

#include "service/quenvo_log_sender.h"
#include "shell/test_view_controller.h"

namespace ToolAnswer {

bool answered(const CommandResult &result)
{
    // All four must hold; output of only whitespace counts as no answer.
    return result.started && !result.timedOut && result.exitCode == 0 && !result.output.trimmed().isEmpty();
}

namespace {
void recordNotAvailable(TestViewController &screen, const QString &logLine, const QString &message)
{
    QuenvoLogSender::sharedInstance().addLog(logLine, 3u);
    screen.NotAvailableButtonPressed();
    // Shown once the test has stopped: only the operator's OK or leaving the page ends it.
    screen.presentSheet(TestViewController::makeSheet(message, QString(), {}), {});
}
} // namespace

void recordNoAnswer(TestViewController &screen, const QString &tool)
{
    recordNotAvailable(screen, QStringLiteral("%1 gave no answer: %2 is not available").arg(tool, screen.examKey()),
                       CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_TOOL_NO_ANSWER")).arg(tool));
}

void recordUnlessSucceeded(TestViewController &screen, const QString &tool, const CommandResult &result)
{
    // Checked first, so a run that started and then hung reports no answer, not an exit status.
    if (result.timedOut) {
        recordNoAnswer(screen, tool);
        return;
    }
    // A run that never started reports -1. An exit code of 2 gives "failed with exit status 2".
    const int status = result.started ? result.exitCode : -1;
    if (status == 0)
        return;
    recordNotAvailable(
        screen, QStringLiteral("%1 failed with exit status %2: %3 is not available").arg(tool).arg(status).arg(screen.examKey()),
        CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_TOOL_FAILED")).arg(tool).arg(status));
}

} // namespace ToolAnswer
