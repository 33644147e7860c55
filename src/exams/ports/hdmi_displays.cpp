/*
 * Gathers the display facts for the HDMI exam. readDisplayReport runs the report tool and keeps
 * its output only when it parses as a JSON object. detect builds the display list from that report
 * and the caller's main-screen facts, then checks the current screens for external and HDMI
 * displays. detectNow ties the two together and records whether the report was read.
 */
#include "exams/ports/hdmi_displays.h"

#include "app/custom_util.h"
#include "exams/tool_answer.h"
#include "probes/graphics_report.h"

#include "platform/screens.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace HdmiDisplays {

std::optional<QByteArray> readDisplayReport()
{
    const CommandResult result = CustomUtil::runProgram(
        QString::fromLatin1(kReportTool), {QStringLiteral("-json"), QStringLiteral("SPDisplaysDataType")}, 60);
    if (!ToolAnswer::answered(result))
        return std::nullopt;
    const QByteArray report = result.output.toUtf8();
    if (!QJsonDocument::fromJson(report).isObject())
        return std::nullopt;
    return report;
}

Detection detect(const QByteArray &report, GraphicsFacts::DisplayListInput input)
{
    // Whatever the caller put in `displays` is replaced by the first GPU's displays taken from
    // `report`.
    input.displays = GraphicsFacts::displaysOfFirstGpu(report);
    const GraphicsFacts::DisplayList list = GraphicsFacts::collectDisplayList(input);
    Detection detection;
    detection.displays = list.displayArray;
    detection.rows = list.displayInfoArray;

    // Any screen that is not built in marks an external display. On Apple silicon, HDMI needs a
    // report entry whose display ID (compared as a double) matches that screen and whose
    // connection type is HDMI.
    for (const platform::ScreenInfo &screen : platform::screens().screens()) {
        if (screen.isBuiltin)
            continue;
        detection.externalFound = true;
        if (!input.appleSilicon)
            continue;
        for (const QVariant &entry : detection.displays) {
            const QVariantMap display = entry.toMap();
            if (display.value(QStringLiteral("_spdisplays_displayID")).toDouble() == double(screen.displayID)
                && display.value(QStringLiteral("spdisplays_connection_type")).toString()
                       == QLatin1String("spdisplays_hdmi"))
                detection.hdmiFound = true;
        }
    }
    // Off Apple silicon the screens are not matched; a built row whose "Is HDMI" is exactly "YES"
    // is enough.
    if (!input.appleSilicon)
        for (const QVariant &row : detection.rows)
            if (row.toMap().value(QStringLiteral("Is HDMI")).toString() == QLatin1String("YES"))
                detection.hdmiFound = true;
    return detection;
}

Detection detectNow(const GraphicsFacts::DisplayListInput &input)
{
    const std::optional<QByteArray> report = readDisplayReport();
    // An unread report is judged as an empty byte array; `reportRead` then lets callers tell "no
    // HDMI" apart from "no answer".
    Detection detection = detect(report.value_or(QByteArray()), input);
    detection.reportRead = report.has_value();
    return detection;
}

} // namespace HdmiDisplays
