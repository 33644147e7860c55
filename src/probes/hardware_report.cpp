/*
 * Decodes text about the machine into plain values: the model family from a model identifier, the
 * words of a processor brand, memory sizes, the processor and memory lines of a system-profiler
 * hardware report, the chip generation, NUL-separated memory-slot columns, and the OS version and
 * clock texts. The functions keep no state apart from two tables built on first use.
 * parseHardwareReport relies on memoryTextMB to read the memory line. The two-argument
 * chipGeneration uses the generation named in the brand, and falls back to the model-identifier
 * table only when the brand names none.
 */
#include "probes/hardware_report.h"

#include "shell/string_trimming.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <limits>

namespace DeviceFacts {

QString modelFamilyName(const QString &modelID)
{
    // Prefixes are matched case-sensitively: "iMac21,1" gives "iMac" and "Macmini9,1" gives "Mac
    // mini", while "Mac14,2" matches no prefix and comes back unchanged.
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
    // Every character that is neither a letter nor a digit splits the text, so "Intel(R)" yields
    // "Intel", "R" and an empty piece; the loop skips the empty pieces.
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]"));
    QStringList words;
    for (const QString &piece : brand.split(separators)) {
        if (piece == QLatin1String("CPU"))
            break;
        const QString lower = piece.toLower();
        // isEmpty is tested first, so piece.at(0) is never read on an empty piece. "CPU" is
        // compared case-sensitively before the piece is lowered.
        if (piece.isEmpty() || lower == QLatin1String("r") || lower == QLatin1String("tm")
            || (piece.at(0) >= u'0' && piece.at(0) <= u'9'))
            continue;
        words.append(piece);
    }
    return words.join(u' ');
}

std::optional<int> memoryTextMB(const QString &text)
{
    // The unit is searched anywhere in the text, but the amount is only the first word: "16 GB"
    // gives 16 × 1024 = 16384.
    const QString firstWord = text.trimmed().split(u' ').value(0);
    qint64 scale = 0;
    if (text.contains(QLatin1String("GB")))
        scale = 1024;
    else if (text.contains(QLatin1String("MB")))
        scale = 1;
    else
        return std::nullopt;
    // A size beyond what an int holds in MB ("9999999 GB") is unknown, never a wrapped number.
    bool ok = false;
    const qint64 amount = firstWord.toLongLong(&ok);
    // The limit is divided instead of the amount multiplied, so the check itself cannot overflow.
    // With GB the largest accepted amount is 2147483647 / 1024 = 2097151, so "2097152 GB" gives 0.
    if (!ok || amount < 0 || amount > std::numeric_limits<int>::max() / scale)
        return 0;
    return int(amount * scale);
}

HardwareReport parseHardwareReport(const QString &output)
{
    HardwareReport report;
    // Each matching line overwrites its field, so the last matching line wins. A processor count
    // that is not a number gives 0 through toInt.
    for (const QString &line : output.split(u'\n')) {
        if (line.contains(QLatin1String("Number of Processors:"))) {
            report.cpuCount = line.section(u':', -1).remove(u' ').toInt();
        } else if (line.contains(QLatin1String("Memory:"))) {
            // The size starts after the last ": ", so "Memory: 16 GB" passes "16 GB"; a line
            // without ": " gives 0.
            const qsizetype at = line.lastIndexOf(QLatin1String(": "));
            report.memoryMB = at < 0 ? 0 : memoryTextMB(line.mid(at + 2)).value_or(0);
        }
    }
    return report;
}

int chipGeneration(const QString &brand)
{
    for (int generation = 1; generation <= 5; ++generation) {
        // The look-arounds keep M1 from matching inside "M10" or "AM1". Generations are tried from
        // 1 upward, so the lowest one named wins.
        const QRegularExpression word(QStringLiteral("(?<![A-Za-z0-9])M%1(?![A-Za-z0-9])").arg(generation));
        if (word.match(brand).hasMatch())
            return generation;
    }
    return 0;
}

int chipGenerationOfModel(const QString &modelID)
{
    // Every Apple-silicon model identifier and the generation of its chip.
    static const QHash<QString, int> chips = [] {
        const std::pair<int, const char *> rows[] = {
            {1, "MacBookAir10,1 MacBookPro17,1 Macmini9,1 iMac21,1 iMac21,2 MacBookPro18,1 MacBookPro18,2 "
                "MacBookPro18,3 MacBookPro18,4 Mac13,1 Mac13,2"},
            {2, "Mac14,2 Mac14,3 Mac14,5 Mac14,6 Mac14,7 Mac14,8 Mac14,9 Mac14,10 Mac14,12 Mac14,13 Mac14,14 "
                "Mac14,15"},
            {3, "Mac15,3 Mac15,4 Mac15,5 Mac15,6 Mac15,7 Mac15,8 Mac15,9 Mac15,10 Mac15,11 Mac15,12 Mac15,13 "
                "Mac15,14"},
            {4, "Mac16,1 Mac16,2 Mac16,3 Mac16,5 Mac16,6 Mac16,7 Mac16,8 Mac16,9 Mac16,10 Mac16,11 Mac16,12 "
                "Mac16,13"},
        };
        QHash<QString, int> table;
        for (const auto &[generation, models] : rows) {
            for (const QString &model : QString::fromLatin1(models).split(u' '))
                table.insert(model, generation);
        }
        return table;
    }();
    // The identifier is trimmed before the look-up; an unlisted identifier gives 0.
    return chips.value(modelID.trimmed(), 0);
}

int chipGeneration(const QString &brand, const QString &modelID)
{
    const int named = chipGeneration(brand);
    return named > 0 ? named : chipGenerationOfModel(modelID);
}

QStringList memorySlotColumn(const QByteArray &data)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(data);
    // A decoding error clears the text, which then splits into a single empty entry that the loop
    // removes, so invalid UTF-8 ends as an empty list.
    if (decoder.hasError())
        text.clear();
    QStringList entries = text.split(QChar(0));
    // Walking backwards keeps the indices of the entries not yet visited valid while entries are
    // removed.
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
    if (hertz <= 0)
        return {};
    // The division is done in float: 2600000000 Hz gives 2.6f, about 2.5999999, which "%0.7g"
    // prints as "2.6".
    const float gigahertz = static_cast<float>(hertz) / 1e9f;
    return QString::asprintf("%0.7g", static_cast<double>(gigahertz));
}

} // namespace DeviceFacts
