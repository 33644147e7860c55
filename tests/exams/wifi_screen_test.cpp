// The Wi-Fi test: its rules as tables (the system report's network name, the address chosen, the
// signal, the reachability flags, the location step), and the screen on simulated Macs with the
// local exam service: a refresh on its worker thread lists the networks, uploads the six measured
// extras and decides only while the test runs.
#include "exams/plain_map_view.h"
#include "exams/ports/network_view_controller.h"
#include "exams/ports/wifi_rules.h"
#include "platform/sim_control.h"
#include "platform/sim_sensors_control.h"
#include "support/exam_service_fixture.h"
#include "support/held_tool.h"
#include "support/log_records_capture.h"
#include "support/machine_screen_test_base.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>

namespace {

namespace sim = platform::sim;
using WifiRules::Verdict;

// The network name is the line under a "Current Network Information" heading with its last colon
// cut off, names from several headings joined with nothing between, and every literal "Network
// Type: Infrastructure" removed. For example, "Network Type: InfrastructureCafe Network Type:
// Infrastructure:" loses both phrases to "Cafe :" and then its colon, leaving "Cafe ".
TEST(WifiRules, CurrentNetworkFromTheSystemReport)
{
    // A shared report header, down to en0's connected status; each case appends its own lines at
    // the report's indentation.
    const QString head = "Wi-Fi:\n\n      Interfaces:\n        en0:\n          Status: Connected\n";
    struct Case
    {
        const char *name;
        QString report;
        QString expected;
    };
    const Case cases[] = {
        {"connected", head + "          Current Network Information:\n            Werkstatt:\n              PHY Mode: 802.11ac\n", "Werkstatt"},
        {"not connected", head + "          Other Local Wi-Fi Networks:\n            Nachbar:\n", ""},
        {"one trailing colon only", head + "          Current Network Information:\n            Odd::\n", "Odd:"},
        {"heading on the last line", head + "          Current Network Information:", ""},
        {"two interfaces run together",
         head + "          Current Network Information:\n            Eins:\n" + "          Current Network Information:\n            Zwei:\n",
         "EinsZwei"},
        {"every Network Type: Infrastructure goes",
         head + "          Current Network Information:\n            Network Type: InfrastructureCafe Network Type: Infrastructure:\n",
         "Cafe "},
        {"Infrastructure in another form stays",
         head + "          Current Network Information:\n            Infrastructure-Net:\n", "Infrastructure-Net"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WifiRules::currentNetworkFromAirPortReport(c.report), c.expected) << c.name;
    // An empty report gives an empty but non-null name, the same value as a report that names no
    // current network.
    EXPECT_FALSE(WifiRules::currentNetworkFromAirPortReport("").isNull()) << "no network is an empty name";
}

TEST(WifiRules, AddressChosenForTheExtras)
{
    // a builds a simulated interface address, up unless the third argument says otherwise.
    const auto a = [](const char *name, const char *address, bool up = true) { return sim::interfaceAddress(name, address, up); };
    struct Case
    {
        const char *name;
        QList<platform::InterfaceAddress> list;
        bool preferIPv4;
        QString expected;
    };
    const Case cases[] = {
        {"IPv4 first", {a("en0", "fe80::1"), a("en0", "192.168.1.5")}, true, "192.168.1.5"},
        {"IPv6 first", {a("en0", "fe80::1"), a("en0", "192.168.1.5")}, false, "fe80::1"},
        {"two IPv6, no IPv4: the last listed", {a("en0", "fe80::1"), a("en0", "2001:db8::7")}, true, "2001:db8::7"},
        {"a down interface does not count", {a("en0", "192.168.1.5", false), a("en0", "fe80::2")}, true, "fe80::2"},
        {"only another interface", {a("en1", "10.0.0.2"), a("lo0", "127.0.0.1")}, true, "0.0.0.0"},
        {"the cellular interface after en0", {a("pdp_ip0", "100.64.0.9"), a("en1", "10.0.0.2")}, true, "100.64.0.9"},
        {"nothing at all", {}, true, "0.0.0.0"},
        {"an address that is no address", {platform::InterfaceAddress{"en0", true, AF_INET, QByteArray(3, '\1')}}, true, "0.0.0.0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WifiRules::ipAddress(WifiRules::ipAddresses(c.list), c.preferIPv4), c.expected) << c.name;
    EXPECT_FALSE(WifiRules::ipAddresses({}).has_value());
}

TEST(WifiRules, SignalAndReachability)
{
    // The name comes from the interface or the system report alike; the signal is the association.
    struct Signal
    {
        const char *name;
        int rssi;
        Verdict verdict;
    };
    // An empty name or an RSSI of 0 means no association. An RSSI below -100 is weak, so -101 is
    // weak while -100 still goes on to the host check.
    for (const Signal &c : {Signal{"Werkstatt", -54, Verdict::checkHost}, Signal{"Werkstatt", -100, Verdict::checkHost},
                            Signal{"Werkstatt", -1, Verdict::checkHost}, Signal{"Werkstatt", -101, Verdict::weakSignal},
                            Signal{"Werkstatt", 0, Verdict::notAssociated}, Signal{"", 0, Verdict::notAssociated},
                            Signal{"", -60, Verdict::notAssociated}})
        EXPECT_EQ(WifiRules::verdictForSignal(c.name, c.rssi), c.verdict) << c.name << " " << c.rssi;

    struct Reach
    {
        platform::ReachabilityAnswer answer;
        bool from1011;
        bool reachable;
    };
    // No reference or unread flags are never reachable. With from1011 set, flags 2 and 3 pass and
    // 0 and 6 do not; without it, 0 passes and 6 still fails.
    for (const Reach &c : {Reach{{true, true, 2}, true, true}, Reach{{true, true, 3}, true, true},
                           Reach{{true, true, 6}, true, false}, Reach{{true, true, 0}, true, false},
                           Reach{{true, false, 2}, true, false}, Reach{{false, false, 0}, true, false},
                           Reach{{true, true, 0}, false, true}, Reach{{true, true, 6}, false, false}})
        EXPECT_EQ(WifiRules::hostReachable(c.answer, c.from1011), c.reachable)
            << c.answer.referenceMade << c.answer.flagsRead << " flags " << c.answer.flags << " 10.11: " << c.from1011;
}

TEST(WifiRules, LocationStepByOsVersion)
{
    // Only "14.0", "14.4.1" and "15.1" apply; "15" without a minor part, the empty string,
    // "13.4.1" and "10.15.7" do not.
    for (const auto &[version, applies] : {std::pair{"13.4.1", false}, std::pair{"14.0", true},
                                           std::pair{"14.4.1", true}, std::pair{"15.1", true},
                                           std::pair{"15", false}, std::pair{"", false}, std::pair{"10.15.7", false}})
        EXPECT_EQ(WifiRules::locationStepApplies(version), applies) << version;
    using A = WifiRules::AfterRequest;
    // Status 0 asks again, 1 and 2 send the user to settings, and 3 and 4 need nothing more.
    EXPECT_EQ(WifiRules::afterAuthorizationRequest(0), A::requestAgain);
    EXPECT_EQ(WifiRules::afterAuthorizationRequest(1), A::openSettings);
    EXPECT_EQ(WifiRules::afterAuthorizationRequest(2), A::openSettings);
    EXPECT_EQ(WifiRules::afterAuthorizationRequest(3), A::nothing);
    EXPECT_EQ(WifiRules::afterAuthorizationRequest(4), A::nothing);
}

TEST(WifiRules, PublicHostIsASetting)
{
    // The temporary directory holds no ini file yet, so the built-in default host is expected
    // first.
    QTemporaryDir dir;
    const QString ini = dir.filePath("tessiv.ini");
    EXPECT_EQ(WifiRules::publicHost(ini), "www.example.com");
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[wifi]\ntest_host=connect.example.net\n");
    file.close();
    // The ini's [wifi] test_host overrides the default.
    EXPECT_EQ(WifiRules::publicHost(ini), "connect.example.net");
    qputenv("TESSIV_WIFI_TEST_HOST", "env.example.org");
    // The environment variable outranks the ini file.
    EXPECT_EQ(WifiRules::publicHost(ini), "env.example.org");
    // Unset here so that later tests read the ini or the default again.
    qunsetenv("TESSIV_WIFI_TEST_HOST");
}

class WifiScreen : public MachineScreenTestBase
{
protected:
    // Each test starts on the touch-bar MacBook Pro with macOS 13.4.1, before the location step
    // applies. Wi-Fi is at key index 2, between separators, with USB at index 4.
    void SetUp() override
    {
        MachineScreenTestBase::SetUp();
        useMachine("mbp15-intel-touchbar");
        // Records from setup are discarded so that later log checks see only what the test caused.
        drainLoggedRecords();
        deviceInfo.setProperty("sysSerialNumber", "C02XG0FDH7JY");
        deviceInfo.setProperty("sysOSVersion", "13.4.1");
        delegate.setExamToken("token-1");
        delegate.setAllKeys({"Bluetooth", "separator", "WiFi", "separator", "USB"});
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        // The screen reads the test host setting when it is built, so tests that change the
        // setting build a new screen.
        screen = std::make_unique<NetworkViewController>();
    }
    void TearDown() override
    {
        dropScreen(screen);
        MachineScreenTestBase::TearDown();
    }
    void show() { appear(*screen); }
    // Start, and let the refresh end and hand its changes over.
    void startAndFinish()
    {
        screen->startButtonPressed();
        // Without waiting here, assertions would run before the worker-thread refresh has
        // delivered its list and verdict.
        screen->finishRefreshes();
    }
    QStringList tableRows() const
    {
        QStringList rows;
        for (int row = 0; row < screen->wifiTable()->rowCount(); ++row) {
            const QTableWidgetItem *item = screen->wifiTable()->item(row, 0);
            // The first column's text, plus " (pass)" when the row's UserRole data is "pass",
            // which marks the row the test counts as the joined network.
            rows.append(item->text() + (item->data(Qt::UserRole).toString() == "pass" ? " (pass)" : ""));
        }
        return rows;
    }
    // Copies the default interface, changes its RSSI and hands it back to the simulation; it only
    // affects refreshes started afterwards.
    static void setRssi(int rssi)
    {
        auto wifi = platform::wifi().defaultInterface();
        wifi->rssi = rssi;
        sim::setWifi(wifi);
    }

    ExamServiceFixture service;
    std::unique_ptr<NetworkViewController> screen;
};

TEST_F(WifiScreen, NotebookListsNetworksUploadsTheExtrasAndPasses)
{
    show();
    // The network name label stays hidden until a refresh has run.
    EXPECT_FALSE(screen->ssidLabel()->isVisible());
    startAndFinish();
    EXPECT_EQ(tableRows(), (QStringList{"Werkstatt (pass)", "Nachbar-5G", "Gäste WLAN"})) << "a nameless network has no row";
    EXPECT_EQ(screen->ssidLabel()->text(), "Werkstatt");
    // Start records -1, and the refresh that finishes while the test runs records the verdict 1.
    EXPECT_EQ(marks, (QStringList{"WiFi:-1", "WiFi:1"}));
    EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusPassed);
    EXPECT_FALSE(screen->spinningIndicator()->isVisibleTo(screen.get()));
    // With no host setting, the default host is the only reachability query.
    EXPECT_EQ(sim::reachabilityQueries(), QStringList{"www.example.com"});

    // The upload runs asynchronously, so the test waits for the request before it reads the body.
    ASSERT_TRUE(service.waitForRequests("api/app/exam/update", 1));
    const auto body = service.service().requestsTo("api/app/exam/update").at(0).body;
    EXPECT_EQ(body["EXAM_TOKEN"], "token-1");
    EXPECT_EQ(body["IMEI"], "C02XG0FDH7JY");
    // The six extras arrive in this fixed order: the name, the address, the hardware address, two
    // measured values and last the RSSI.
    const nlohmann::json expected = nlohmann::json::array({
        {{"EXTRA_ID", "47"}, {"RESULT", "Werkstatt"}},
        {{"EXTRA_ID", "15"}, {"RESULT", "192.168.178.23"}},
        {{"EXTRA_ID", "70"}, {"RESULT", "8c:85:90:1a:2b:3c"}},
        {{"EXTRA_ID", "71"}, {"RESULT", "866"}},
        {{"EXTRA_ID", "72"}, {"RESULT", "1496"}},
        {{"EXTRA_ID", "45"}, {"RESULT", "-54"}},
    });
    EXPECT_EQ(body["EXAM_EXTRAS"], expected);

    const QList<LoggedRecord> logs = drainLoggedRecords();
    for (const char *line : {"getWiFiStatus", "interfaceName: en0", "wifi.ssid: Werkstatt", "powerOn: 1",
                             "connectedSSID: Werkstatt", "SCNetworkReachabilityGetFlags result: 1 with flag: 2", "WiFi Done"})
        EXPECT_TRUE(hasLoggedRecord(logs, line, 1)) << line;
}

TEST_F(WifiScreen, DesktopPassesAndReportsItsEthernetAddress)
{
    // Switched before show(), so the first refresh reads the iMac's simulated state.
    useMachine("imac-intel");
    show();
    startAndFinish();
    EXPECT_EQ(marks, (QStringList{"WiFi:-1", "WiFi:1"}));
    EXPECT_EQ(tableRows().first(), "Studio-5G (pass)");
    ASSERT_TRUE(service.waitForRequests("api/app/exam/update", 1));
    const auto body = service.service().requestsTo("api/app/exam/update").at(0).body;
    // Index 1 is the address extra and index 2 the hardware-address extra, both taken from en0.
    EXPECT_EQ(body["EXAM_EXTRAS"][1]["RESULT"], "10.20.0.17") << "en0 is the iMac's Ethernet";
    EXPECT_EQ(body["EXAM_EXTRAS"][2]["RESULT"], "38:f9:d3:01:02:04");
}

TEST_F(WifiScreen, OutcomesOfOneRefresh)
{
    struct Case
    {
        const char *name;
        std::function<void()> machine;
        int mark;
        QString hint;  // starts with
        bool sheet;
        QString logLine;
    };
    // A weak signal and an unreachable host both fail with 0, but only host failures attach a
    // sheet. An SSID with RSSI 0 counts as not joined.
    const Case cases[] = {
        {"RSSI -100 passes", [] { setRssi(-100); }, 1, "Connect this Mac", false, ""},
        {"RSSI -101 is a weak signal", [] { setRssi(-101); }, 0, "The Wi-Fi signal is too weak.\nConnect", false,
         "wifi.rssiValue: -101 < -100"},
        {"the host cannot be reached", [] { sim::setReachabilityFlags(6); }, 0, "Connect this Mac", true,
         "Connected to WiFi, but www.example.com is not reacheable"},
        {"no reachability reference", [] { sim::injectFailure("reachability.create"); }, 0, "Connect this Mac", true,
         "Connected to WiFi, but www.example.com is not reacheable"},
        {"the flags cannot be read", [] { sim::setReachabilityFlags(std::nullopt); }, 0, "Connect this Mac", true, ""},
        {"an SSID without a signal is no association", [] { setRssi(0); }, 0, "This Mac has not joined a Wi-Fi network.", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case resets the machine and the injected failures so that nothing from the previous
        // case carries over.
        useMachine("mbp15-intel-touchbar");
        sim::clearFailures();
        c.machine();
        // Marks and check keys are reset so that each case sees exactly one start mark and one
        // verdict.
        marks.clear();
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        show();
        startAndFinish();
        EXPECT_EQ(marks, (QStringList{"WiFi:-1", "WiFi:" + QString::number(c.mark)}));
        // The hint is matched by its start only; the text after it may vary.
        EXPECT_TRUE(screen->hintLabel()->text().startsWith(c.hint)) << screen->hintLabel()->text().toStdString();
        EXPECT_EQ(screen->attachedSheet() != nullptr, c.sheet);
        if (!c.logLine.isEmpty()) {
            EXPECT_TRUE(hasLoggedRecord(drainLoggedRecords(), c.logLine, 2));
        }
        // Leaving the page closes any sheet and ends the test, so the next case's show() starts
        // clean.
        screen->viewWillDisappear();
        EXPECT_EQ(screen->attachedSheet(), nullptr) << "leaving the page ends the sheet";
    }
}

// The public host the test asks for decides: the machine's name service resolves the names its
// profile lists (the default host among them) and no other, so a name that does not resolve
// fails the test however good the Wi-Fi is.
TEST_F(WifiScreen, OnlyATestHostThatResolvesPasses)
{
    struct Case
    {
        const char *host; // empty: the setting is unset
        int mark;
    };
    const Case cases[] = {
        {"", 1}, {"www.apple.com", 1}, {"WWW.Example.COM.", 1}, {"no-such-host.invalid", 0}, {"www.example.org", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        useMachine("mbp15-intel-touchbar");
        // An empty host means the variable is unset, so the default host is used.
        if (*c.host)
            qputenv("TESSIV_WIFI_TEST_HOST", c.host);
        else
            qunsetenv("TESSIV_WIFI_TEST_HOST");
        dropScreen(screen);
        // Rebuilt for each case because the host is read in the constructor, not at Start.
        screen = std::make_unique<NetworkViewController>(); // reads the setting
        marks.clear();
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        drainLoggedRecords();
        show();
        // Clicking the real button checks its wiring to the start action as well.
        screen->startButton()->click();
        screen->finishRefreshes();
        const QString asked = *c.host ? QString::fromLatin1(c.host) : QStringLiteral("www.example.com");
        EXPECT_EQ(sim::reachabilityQueries().value(0), asked);
        EXPECT_EQ(marks, (QStringList{"WiFi:-1", "WiFi:" + QString::number(c.mark)}));
        // A sheet appears exactly when the host fails.
        EXPECT_EQ(screen->attachedSheet() != nullptr, c.mark == 0);
        if (c.mark == 0) {
            EXPECT_TRUE(hasLoggedRecord(drainLoggedRecords(), "Connected to WiFi, but " + asked + " is not reacheable", 2));
        }
        screen->viewWillDisappear();
    }
    // Cleared so that other tests see the default host.
    qunsetenv("TESSIV_WIFI_TEST_HOST");
}

TEST_F(WifiScreen, EthernetAloneDoesNotPass)
{
    // The M2 Air has joined no Wi-Fi network but reaches the host over another link: the system
    // report gives no current network, which is one empty row, and the exam fails.
    useMachine("mba-m2");
    // Flags 2 make the host look reachable, so only the missing association can fail the test.
    sim::setReachabilityFlags(2);
    show();
    startAndFinish();
    // The report's empty name still adds a row, marked as passing, after the scanned networks.
    EXPECT_EQ(tableRows(), (QStringList{"Nachbar-5G", "Gäste WLAN", " (pass)"}));
    EXPECT_EQ(marks, (QStringList{"WiFi:-1", "WiFi:0"}));
    // The host is never queried because the signal verdict already says not associated.
    EXPECT_TRUE(sim::reachabilityQueries().isEmpty()) << "no association: the host is not asked";
    ASSERT_TRUE(service.waitForRequests("api/app/exam/update", 1));
    const auto body = service.service().requestsTo("api/app/exam/update").at(0).body;
    // Even a failing run uploads its extras, with an empty name and an RSSI of "0".
    EXPECT_EQ(body["EXAM_EXTRAS"][0]["RESULT"], "");
    EXPECT_EQ(body["EXAM_EXTRAS"][5]["RESULT"], "0");
}

TEST_F(WifiScreen, ARefreshThatEndsAfterStopOrOutsideATestRecordsNothing)
{
    show();
    screen->startButtonPressed();
    // The second press stops the test before the worker delivers anything.
    screen->startButtonPressed(); // stopped before the refresh handed anything over
    screen->finishRefreshes();
    EXPECT_EQ(marks, QStringList{"WiFi:-1"});
    // The list changes still apply after a stop; only the verdict is dropped.
    EXPECT_EQ(tableRows().size(), 3) << "the list still shows what the refresh found";
    // The button returns to the Start look, not a verdict look.
    EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusStart);

    // A manual refresh outside a test lists networks and logs, but records no mark.
    screen->refreshButton()->click();
    screen->finishRefreshes();
    EXPECT_EQ(marks, QStringList{"WiFi:-1"});
    EXPECT_TRUE(hasLoggedRecord(drainLoggedRecords(), "WiFi refresh ended while not testing", 1));

    // Two refreshes close together: only the newer one's changes count.
    screen->startButtonPressed();
    screen->refreshButton()->click();
    screen->finishRefreshes();
    // The new start adds a second -1; the superseded refresh is dropped, so exactly one verdict
    // follows.
    EXPECT_EQ(marks, (QStringList{"WiFi:-1", "WiFi:-1", "WiFi:1"}));
}

TEST_F(WifiScreen, TimeOutFailsAndAnUnreachableHostUnderAutoRunMovesOn)
{
    show();
    screen->startButtonPressed(); // the refresh is never handed over
    // Sixteen ticks with no delivery let the count run out, which records 0.
    ticks(16);
    EXPECT_EQ(marks, (QStringList{"WiFi:-1", "WiFi:0"}));
    screen->finishRefreshes();
    // The refresh that ends after the time-out is ignored.
    EXPECT_EQ(marks.size(), 2) << "the late refresh records nothing";
    screen->viewWillDisappear();

    marks.clear();
    // Here flags 0 leave the host unreachable, so the auto-run case fails with a sheet.
    sim::setReachabilityFlags(0);
    AutoRunControl::AutoRun()->setRunning(true);
    show(); // starts at once
    screen->finishRefreshes();
    EXPECT_EQ(marks, (QStringList{"WiFi:-1", "WiFi:0"}));
    EXPECT_NE(screen->attachedSheet(), nullptr);
    // Auto-run moves on through the event loop, so pending events must run first.
    QCoreApplication::processEvents();
    // Row 4 is "USB", the next exam after the separator that follows Wi-Fi.
    EXPECT_EQ(delegate.SelectedRow().value_or(-1), 4);
}

TEST_F(WifiScreen, NameFromTheSystemReportWhenTheInterfaceWithholdsIt)
{
    // Recent macOS withholds the SSID from a program without location permission; the interface
    // still has its signal and the system report names the network: listed last (a name twice is
    // two rows), uploaded, and the joined Mac passes. Without a signal it has joined nothing.
    struct Case
    {
        const char *name;
        int rssi;
        int mark;
    };
    // The same network is joined with RSSI -54; with RSSI 0 the name is still found but counts as
    // no association.
    for (const Case &c : {Case{"joined", -54, 1}, Case{"no signal", 0, 0}}) {
        SCOPED_TRACE(c.name);
        useMachine("mbp15-intel-touchbar");
        auto wifi = platform::wifi().defaultInterface();
        // With no SSID on the interface, the name must come from the system report.
        wifi->ssid.reset();
        wifi->rssi = c.rssi;
        sim::setWifi(wifi);
        marks.clear();
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        show();
        startAndFinish();
        EXPECT_EQ(tableRows(), (QStringList{"Werkstatt (pass)", "Nachbar-5G", "Gäste WLAN", "Werkstatt (pass)"}))
            << "the scan still finds the network; the report's name comes last";
        EXPECT_EQ(screen->connectedSSID(), "Werkstatt");
        EXPECT_EQ(marks, (QStringList{"WiFi:-1", "WiFi:" + QString::number(c.mark)}));
        screen->viewWillDisappear();
    }
    // Two uploads, one per case; the first carries the name taken from the report.
    ASSERT_TRUE(service.waitForRequests("api/app/exam/update", 2));
    EXPECT_EQ(service.service().requestsTo("api/app/exam/update").at(0).body["EXAM_EXTRAS"][0]["RESULT"], "Werkstatt");
}

TEST_F(WifiScreen, LocationStepAndMap)
{
    const QString settings = platform::kLocationPrivacySettingsURL;
    struct Case
    {
        const char *name;
        const char *os;
        bool servicesOn;
        int status;
        int requests;
        bool settingsOpened;
    };
    // Services off opens settings without asking. A status that is not determined is asked twice,
    // matching afterAuthorizationRequest(0) returning requestAgain. Denied and restricted ask once
    // and then open settings.
    const Case cases[] = {
        {"before macOS 14 nothing is asked", "13.4.1", false, platform::locationNotDetermined, 0, false},
        {"services off", "14.4.1", false, platform::locationNotDetermined, 0, true},
        {"not determined: asked twice", "14.4.1", true, platform::locationNotDetermined, 2, false},
        {"denied", "15.1", true, platform::locationDenied, 1, true},
        {"restricted", "14.0", true, platform::locationRestricted, 1, true},
        {"authorised", "14.0", true, platform::locationAuthorizedWhenInUse, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useMachine("mbp15-intel-touchbar");
        deviceInfo.setProperty("sysOSVersion", c.os);
        // Set before show(), because the location step runs when the page appears.
        sim::setLocationServicesEnabled(c.servicesOn);
        sim::setLocationAuthorization(c.status);
        show();
        EXPECT_EQ(sim::whenInUseAuthorizationRequests(), c.requests);
        EXPECT_EQ(sim::openedUrls(), c.settingsOpened ? QStringList{settings} : QStringList{});
        screen->viewWillDisappear();
    }
    // The map starts showing again on a machine that allows it: the position comes.
    useMachine("mbp15-intel-touchbar");
    // Switched off first so that the assertion below proves show() turns it back on.
    screen->mapView()->setShowsUserLocation(false);
    show();
    EXPECT_TRUE(screen->mapView()->showsUserLocation());
    // The position is delivered through the event loop.
    QCoreApplication::processEvents();
    ASSERT_TRUE(screen->mapView()->userLocation().has_value());
    EXPECT_DOUBLE_EQ(screen->mapView()->userLocation()->latitude, 52.520008);
    EXPECT_DOUBLE_EQ(screen->mapView()->userLocation()->longitude, 13.404954);
}

TEST_F(WifiScreen, ARefreshStillReadingTheReportHoldsUpNoOneAtTheEnd)
{
    // A system report that hangs (until the test lets it go) while the refresh's owner goes, as
    // when the program quits: the owner does not wait, and nothing more is delivered. Nothing tells
    // an owner that waits a while for the report from one that does not wait, so its end is timed:
    // leaving the worker behind takes microseconds, an owner waiting for the report takes seconds.
    const HeldTool report("system_profiler");
    ASSERT_TRUE(report.isReady());
    auto wifi = platform::wifi().defaultInterface();
    wifi->ssid.reset(); // the name is read from the system report
    sim::setWifi(wifi);

    int changes = 0;
    // The callback counts each change handed over; the refresh is owned directly, without a
    // screen.
    auto refresh = std::make_unique<WifiRefresh>([&changes](const WifiRefresh::Change &) { ++changes; });
    refresh->start("www.example.com");
    ASSERT_TRUE(report.waitUntilStarted());
    // Far above what scheduling adds on a busy machine, below an owner that waits seconds.
    constexpr qint64 kOwnersEndBoundMs = 2500;
    QElapsedTimer ending;
    ending.start();
    // Destroying the owner while the report is still held must not block on the worker.
    refresh.reset();
    EXPECT_LT(ending.elapsed(), kOwnersEndBoundMs) << "the owner waited for the report";
    // The tool is still held, so the owner ended without waiting for the report.
    EXPECT_TRUE(report.stillHeld()) << "the owner waited for the report to its end";
    // Changes delivered before the owner went are allowed; only later ones would break the
    // expectation.
    const int delivered = changes;

    drainLoggedRecords();
    report.release();
    // Polls until the worker logs the name step, or gives up after kPatientWaitMs.
    ASSERT_TRUE(QTest::qWaitFor([] { return hasLoggedRecord(drainLoggedRecords(), "connectedSSID: ", 1); }, kPatientWaitMs))
        << "the refresh goes on to its end";
    // Runs any queued delivery, so that an absent callback really means none was sent.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, delivered) << "a change reached a refresh that is gone";
}

TEST_F(WifiScreen, ASystemReportThatDoesNotComeIsNotAvailableNeverFailed)
{
    // The interface names no network, and the system report that would is not given: the exam is
    // not available, with the tool named. Without an interface the report is not asked for.
    struct Case
    {
        const char *name;
        bool interface;
        const char *failure;
        QStringList marks;
    };
    // A failing or silent tool makes the exam not available (-2). With no interface the report is
    // never run, and the test keeps counting.
    const Case cases[] = {
        {"the tool fails", true, "system_profiler SPAirPortDataType", {"WiFi:-1", "WiFi:-2"}},
        {"the tool prints nothing", true, "empty:system_profiler", {"WiFi:-1", "WiFi:-2"}},
        {"no Wi-Fi interface: the count decides", false, "", {"WiFi:-1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useMachine("mbp15-intel-touchbar");
        auto wifi = platform::wifi().defaultInterface();
        wifi->ssid.reset();
        sim::setWifi(c.interface ? wifi : std::nullopt);
        // The simulated tool fails or prints nothing according to this variable.
        qputenv("TESSIV_TOOL_FAIL", c.failure);
        marks.clear();
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        show();
        startAndFinish();
        // Unset at once so that later cases and tests run the tool normally.
        qunsetenv("TESSIV_TOOL_FAIL");
        EXPECT_EQ(marks, c.marks);
        // The screen stays in testing only when no verdict followed the start mark.
        EXPECT_EQ(screen->isTesting(), c.marks.size() == 1);
        if (c.marks.size() == 2) {
            ASSERT_NE(screen->attachedSheet(), nullptr);
            EXPECT_TRUE(screen->attachedSheet()->text().contains("system_profiler"))
                << screen->attachedSheet()->text().toStdString();
            EXPECT_TRUE(hasLoggedRecord(drainLoggedRecords(), "system_profiler gave no answer: WiFi is not available", 3));
        } else {
            EXPECT_TRUE(screen->connectedSSID().isEmpty()) << "the report was read";
            // With nothing to decide on, only the count's end records 0.
            ticks(16);
            EXPECT_EQ(marks, (QStringList{"WiFi:-1", "WiFi:0"}));
        }
        screen->viewWillDisappear();
    }
}

TEST_F(WifiScreen, ASystemReportStillOutWhenTheCountEndsIsNotAvailable)
{
    // A system report that takes longer than the count (held until the test lets it go): the
    // time-out does not blame the Wi-Fi.
    const HeldTool report("system_profiler");
    ASSERT_TRUE(report.isReady());
    auto wifi = platform::wifi().defaultInterface();
    wifi->ssid.reset();
    sim::setWifi(wifi);
    show();

    screen->startButtonPressed();
    ASSERT_TRUE(report.waitUntilStarted());
    // The time-out must see that a report is still out, which is why it records -2 rather than 0.
    QCoreApplication::processEvents(); // the refresh said it reads the report
    ticks(16);
    EXPECT_EQ(marks, (QStringList{"WiFi:-1", "WiFi:-2"}));
    ASSERT_NE(screen->attachedSheet(), nullptr);
    EXPECT_TRUE(screen->attachedSheet()->text().contains("system_profiler"));

    report.release();
    screen->finishRefreshes();
    // Once the verdict is recorded, the released report changes nothing.
    EXPECT_EQ(marks.size(), 2) << "the late report records nothing";
}

} // namespace
