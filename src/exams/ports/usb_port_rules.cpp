#include "exams/ports/usb_port_rules.h"

#include <cmath>

namespace UsbPortRules {

namespace {

// No Mac has more ports of a kind; a larger count is no port count.
constexpr qint64 kMostPorts = 1000;

// A count of the reply: nothing when the key is missing; the count when it is a whole number from
// 0 to kMostPorts, as a number or as text; -1 for anything else (text that is no number, a
// fraction, a negative or huge number, null), which is no port count at all.
std::optional<qint64> countOf(const QVariantMap &info, const QString &key)
{
    if (!info.contains(key))
        return std::nullopt;
    const QVariant value = info.value(key);
    bool ok = false;
    qint64 count = -1;
    switch (value.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
        count = value.toLongLong(&ok);
        break;
    case QMetaType::ULongLong:
        ok = value.toULongLong() <= quint64(kMostPorts);
        count = ok ? qint64(value.toULongLong()) : -1;
        break;
    case QMetaType::Double: {
        const double d = value.toDouble();
        ok = d >= 0 && d <= kMostPorts && std::trunc(d) == d;
        count = ok ? qint64(d) : -1;
        break;
    }
    case QMetaType::QString: case QMetaType::QByteArray:
        count = value.toString().trimmed().toLongLong(&ok);
        break;
    default:
        break;
    }
    return ok && count >= 0 && count <= kMostPorts ? count : -1;
}

} // namespace

PortCount portCount(const QVariantMap &macBookInfo, bool runsFromUsbDisk)
{
    PortCount count;
    bool given = false;
    for (const auto &[key, field] : {std::pair{QStringLiteral("USB_TYPEA"), &count.typeA},
                                     std::pair{QStringLiteral("USB_TYPEC"), &count.typeC}}) {
        const std::optional<qint64> read = countOf(macBookInfo, key);
        given = given || read.has_value();
        if (read && *read < 0)
            count.badCounts.append(key + QStringLiteral(" = ") + macBookInfo.value(key).toString());
        else
            *field = int(read.value_or(0));
    }
    // One count that is no port count leaves the model's ports unknown: the other kind alone is
    // not what the Mac has.
    count.known = given && count.badCounts.isEmpty();
    count.toSee = count.typeA + count.typeC - (runsFromUsbDisk ? 1 : 0);
    return count;
}

QString rootPortOf(const QString &locationId)
{
    QString digits = locationId.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    bool ok = false;
    const quint64 location = digits.toULongLong(&ok, 16);
    if (!ok || digits.isEmpty())
        return locationId;
    // Bus byte and first tier: bits 20-31 of the 32-bit location id.
    return QStringLiteral("0x%1").arg(location & 0xFFF00000ull, 0, 16);
}

void Tally::reset()
{
    m_counted.clear();
    m_repeatCount = 0;
}

Tally::Look Tally::look(const QVariantList &deviceRecords, int portsToSee)
{
    Look result;
    const qsizetype before = m_counted.size();
    for (const QVariant &item : deviceRecords) {
        const QVariantMap record = item.toMap();
        if (record.value(QStringLiteral("builtIn")).toString() == QLatin1String("YES"))
            continue;
        const QString port = rootPortOf(record.value(QStringLiteral("locationID")).toString());
        if (m_counted.contains(port))
            continue;
        m_counted.append(port);
        result.newPorts.append(port);
    }
    const qsizetype count = m_counted.size();
    if (count == before && count != 0)
        ++m_repeatCount;
    if (count < portsToSee && m_repeatCount == 0 && count != 0) {
        result.outcome = Outcome::anotherPort;
    } else if (count == portsToSee) {
        m_repeatCount = 0;
        result.outcome = Outcome::allPortsSeen;
    }
    if (m_repeatCount > 0) {
        m_repeatCount = 0;
        result.repeatWarning = true;
    }
    return result;
}

} // namespace UsbPortRules
