/*
 * Decodes the system profiler's display report and registry "scale-resolutions" entries into plain
 * records and numbers. parseGpuReport and displaysOfFirstGpu both go through gpuObjects, which
 * takes the "SPDisplaysDataType" array, so they reject the same unparsable output. density and
 * mainDisplay turn a mode and a physical width into pixels per inch, and isTwelveInchModel decides
 * whether mainDisplay takes its fixed 12-inch case.
 */
#include "probes/graphics_report.h"
#include "probes/hardware_report.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace GraphicsFacts {

QVariantMap GraphicsRecord::toMap() const
{
    return {{QStringLiteral("MODEL"), model}, {QStringLiteral("VRAM"), vram}};
}

QVariantMap ScaleRecord::toMap() const
{
    return {{QStringLiteral("width"), width}, {QStringLiteral("height"), height},
            {QStringLiteral("remaining"), remaining}};
}

namespace {

std::optional<QJsonArray> gpuObjects(const QByteArray &output)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(output, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    // A missing key or a non-array value yields an empty array, so the report still counts as
    // parsed but lists no processors.
    return document.object().value(QLatin1String("SPDisplaysDataType")).toArray();
}

// "sppci_cores" is text in the report ("16"); tolerate a number too.
int coreCount(const QJsonValue &value)
{
    // Returns -1 when absent. Text "16" gives 16 and non-numeric text gives 0; both failure values
    // are below 1, so the model name stays bare.
    if (value.isUndefined())
        return -1;
    if (value.isDouble())
        return value.toInt();
    return value.toString().toInt();
}

int vramOf(const QJsonObject &gpu)
{
    // Keys are tried in order, and the first string value that converts to a positive MB count
    // wins; otherwise 0.
    for (const char *key : {"_spdisplays_vram", "spdisplays_vram", "spdisplays_vram_shared"}) {
        const QJsonValue value = gpu.value(QLatin1String(key));
        if (!value.isString())
            continue;
        const std::optional<int> mb = DeviceFacts::memoryTextMB(value.toString());
        if (mb && *mb > 0)
            return *mb;
    }
    return 0;
}

} // namespace

GpuReport parseGpuReport(const QByteArray &output, bool appleChip, int unifiedMemoryMB)
{
    GpuReport report;
    const std::optional<QJsonArray> gpus = gpuObjects(output);
    if (!gpus)
        return report;
    report.parsed = true;
    for (const QJsonValue &entry : *gpus) {
        const QJsonObject gpu = entry.toObject();
        const QString model = gpu.value(QLatin1String("sppci_model")).toString();
        const int cores = coreCount(gpu.value(QLatin1String("sppci_cores")));
        const int reported = vramOf(gpu);
        GraphicsRecord record;
        // For example, model "Apple M1" with cores "8" becomes "Apple M1 8 Cores".
        record.model = cores < 1 ? model : QStringLiteral("%1 %2 Cores").arg(model).arg(cores);
        record.reportedVram = reported;
        // reportedVram keeps the stated 0 while vram takes the unified memory size.
        record.vram = reported == 0 && appleChip ? unifiedMemoryMB : reported; // unified memory
        report.gpus.append(record);
        for (const QJsonValue &display : gpu.value(QLatin1String("spdisplays_ndrvs")).toArray()) {
            const QJsonValue pixels = display.toObject().value(QLatin1String("_spdisplays_pixels"));
            if (pixels.isString())
                report.monitors.append(pixels.toString().remove(u' '));
        }
    }
    return report;
}

std::optional<QJsonArray> displaysOfFirstGpu(const QByteArray &output)
{
    const std::optional<QJsonArray> gpus = gpuObjects(output);
    if (!gpus || gpus->isEmpty())
        return std::nullopt;
    const QJsonValue displays = gpus->first().toObject().value(QLatin1String("spdisplays_ndrvs"));
    if (!displays.isArray())
        return std::nullopt;
    return displays.toArray();
}

std::optional<ScaleRecord> decodeScaleResolution(const QByteArray &entry)
{
    if (entry.size() < 8)
        return std::nullopt;
    // Each byte becomes two hex characters, so eight characters cover four bytes. Bytes 00 00 0A
    // 00 00 00 06 40 give width 0x0A00 = 2560 and height 0x0640 = 1600.
    const QString hex = QString::fromLatin1(entry.toHex());
    ScaleRecord record;
    record.width = hex.mid(0, 8).toLongLong(nullptr, 16);
    record.height = hex.mid(8, 8).toLongLong(nullptr, 16);
    record.remaining = hex.mid(16);
    return record;
}

double density(double pixelWidth, double widthMM)
{
    if (widthMM <= 0)
        return 0;
    // Millimetres are converted to inches with 25.4. For example, 2560 pixels over 286 mm gives
    // about 227.35.
    return pixelWidth / widthMM * static_cast<double>(25.4f);
}

MainDisplay mainDisplay(int modeWidth, int modeHeight, double widthMM, bool twelveInch)
{
    if (twelveInch && modeWidth == 2560)
        return {2304, 1440, 226};
    // The density is rounded to the nearest integer, so 227.35 becomes 227.
    return {modeWidth, modeHeight, static_cast<int>(std::lround(density(modeWidth, widthMM)))};
}

bool isTwelveInchModel(const QStringList &modelNamesFromDict, const QString &modelNameFromWeb)
{
    for (const QString &name : modelNamesFromDict) {
        // Any table name with 12" decides the result before the marketing name is checked.
        if (name.contains(QLatin1String("12\"")))
            return true;
    }
    return modelNameFromWeb.contains(QLatin1String("12-inch"));
}

} // namespace GraphicsFacts
