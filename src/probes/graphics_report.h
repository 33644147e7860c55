#pragma once
// Plain decoders of the graphics and display facts: the display report of the system profiler
// ("system_profiler -json SPDisplaysDataType"), "scale-resolutions" entries and screen density.
#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace GraphicsFacts {

// One graphics processor: {"MODEL": name, "VRAM": MB}.
struct GraphicsRecord
{
    QString model;
    int vram = 0;
    // The memory the report itself states (0 when none), before unified memory stands in for it.
    int reportedVram = 0;
    QVariantMap toMap() const;
    bool operator==(const GraphicsRecord &other) const { return model == other.model && vram == other.vram; }
};

struct GpuReport
{
    bool parsed = false;           // false when the output is not a JSON document
    QList<GraphicsRecord> gpus;    // in report order
    QStringList monitors;          // "_spdisplays_pixels" of every display, spaces removed
};

// The graphics list of a display report. A processor without a memory value gets 0, or
// `unifiedMemoryMB` on Apple silicon (`appleChip`).
GpuReport parseGpuReport(const QByteArray &output, bool appleChip, int unifiedMemoryMB);

// The display list ("spdisplays_ndrvs") of the report's first graphics processor; nothing when
// the output does not parse or holds no such list.
std::optional<QJsonArray> displaysOfFirstGpu(const QByteArray &output);

// One "scale-resolutions" entry: width and height from the first eight bytes (big-endian), the
// rest as lower-case hex text. Nothing for an entry shorter than eight bytes.
struct ScaleRecord
{
    qint64 width = 0;
    qint64 height = 0;
    QString remaining;
    QVariantMap toMap() const;
};
std::optional<ScaleRecord> decodeScaleResolution(const QByteArray &entry);

// Pixels per inch of a screen `pixelWidth` wide and `widthMM` millimetres across; 0 when the
// physical width is unknown.
double density(double pixelWidth, double widthMM);

// The main display's resolution and density.
struct MainDisplay
{
    int width = 0;
    int height = 0;
    int ppi = 0;
};
// `twelveInch`: the model is the 12-inch notebook, whose 2560-pixel-wide mode stands for its
// 2304 x 1440 panel at 226 ppi. Every other case is read from the current mode.
MainDisplay mainDisplay(int modeWidth, int modeHeight, double widthMM, bool twelveInch);

// Whether the model names say 12-inch: a table name holding 12" or a marketing name holding
// "12-inch".
bool isTwelveInchModel(const QStringList &modelNamesFromDict, const QString &modelNameFromWeb);

} // namespace GraphicsFacts
