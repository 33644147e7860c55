#include "probes/hardware_report.h"

#include "shell/string_trimming.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace DeviceFacts {

QString modelFamilyName(const QString &modelID)
{
    static const std::pair<const char *, const char *> rules[] = {
        {"iMac", "iMac"},         {"Macmini", "Mac mini"}, {"MacBookAir", "MacBook Air"},
        {"MacBookPro", "MacBook Pro"}, {"MacPro", "Mac Pro"},
    };
    for (const auto &[prefix, family] : rules) {
        if (modelID.startsWith(QLatin1String(prefix)))
            return QString::fromLatin1(family);
    }
    return modelID;
}

QString parseBrandName(const QString &brand)
{
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]"));
    QStringList words;
    for (const QString &piece : brand.split(separators)) {
        if (piece == QLatin1String("CPU"))
            break;
        const QString lower = piece.toLower();
        if (piece.isEmpty() || lower == QLatin1String("r") || lower == QLatin1String("tm")
            || (piece.at(0) >= u'0' && piece.at(0) <= u'9'))
            continue;
        words.append(piece);
    }
    return words.join(u' ');
}

namespace {

// "8 GB" -> 8192, "512 MB" -> 512, other units -> 0.
int memoryInMB(const QString &value)
{
    const QString firstWord = value.trimmed().split(u' ').value(0);
    if (value.contains(QLatin1String("GB")))
        return firstWord.toInt() * 1024;
    if (value.contains(QLatin1String("MB")))
        return firstWord.toInt();
    return 0;
}

} // namespace

HardwareReport parseHardwareReport(const QString &output)
{
    HardwareReport report;
    for (const QString &line : output.split(u'\n')) {
        if (line.contains(QLatin1String("Number of Processors:"))) {
            report.cpuCount = line.section(u':', -1).remove(u' ').toInt();
        } else if (line.contains(QLatin1String("Memory:"))) {
            const qsizetype at = line.lastIndexOf(QLatin1String(": "));
            report.memoryMB = at < 0 ? 0 : memoryInMB(line.mid(at + 2));
        }
    }
    return report;
}

int chipGeneration(const QString &brand)
{
    for (int generation = 1; generation <= 5; ++generation) {
        if (brand.contains(QStringLiteral("Apple M%1").arg(generation)))
            return generation;
    }
    return 0;
}

QStringList memorySlotColumn(const QByteArray &data)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        text.clear();
    QStringList entries = text.split(QChar(0));
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        if (NSStringCategory::trimAllSpaces(entries.at(i)).isEmpty())
            entries.removeAt(i);
    }
    return entries;
}

QString osVersionText(int major, int minor, int patch, const QString &build)
{
    if (major < 1)
        return QStringLiteral("unknown");
    return QStringLiteral("%1.%2.%3 (%4)").arg(major).arg(minor).arg(patch).arg(build);
}

QString processorSpeedText(std::int64_t hertz)
{
    const float gigahertz = static_cast<float>(hertz) / 1e9f;
    return QString::asprintf("%0.7g", static_cast<double>(gigahertz));
}

} // namespace DeviceFacts
