/*
 * Free functions that the Wi-Fi screen and its refresh worker call; none keeps state between
 * calls. A worker parses the system report with currentNetworkFromAirPortReport, turns interface
 * entries into one address with ipAddresses then ipAddress, and judges with verdictForSignal and,
 * on checkHost, hostReachable. extrasBody builds the upload body from those results.
 */
#include "exams/ports/wifi_rules.h"

#include "service/sign_in_settings.h"
#include "service/test_log.h"

#include <QFile>
#include <QHostAddress>
#include <QSettings>
#include <QtEndian>

#include <sys/socket.h>

namespace WifiRules {

QString publicHost(const QString &settingsFile)
{
    const QString fromEnv = qEnvironmentVariable("TESSIV_WIFI_TEST_HOST").trimmed();
    // A value made only of blanks is trimmed to empty and falls through to the settings file.
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString path = settingsFile.isEmpty() ? SignInSettings::settingsFilePath() : settingsFile;
    if (QFile::exists(path)) {
        const QString host = QSettings(path, QSettings::IniFormat).value(QStringLiteral("wifi/test_host")).toString().trimmed();
        if (!host.isEmpty())
            return host;
    }
    return QStringLiteral("www.example.com");
}

QString currentNetworkFromAirPortReport(const QString &report)
{
    const QStringList lines = report.split(QLatin1Char('\n'));
    QString names = QStringLiteral(""); // no current network: an empty name, not none
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines.at(i).contains(QLatin1String("Current Network Information:")))
            continue;
        // The line after it (an empty one at the end of the report).
        QString next = i + 1 < lines.size() ? lines.at(i + 1) : QString();
        // Skips the name line, so that line cannot be matched again as a header.
        ++i;
        qsizetype blanks = 0;
        // Only spaces are stripped, not tabs. Example: "        HomeNet:" loses its eight blanks,
        // then its colon, and gives "HomeNet".
        while (blanks < next.size() && next.at(blanks) == QLatin1Char(' '))
            ++blanks;
        next.remove(0, blanks);
        if (next.endsWith(QLatin1Char(':')))
            next.chop(1);
        // Names from several sections are joined with no separator between them.
        names += next;
    }
    if (names.contains(QLatin1String("Infrastructure")))
        names.remove(QStringLiteral("Network Type: Infrastructure"));
    return names;
}

std::optional<QVariantMap> ipAddresses(const QList<platform::InterfaceAddress> &interfaces)
{
    QVariantMap addresses;
    for (const platform::InterfaceAddress &entry : interfaces) {
        if (!entry.up)
            continue;
        QHostAddress address;
        QString kind;
        // The IPv4 bytes are read as one big-endian 32-bit number. Other families, and addresses
        // of the wrong length, give no entry.
        if (entry.family == AF_INET && entry.address.size() == 4) {
            address.setAddress(qFromBigEndian<quint32>(entry.address.constData()));
            kind = QStringLiteral("ipv4");
        } else if (entry.family == AF_INET6 && entry.address.size() == 16) {
            address.setAddress(reinterpret_cast<const quint8 *>(entry.address.constData()));
            kind = QStringLiteral("ipv6");
        } else {
            continue;
        }
        // insert replaces an existing key, so a later entry with the same name and family wins.
        addresses.insert(entry.name + QLatin1Char('/') + kind, address.toString());
    }
    if (addresses.isEmpty())
        return std::nullopt;
    return addresses;
}

QString ipAddress(const std::optional<QVariantMap> &addresses, bool preferIPv4)
{
    const QStringList order = preferIPv4
        ? QStringList{QStringLiteral("en0/ipv4"), QStringLiteral("en0/ipv6"), QStringLiteral("pdp_ip0/ipv4"), QStringLiteral("pdp_ip0/ipv6")}
        : QStringList{QStringLiteral("en0/ipv6"), QStringLiteral("en0/ipv4"), QStringLiteral("pdp_ip0/ipv6"), QStringLiteral("pdp_ip0/ipv4")};
    if (addresses)
        for (const QString &key : order)
            if (addresses->contains(key))
                return addresses->value(key).toString();
    return QStringLiteral("0.0.0.0");
}

QVariantMap extrasBody(const Measured &m, const QString &serialNumber, const QString &examToken)
{
    return TestLog::extrasBody({{47, m.ssid},
                                {15, m.ipAddress},
                                {70, m.hardwareAddress.value_or(QStringLiteral("unknown"))},
                                {71, m.transmitRate},
                                {72, m.transmitPower},
                                {45, m.rssi}},
                               serialNumber, examToken);
}

Verdict verdictForSignal(const QString &networkName, int rssi)
{
    // The weak check comes first: RSSI -101 gives weakSignal even when the name is empty.
    if (rssi < kSignalStrength)
        return Verdict::weakSignal;
    // An RSSI of 0 or above counts as no reading. Example: "HomeNet" at -60 goes on to checkHost,
    // but an empty name at -60 is notAssociated.
    if (networkName.isEmpty() || rssi > -1)
        return Verdict::notAssociated;
    return Verdict::checkHost;
}

bool hostReachable(const platform::ReachabilityAnswer &answer, bool osAtLeast1011)
{
    if (!answer.referenceMade || !answer.flagsRead)
        return false;
    using namespace platform::ReachabilityFlag;
    if (osAtLeast1011)
        return (answer.flags & (reachable | connectionRequired)) == reachable;
    return (answer.flags & connectionRequired) == 0;
}

bool locationStepApplies(const QString &osVersion)
{
    const QStringList parts = osVersion.split(QLatin1Char('.'));
    // "14.2" gives true, while "14" alone (one part) and "13.6" give false. A first part that is
    // not a number reads as 0.
    return parts.size() >= 2 && parts.first().toInt() >= 14;
}

AfterRequest afterAuthorizationRequest(int status)
{
    // Only statuses 0, 1 and 2 lead anywhere; every other status does nothing.
    switch (status) {
    case 0: return AfterRequest::requestAgain;
    case 1:
    case 2: return AfterRequest::openSettings;
    default: return AfterRequest::nothing;
    }
}

} // namespace WifiRules
