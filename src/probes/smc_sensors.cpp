/*
 * Names SMC keys by a pattern table, where "?" stands for one hexadecimal digit, and reads sensor
 * values through SMCInterface. Construction lists every key the controller holds and builds a
 * cache: temperature keys split into known and unknown, fan keys grouped by fan digit, and
 * readable names. The readers then use that cache. The exception is allValues, which lists the
 * keys again. Without a controller, the key list is empty and every reader returns an empty map.
 */
#include "probes/smc_sensors.h"

namespace {
// Patterns are tried in this order and the first match names the key; exact patterns such as
// "TCGC" match with code 256.
const QList<QPair<QString, QString>> kPatterns = {
    {"Tp01", "CPU performance core 1"}, {"TA?P", "Ambient"}, {"TA?V", "Ambient"},
    {"Ta?P", "Ambient"}, {"TB?T", "Bottom Sensor"}, {"TC?C", "CPU Core"}, {"TC?D", "CPU Die"},
    {"TC?H", "CPU Heatsink"}, {"TC?P", "CPU Proximity"}, {"TCGC", "iGPU"}, {"TG?D", "GPU Die"},
    {"TG?H", "GPU Heatsink"}, {"TG?P", "GPU Proximity"}, {"TH?F", "SSD"},
    {"TH?P", "HD Proximity"}, {"Th?H", "Heatsink"}, {"TI?P", "Thunderbolt"},
    {"TL?P", "LCD Proximity"}, {"TM?P", "Memory Proximity"}, {"TM?S", "Memory"},
    {"Tm?P", "Misc. local"}, {"TMA?", "DIMM A"}, {"TMB?", "DIMM B"},
    {"TN?D", "Northbridge Die"}, {"TN?H", "Northbridge Heatsink"},
    {"TN?P", "Northbridge Proximity"}, {"TO?P", "Optical Drive"}, {"Tp?C", "Power Supply"},
    {"Tp?P", "Power Supply"}, {"Ts?P", "Palm Rest"}, {"TS?C", "Expansion Slot"},
    {"TTTD", "T2 Die"}, {"TW?P", "Airport"}, {"ALV0", "Ambient Light Left"},
    {"ALV1", "Ambient Light Right"}, {"MSLD", "Clamshell"}, {"MO_X", "Motion-X"},
    {"MO_Y", "Motion-Y"}, {"MO_Z", "Motion-Z"}, {"MOCN", "Motion"}, {"dBA?", "Noise near Fan"},
    {"dBAH", "Noise near HD"}, {"dBAT", "Total Noise"}, {"F?Ac", "Fan Speed"},
    {"F?Mn", "Fan Minimum Speed"}, {"F?Mx", "Fan Maximum Speed"}, {"F?Sf", "Fan Safe Speed"},
    {"F?Mt", "Fan Maximum Target"}, {"F?Tg", "Fan Target Speed"}, {"FS! ", "Fan Forced Speed"},
};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The key as an ASCII string of at most four characters; empty when it holds anything else.
// The patterns as ASCII, converted once.
const QList<QPair<QByteArray, QString>> &asciiPatterns()
{
    // Converted once, on first call.
    static const QList<QPair<QByteArray, QString>> patterns = [] {
        QList<QPair<QByteArray, QString>> list;
        for (const auto &[pattern, text] : kPatterns)
            list.append({pattern.toLatin1(), text});
        return list;
    }();
    return patterns;
}

QByteArray asciiKey(const QString &key)
{
    // A character above 0x7f gives an empty result, which then matches no pattern because it is
    // not four bytes long.
    const QString head = key.left(4);
    for (QChar c : head) {
        if (c.unicode() > 0x7f)
            return {};
    }
    QByteArray bytes = head.toLatin1();
    const qsizetype nul = bytes.indexOf('\0');
    // A zero byte cuts the key short, so such a key also fails the four-byte match.
    return nul >= 0 ? bytes.left(nul) : bytes;
}
} // namespace

// create may return nullptr; the key count is then 0 and the cache stays empty.
SMCSensors::SMCSensors() : SMCSensors(SMCInterface::create()) {}

SMCSensors::SMCSensors(std::unique_ptr<SMCInterface> smc) : m_smc(std::move(smc))
{
    buildKeyCache();
}

const QList<QPair<QString, QString>> &SMCSensors::knownDescriptionTable() { return kPatterns; }

QHash<QString, QString> SMCSensors::sKnownDescriptions() const
{
    QHash<QString, QString> table;
    for (const auto &[pattern, description] : kPatterns)
        table.insert(pattern, description);
    return table;
}

int SMCSensors::c4StringMatchesPattern(const QByteArray &key, const QByteArray &pattern)
{
    if (key.size() != 4 || pattern.size() != 4)
        return -1;
    // 256 marks a match with no wildcard. "TC1P" against "TC?P" gives 1, "TCGC" against "TCGC"
    // gives 256, and "TCxP" gives -1.
    int code = 256;
    for (int i = 0; i < 4; ++i) {
        if (pattern[i] == '?') {
            const int digit = hexDigit(key[i]);
            if (digit < 0)
                return -1;
            code = digit;
        } else if (key[i] != pattern[i]) {
            return -1;
        }
    }
    return code;
}

SmcKeyCache SMCSensors::buildKeyCache(const QStringList &keys)
{
    SmcKeyCache cache;
    // The set drops duplicate keys.
    const QSet<QString> all(keys.begin(), keys.end());
    for (const QString &key : all) {
        const QByteArray c4 = asciiKey(key);
        // "F" followed by a decimal digit, as in "F0Ac"; "FS! " does not qualify.
        const bool fanKey = c4.size() >= 2 && c4[0] == 'F' && c4[1] >= '0' && c4[1] <= '9';
        int code = -1;
        QString description;
        for (const auto &[pattern, text] : asciiPatterns()) {
            code = c4StringMatchesPattern(c4, pattern);
            if (code >= 0) {
                description = text;
                break;
            }
        }
        const bool matched = code >= 0;
        if (matched) {
            QString name = description;
            // "TC1P" is named "CPU Proximity #1". Fan keys and code 256 keep the plain
            // description.
            if (!fanKey && code >= 1 && code <= 15) {
                name = QStringLiteral("%1 #%2").arg(description).arg(code);
            } else if (!fanKey && code == 0 && key.contains(QLatin1Char('0'))) {
                QString sibling = key;
                sibling.replace(QLatin1Char('0'), QLatin1Char('1'));
                if (all.contains(sibling))
                    name = QStringLiteral("%1 #0").arg(description);
            }
            cache.keyDescriptions.insert(key, name);
        }
        // Every key starting with "T" counts as a temperature key, matched or not.
        if (c4.startsWith('T')) {
            (matched ? cache.knownTemperatureKeys : cache.unknownTemperatureKeys).insert(key);
        } else if (fanKey) {
            // Grouped by the digit character whether the key matched a pattern or not: "F0Ac" and
            // "F0Mn" both go under "0".
            QStringList &fan = cache.fanDescriptions[QString(QLatin1Char(c4[1]))];
            if (fan.isEmpty())
                fan.reserve(5);
            fan.append(key);
        }
        // every other key is left out of the cache
    }
    return cache;
}

void SMCSensors::buildKeyCache()
{
    QStringList keys;
    const int count = m_smc ? m_smc->keyCount() : 0;
    keys.reserve(count);
    m_keys.clear();
    m_keys.reserve(count);
    for (int i = 0; i < count; ++i) {
        // A failed index read stores 0, which readValue later rejects as a bad key without asking
        // the controller.
        m_keys.append(m_smc->keyAtIndex(i));
        keys.append(dictKeyFromInt(m_keys.constLast()));
    }
    m_cache = buildKeyCache(keys);
}

QString SMCSensors::humanReadableNameForKey(const QString &key) const
{
    // Falls back to the key itself.
    return m_cache.keyDescriptions.value(key, key);
}

bool SMCSensors::readSMCValues(const QStringList &keys, QVariantMap &into) const
{
    if (!m_smc)
        return keys.isEmpty();
    // True only when no key failed; a key read without error but with an invalid value, such as an
    // unknown fpe2, is skipped without making the result false.
    bool allRead = true;
    for (const QString &key : keys) {
        qint32 error = 0;
        const QVariant value = m_smc->readValue(keyFromString(key), &error);
        if (error != 0) {
            allRead = false;
            continue;
        }
        if (value.isValid())
            into.insert(key, value);
    }
    return allRead;
}

QVariantMap SMCSensors::temperatureValuesExtended(bool includeUnknown) const
{
    QVariantMap values;
    readSMCValues(QStringList(m_cache.knownTemperatureKeys.begin(), m_cache.knownTemperatureKeys.end()),
                  values);
    // Unknown keys go into the same map only on request.
    if (includeUnknown)
        readSMCValues(QStringList(m_cache.unknownTemperatureKeys.begin(),
                                  m_cache.unknownTemperatureKeys.end()),
                      values);
    return values;
}

QVariantMap SMCSensors::fanValues() const
{
    QVariantMap fans;
    if (!m_smc)
        return fans;
    const QVariant forced = m_smc->readValue(keyFromString(QStringLiteral("FS! ")));
    // The mask is 0 when the read fails or comes back as raw bytes. A mask of 2 marks only Fan #1
    // as forced.
    const uint mask = forced.canConvert<uint>() && forced.typeId() != QMetaType::QByteArray
                          ? forced.toUInt()
                          : 0;
    for (auto it = m_cache.fanDescriptions.cbegin(); it != m_cache.fanDescriptions.cend(); ++it) {
        // The group key is a single digit, so n runs from 0 to 9.
        const int n = it.key().toInt();
        QVariantMap fan;
        readSMCValues(it.value(), fan);
        // "Forced" is set even when every read for this fan failed.
        fan.insert(QStringLiteral("Forced"), bool(mask & (1u << n)));
        fans.insert(QStringLiteral("Fan #%1").arg(n), fan);
    }
    return fans;
}

QVariantMap SMCSensors::allValues() const
{
    if (!m_smc)
        return {};
    // The keys are listed again on each call, unlike cachedKeyValues, which reuses the
    // construction-time list.
    const int count = m_smc->keyCount();
    QList<quint32> keys;
    keys.reserve(count);
    for (int i = 0; i < count; ++i)
        keys.append(m_smc->keyAtIndex(i));
    return valuesOf(keys);
}

QVariantMap SMCSensors::cachedKeyValues() const
{
    return valuesOf(m_keys);
}

QVariantMap SMCSensors::valuesOf(const QList<quint32> &keys) const
{
    QVariantMap values;
    if (!m_smc)
        return values;
    for (const quint32 key : keys) {
        const QVariant value = m_smc->readValue(key);
        // Failed reads and unknown values are dropped alike.
        if (value.isValid())
            values.insert(dictKeyFromInt(key), value);
    }
    return values;
}

QVariantMap SMCSensors::sensorValues() const
{
    QVariantMap values;
    if (!m_smc)
        return values;
    // A fixed set of keys for ambient light, clamshell and motion; keys the controller lacks are
    // left out of the result.
    for (const char *key : {"ALV0", "ALV1", "MSLD", "MO_X", "MO_Y", "MO_Z", "MOCN"}) {
        const QVariant value = m_smc->readValue(keyFromString(QLatin1String(key)));
        if (value.isValid())
            values.insert(QLatin1String(key), value);
    }
    return values;
}
