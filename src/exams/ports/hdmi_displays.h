#pragma once
// The HDMI exam's detection: the displays attached now, as the system profiler's display report,
// the screen list and (on Intel) the registry's display services describe them, and whether one of
// them is connected by HDMI. Safe to run on a background thread.
#include "probes/graphics_display_list.h"

#include <QByteArray>
#include <QVariantList>

#include <optional>

namespace HdmiDisplays {

struct Detection
{
    QVariantList displays;      // the report's displays of the first graphics processor
    QVariantList rows;          // one display row per display found ("Display Name", "Is HDMI", ...)
    bool hdmiFound = false;     // a display connected by HDMI
    bool externalFound = false; // a display that is not the built-in one
    bool reportRead = true;     // the display report was read (false: the tool gave no answer)
};

// The tool that prints the display report.
inline constexpr const char *kReportTool = "system_profiler";

// `system_profiler -json SPDisplaysDataType`, run without a shell; nothing when the tool gave no
// answer (it could not run, failed, ran past its time limit, printed nothing or no JSON object).
std::optional<QByteArray> readDisplayReport();

// Apple silicon: a display is on HDMI when its report entry gives the connection type HDMI (an
// external display on another connection, or of unknown connection, is only external). Intel: when
// its display service marks it as an HDMI sink. `input.displays` is taken from `report`.
Detection detect(const QByteArray &report, GraphicsFacts::DisplayListInput input);
// Reads the display report now and detects with it.
Detection detectNow(const GraphicsFacts::DisplayListInput &input);

} // namespace HdmiDisplays
