#include "exams/tool_answer.h"

#include "service/quenvo_log_sender.h"
#include "shell/test_view_controller.h"

namespace ToolAnswer {

bool answered(const CommandResult &result)
{
    return result.started && !result.timedOut && result.exitCode == 0 && !result.output.trimmed().isEmpty();
}

void recordNoAnswer(TestViewController &screen, const QString &tool)
{
    QuenvoLogSender::sharedInstance().addLog(
        QStringLiteral("%1 gave no answer: %2 is not available").arg(tool, screen.examKey()), 3u);
    screen.NotAvailableButtonPressed();
    const QString message = CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_TOOL_NO_ANSWER")).arg(tool);
    // Shown once the test has stopped: only the operator's OK or leaving the page ends it.
    screen.presentSheet(TestViewController::makeSheet(message, QString(), {}), {});
}

} // namespace ToolAnswer
