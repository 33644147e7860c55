#pragma once
// What the Wi-Fi test decides and sends, free of widgets and threads: the current network's name
// from the system report, the interface's address, the measured extras, the signal and
// reachability rules, the location step, and the public host it checks.
#include "platform/network.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace WifiRules {

// The lowest RSSI that passes, dBm.
inline constexpr double kSignalStrength = -100.0;

// The public web host whose reachability decides the exam: the environment variable
// TESSIV_WIFI_TEST_HOST, else "test_host" in the [wifi] group of the settings file (default: the
// file beside the program), else www.example.com.
QString publicHost(const QString &settingsFile = {});

// The name of the current network from the text of `system_profiler SPAirPortDataType`: for every
// line holding "Current Network Information:", the line after it without its leading blanks and
// one trailing colon; several such names run together. Then, when the name holds "Infrastructure",
// every "Network Type: Infrastructure" is taken out of it.
QString currentNetworkFromAirPortReport(const QString &report);

// The interface addresses by "<interface>/ipv4" and "<interface>/ipv6": the entries of interfaces
// that are up, the later of two with the same key winning; an address that cannot be written as
// text is skipped. Nothing when no entry is left.
std::optional<QVariantMap> ipAddresses(const QList<platform::InterfaceAddress> &interfaces);
// The address the test reports: the first of "en0/ipv4", "en0/ipv6", "pdp_ip0/ipv4",
// "pdp_ip0/ipv6" (IPv6 first: each pair the other way round), else "0.0.0.0".
QString ipAddress(const std::optional<QVariantMap> &addresses, bool preferIPv4);

// The facts of the interface that go up as measured extras.
struct Measured
{
    QString ssid;
    QString ipAddress;
    std::optional<QString> hardwareAddress;
    double transmitRate = 0;
    quint32 transmitPower = 0;
    int rssi = 0;
};
// The extras body: EXAM_TOKEN, IMEI and the six extras 47 (SSID), 15 (IP address), 70 (hardware
// address or "unknown"), 71 (transmit rate), 72 (transmit power), 45 (RSSI), in this order.
QVariantMap extrasBody(const Measured &measured, const QString &serialNumber, const QString &examToken);

// How a refresh ends.
enum class Verdict {
    notAssociated, // no Wi-Fi network joined (no network name, or no RSSI in -100..-1)
    weakSignal,    // RSSI below -100
    checkHost,     // go on to the reachability of the public host
};
// The Wi-Fi must be joined itself: a host reached over another network does not pass. The
// association is the interface's signal; the name may come from the interface or, where the
// system withholds it from the interface (recent macOS without location permission), from the
// system report.
Verdict verdictForSignal(const QString &networkName, int rssi);

// Whether the flags say the host is reachable: from macOS 10.11 reachable with no connection
// required (flags & 6 == 2); before it, no connection required. A reference or flags that could
// not be had are not reachable.
bool hostReachable(const platform::ReachabilityAnswer &answer, bool osAtLeast1011);

// The location step of each appearance: only from macOS 14 (the first part of the version text,
// which needs a ".").
bool locationStepApplies(const QString &osVersion);
enum class AfterRequest { requestAgain, openSettings, nothing };
// What the authorisation status read after the when-in-use request leads to.
AfterRequest afterAuthorizationRequest(int status);

} // namespace WifiRules
