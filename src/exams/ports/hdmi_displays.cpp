#include "exams/ports/hdmi_displays.h"

#include "app/custom_util.h"
#include "probes/graphics_report.h"

#include "platform/screens.h"

#include <QJsonObject>

namespace HdmiDisplays {

QByteArray readDisplayReport()
{
    const CommandResult result = CustomUtil::runProgram(
        QStringLiteral("system_profiler"), {QStringLiteral("-json"), QStringLiteral("SPDisplaysDataType")}, 60);
    return result.output.toUtf8();
}

Detection detect(const QByteArray &report, GraphicsFacts::DisplayListInput input)
{
    input.displays = GraphicsFacts::displaysOfFirstGpu(report);
    const GraphicsFacts::DisplayList list = GraphicsFacts::collectDisplayList(input);
    Detection detection;
    detection.displays = list.displayArray;
    detection.rows = list.displayInfoArray;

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
    if (!input.appleSilicon)
        for (const QVariant &row : detection.rows)
            if (row.toMap().value(QStringLiteral("Is HDMI")).toString() == QLatin1String("YES"))
                detection.hdmiFound = true;
    return detection;
}

} // namespace HdmiDisplays
