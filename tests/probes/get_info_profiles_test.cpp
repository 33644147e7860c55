// The device-information object on every simulated machine: the facts each profile describes,
// the background readers, the marketing name's precedence and failing sources.
#include "app/custom_util.h"
#include "app/mac_utility.h"
#include "probes/get_info.h"
#include "service/quenvo_log_sender.h"

#include "platform/sim_control.h"

#include "support/log_records_capture.h"
#include "support/product_name_server.h"

#include <QSignalSpy>

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

// Machine profiles are JSON files in the source tree's resources; useMachine appends the profile
// name and ".json" to this directory.
QString machinesDir() { return QStringLiteral(TESSIV_SOURCE_DIR "/resources/machines/"); }

// Puts the tool stand-ins first on PATH for the life of the object (with extra environment).
class ToolEnvironment
{
public:
    using Variables = QList<std::pair<const char *, QByteArray>>;
    explicit ToolEnvironment(Variables extra = Variables())
        : m_extra(std::move(extra))
    {
        // Kept so the destructor can put back PATH exactly as it was.
        m_path = qgetenv("PATH");
        qputenv("PATH", QByteArray(TESSIV_BINARY_DIR "/tools/macos-tools:") + m_path);
        for (const auto &[name, value] : m_extra)
            qputenv(name, value);
    }
    // Restores the saved PATH and unsets each extra variable, rather than restoring a value it may
    // have had before.
    ~ToolEnvironment()
    {
        qputenv("PATH", m_path);
        for (const auto &entry : m_extra)
            qunsetenv(entry.first);
    }

private:
    QByteArray m_path;
    // Only the name pointers are stored, so the names must outlive the object; the tests pass
    // string literals.
    QList<std::pair<const char *, QByteArray>> m_extra;
};

// SetUp clears the log sender so the records a test drains are its own; TearDown resets the
// simulator and loads the Intel Touch Bar profile, so the next test starts from a known machine.
class GetInfoTest : public ::testing::Test
{
protected:
    void SetUp() override { QuenvoLogSender::sharedInstance().resetForTesting(); }
    void TearDown() override
    {
        platform::sim::reset();
        platform::sim::useProfile(machinesDir() + "mbp15-intel-touchbar.json");
    }

    // An ASSERT in a void helper returns only from the helper: a profile that fails to load is
    // reported, but the calling test goes on.
    static void useMachine(const char *profile)
    {
        QString error;
        ASSERT_TRUE(platform::sim::useProfile(machinesDir() + profile + ".json", &error)) << error.toStdString();
    }

    // Waits (event loop, bounded) until both background readers have delivered.
    static void waitForReaders(getInfo &info)
    {
        // Both spies are attached before the done flags are read; a reader that has already
        // finished is skipped, since its signal will not come again and waiting would run into the
        // 10-second limit.
        QSignalSpy lookUp(&info, &getInfo::productNameLookUpFinished);
        QSignalSpy displays(&info, &getInfo::displayListFinished);
        if (!info.productNameLookUpDone()) {
            ASSERT_TRUE(lookUp.wait(10000));
        }
        if (!info.displayListDone()) {
            ASSERT_TRUE(displays.wait(10000));
        }
    }
};

// One row per profile; marketName is both the reply the test server gives and the name expected
// back, and year 0 with an empty week and location marks a serial that carries no date.
struct ProfileCase
{
    const char *profile;
    const char *marketName; // what the product-name service answers
    const char *modelID;
    const char *serial;
    const char *processor;
    int memoryMB;
    const char *gpu;
    int width, height, ppi;
    int year;
    std::optional<int> week;
    std::optional<QString> location;
    bool macBook, computerHost;
};

// Each profile is loaded, the server is set to answer with its marketing name, and a new getInfo
// must report every fact in its row, including the notebook and desktop tests fed with the
// looked-up name.
TEST_F(GetInfoTest, EachProfileYieldsItsFacts)
{
    // A typed empty optional, so the location field of the rows below takes
    // std::optional<QString>.
    const std::optional<QString> none;
    const ProfileCase cases[] = {
        {"mbp15-intel-touchbar", "MacBook Pro (15-inch, 2018)", "MacBookPro15,1", "C02X1234JG5J",
         "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz", 16384, "Intel UHD Graphics 630", 2880, 1800, 221, 2018, 27,
         QString("China (Quanta Computer)"), true, false},
        {"imac-intel", "iMac (Retina 5K, 27-inch, 2019)", "iMac19,1", "C02ZK0AAJV3Q",
         "Intel(R) Core(TM) i5-8500 CPU @ 3.00GHz", 8192, "Radeon Pro 570X", 5120, 2880, 218, 2019, 42,
         QString("China (Quanta Computer)"), false, false},
        // Serial letter G reads the second half of 2011; the 2021 marketing name moves it on by ten.
        // The panel runs a scaled mode: the facts are those of the mode, 3456 x 2234 pixels.
        {"mbp18-apple-silicon", "MacBook Pro (14-inch, 2021)", "MacBookPro18,3", "FVFGJ2K4Q6L4", "Apple M1 Pro",
         16384, "Apple M1 Pro 16 Cores", 3456, 2234, 291, 2021, 41, QString("China (Foxconn)"), true, false},
        // German tools, SATA disk, outputs in pieces; letter J reads 2012's second half, week 9 + 26.
        {"mbp13-sata", "MacBook Pro (13-inch, Mid 2012)", "MacBookPro9,2", "C02J9LQ8DTY3",
         "Intel(R) Core(TM) i5-3210M CPU @ 2.50GHz", 8192, "Intel HD Graphics 4000", 1280, 800, 114, 2012, 35,
         QString("China (Quanta Computer)"), true, false},
        // Ten-character serials carry no production date.
        {"mba-m2", "MacBook Air (M2, 2022)", "Mac14,2", "L2D7XQ9KJ1", "Apple M2", 8192, "Apple M2 8 Cores", 2940,
         1912, 261, 0, std::nullopt, none, true, false},
        {"macmini-m4", "Mac mini (2024)", "Mac16,10", "H7XQ2LMN4P", "Apple M4", 16384, "Apple M4 10 Cores", 2560,
         1440, 109, 0, std::nullopt, none, false, true},
    };
    // The server and the tool environment stay up for all rows; only the profile, the reply and
    // the getInfo object change on each pass.
    ProductNameServer server;
    ToolEnvironment tools;
    for (const ProfileCase &c : cases) {
        SCOPED_TRACE(c.profile);
        useMachine(c.profile);
        server.setReply(QByteArray("<root><configCode>") + c.marketName + "</configCode></root>");
        // Built after the profile and reply are set, so its background readers see this row's
        // machine and answer.
        getInfo info;
        waitForReaders(info);
        EXPECT_EQ(info.sysModelID(), c.modelID);
        EXPECT_EQ(info.sysSerialNumber(), c.serial);
        EXPECT_EQ(info.sysProcessorName(), c.processor);
        EXPECT_EQ(info.memoryMB(), c.memoryMB);
        EXPECT_EQ(info.graphicCardModelName(), c.gpu);
        EXPECT_EQ(info.ResolutionWidth(), c.width);
        EXPECT_EQ(info.ResolutionHeight(), c.height);
        EXPECT_EQ(info.PPI(), c.ppi);
        EXPECT_EQ(info.ProduceYear(), c.year);
        EXPECT_EQ(info.ProduceWeek(), c.week);
        EXPECT_EQ(info.ProduceLocation(), c.location);
        EXPECT_EQ(info.ModelNameFromWeb(), c.marketName);
        // Reads the same name through Qt's property system, which MacUtility can use when it has
        // no name source of its own.
        EXPECT_EQ(info.property("ModelNameFromWeb").toString(), c.marketName);
        // The name matters for the classification: Mac16,10 is not in the model table, so
        // macmini-m4 is a desktop host only because its looked-up name is "Mac mini (2024)".
        const auto name = [&info] { return std::optional<QString>(info.ModelNameFromWeb()); };
        EXPECT_EQ(MacUtility::isMacBook(c.modelID, name), c.macBook);
        EXPECT_EQ(MacUtility::isComputerHost(c.modelID, name), c.computerHost);
        EXPECT_FALSE(info.graphicCardInfoArray().isEmpty());
        EXPECT_FALSE(info.DisplayInfoArray().isEmpty());
    }
}

// On the Intel notebook, the processor speed comes out as "2.6" for a "2.60GHz" brand string, with
// six cores in one package.
TEST_F(GetInfoTest, IntelNotebookDetails)
{
    ProductNameServer server;
    ToolEnvironment tools;
    useMachine("mbp15-intel-touchbar");
    getInfo info;
    waitForReaders(info);
    EXPECT_EQ(info.sysOSVersion(), "13.4.1 (22F82)");
    EXPECT_EQ(info.sysProcessorSpeed(), "2.6");
    EXPECT_EQ(info.sysProcessorCount(), 6);
    EXPECT_EQ(info.cpuCount(), 1);
    // On an Intel machine none of the Apple chip flags is set, so their sum is 0.
    EXPECT_EQ(info.isM1() + info.isM2() + info.isM3() + info.isM4() + info.isM5(), 0);
    EXPECT_EQ(info.sysPhysicalMemory(), "16");
    // 9437184 bytes is 9 x 1048576, a 9 MB cache.
    EXPECT_EQ(info.L3CacheSize(), 9437184);
    EXPECT_EQ(info.dimmSpeedsColumns().size(), 2);
    EXPECT_EQ(info.dimmSlotNamesColumns().size(), 2);
    EXPECT_FALSE(info.graphicCardModelName().contains(QChar(0)));
    EXPECT_EQ(info.graphicCardInfoArray().size(), 2);
    EXPECT_EQ(info.monitorArray(), QStringList{"2880x1800"});
    // Only the last four characters of the serial "C02X1234JG5J" are sent to the product-name
    // service.
    EXPECT_EQ(server.queries(), QStringList{"JG5J"});
    // The built-in panel matched in the registry: a six-key record and its scale modes.
    ASSERT_EQ(info.DisplayInfoArray().size(), 1);
    const QVariantMap display = info.DisplayInfoArray().first().toMap();
    EXPECT_EQ(display.value("Display Name").toString(), "Color LCD");
    EXPECT_EQ(display.value("Is HDMI").toString(), "NO");
    EXPECT_EQ(display.value("Resolution Width").toDouble(), 2880);
    EXPECT_EQ(display.value("PPI").toDouble(), 221);
    EXPECT_FALSE(info.scaleResolutionsArray().isEmpty());
    EXPECT_FALSE(info.infoDict().isEmpty());
}

// On Apple silicon there is no clock speed, no L3 size (-1) and no DIMM columns, and the graphics
// memory is the unified memory size.
TEST_F(GetInfoTest, AppleSiliconDetails)
{
    ProductNameServer server;
    ToolEnvironment tools;
    useMachine("mbp18-apple-silicon");
    getInfo info;
    waitForReaders(info);
    EXPECT_EQ(info.sysProcessorSpeed(), ""); // Apple silicon has no clock frequency to state
    EXPECT_EQ(info.cpuCount(), 1);
    EXPECT_EQ(info.isM1(), 1);
    EXPECT_EQ(info.isM1() + info.isM2() + info.isM3() + info.isM4() + info.isM5(), 1);
    // -1 marks a cache size the machine does not report, as for the L2 size when the sources fail.
    EXPECT_EQ(info.L3CacheSize(), -1);
    EXPECT_TRUE(info.dimmSpeedsColumns().isEmpty());
    EXPECT_EQ(info.graphicCardInfoArray().first().toMap().value("VRAM").toInt(), 16384);
    // The log states the memory the report gave (none), not the unified memory standing in for it.
    const QList<LoggedRecord> records = drainLoggedRecords();
    EXPECT_TRUE(hasLoggedRecord(records, "GpuVram:0 M1:1 M2:0 M3:0 M4:0 M5:0 CPU:1 MEMORY:16384", 1));
    EXPECT_FALSE(hasLoggedRecord(records, "GpuVram:16384", 1));
    // The built-in panel in a scaled mode, and a Sidecar display beside it.
    ASSERT_EQ(info.DisplayInfoArray().size(), 2);
    const QVariantMap display = info.DisplayInfoArray().first().toMap();
    EXPECT_EQ(display.value("Is HDMI").toString(), "NO");
    EXPECT_EQ(display.value("Display Icon").toUInt(), 1u);
    // The panel's record shows the scaled mode 1728 x 1117 as text, half the 3456 x 2234 pixels
    // that monitorArray lists for it.
    EXPECT_EQ(display.value("Resolution Width").toString(), "1728 x 1117 @ 120.00Hz");
    const QVariantMap sidecar = info.DisplayInfoArray().at(1).toMap();
    EXPECT_EQ(sidecar.value("Display Name").toString(), "Sidecar Display (AirPlay)");
    EXPECT_EQ(sidecar.value("Is HDMI").toString(), "External");
    // Pixel sizes in report order: the built-in panel first, then the Sidecar display.
    EXPECT_EQ(info.monitorArray(), QStringList({"3456x2234", "2360x1640"}));
}

// With the brand string overwritten as "Apple processor", the chip must come from the model
// identifier: MacBookPro18,3 maps to "M1 Pro", so the M1 flag is still set.
TEST_F(GetInfoTest, BrandWithoutAChipTakesTheChipFromTheModel)
{
    // Early macOS 11 on an M1 names its processor only "Apple processor".
    ProductNameServer server;
    ToolEnvironment tools;
    useMachine("mbp18-apple-silicon");
    platform::sim::setSysctl("machdep.cpu.brand_string", "Apple processor");
    getInfo info;
    waitForReaders(info);
    EXPECT_EQ(info.isM1(), 1);
    EXPECT_EQ(info.isM1() + info.isM2() + info.isM3() + info.isM4() + info.isM5(), 1);
    EXPECT_EQ(info.cpuCount(), 1);
    EXPECT_EQ(info.graphicCardInfoArray().first().toMap().value("VRAM").toInt(), 16384);
}

// Each profile is read twice, once with whole tool output and once delivered seven bytes at a time
// with 1 ms pauses; both reads must give the same graphics records, memory and monitors.
TEST_F(GetInfoTest, ChunkedToolOutputParsesAsWholeOutput)
{
    ProductNameServer server;
    for (const char *profile : {"mbp15-intel-touchbar", "macmini-m4"}) {
        SCOPED_TRACE(profile);
        useMachine(profile);
        QVariantList whole, chunked;
        int wholeMemory = 0, chunkedMemory = 0;
        QStringList wholeMonitors, chunkedMonitors;
        {
            // Each block has its own environment and getInfo, so the chunking variables are gone
            // again when the next pass starts.
            ToolEnvironment tools;
            getInfo info;
            waitForReaders(info);
            whole = info.graphicCardInfoArray();
            wholeMemory = info.memoryMB();
            wholeMonitors = info.monitorArray();
        }
        {
            // Small pieces split multi-byte characters and JSON tokens across reads.
            ToolEnvironment tools(ToolEnvironment::Variables{{"TESSIV_TOOL_CHUNK", "7"}, {"TESSIV_TOOL_CHUNK_PAUSE_MS", "1"}});
            getInfo info;
            waitForReaders(info);
            chunked = info.graphicCardInfoArray();
            chunkedMemory = info.memoryMB();
            chunkedMonitors = info.monitorArray();
        }
        EXPECT_FALSE(whole.isEmpty());
        EXPECT_EQ(chunked, whole);
        EXPECT_EQ(chunkedMemory, wholeMemory);
        EXPECT_EQ(chunkedMonitors, wholeMonitors);
    }
}

// The marketing name from sign-in is set before the event loop delivers the look-up, and the later
// 2019 answer does not replace it.
TEST_F(GetInfoTest, SignInMarketNameWinsOverALateLookUp)
{
    ProductNameServer server;
    server.setReply("<root><configCode>MacBook Pro (15-inch, 2019)</configCode></root>");
    ToolEnvironment tools;
    useMachine("mbp15-intel-touchbar");
    getInfo info;
    info.setModelNameFromWeb("MacBook Pro 15\" 2018 Space Gray"); // before the look-up is applied
    waitForReaders(info);
    EXPECT_EQ(info.ModelNameFromWeb(), "MacBook Pro 15\" 2018 Space Gray");
}

// Without a usable answer the name falls back to the family name, and the production year from the
// serial is still 2018.
TEST_F(GetInfoTest, FailedLookUpKeepsTheFamilyName)
{
    ToolEnvironment tools;
    useMachine("mbp15-intel-touchbar");
    {
        UnreachableProductNameService dead;
        getInfo info;
        waitForReaders(info);
        EXPECT_EQ(info.ModelNameFromWeb(), "MacBook Pro");
        EXPECT_EQ(info.ProduceYear(), 2018);
        // The look-up still reports the name it leaves, and a dead service is no error line.
        const QList<LoggedRecord> records = drainLoggedRecords();
        EXPECT_TRUE(hasLoggedRecord(records, "ModelNameFromWeb: MacBook Pro", 1));
        EXPECT_FALSE(hasLoggedRecord(records, "unknown model response", 3));
    }
    {
        // The tool environment from the top of the test is still in place; only the service
        // changes, now answering with a page that is not a product reply.
        ProductNameServer server;
        server.setReply("<html>this is no product reply</html>");
        getInfo info;
        waitForReaders(info);
        EXPECT_EQ(info.ModelNameFromWeb(), "MacBook Pro");
        // The unrecognised reply is logged as an error together with the start of the page.
        EXPECT_TRUE(hasLoggedRecord(drainLoggedRecords(), "unknown model response: <html>", 3));
    }
}

// A profile without Mac facts: no serial means no query, the name falls back to the model
// identifier, and the year stays 0.
TEST_F(GetInfoTest, MachineWithoutMacFactsGetsTheDefaults)
{
    ProductNameServer server;
    ToolEnvironment tools;
    useMachine("not-a-mac");
    getInfo info;
    waitForReaders(info);
    EXPECT_TRUE(server.queries().isEmpty()); // no serial number to ask about
    EXPECT_EQ(info.ProduceYear(), 0);
    EXPECT_EQ(info.ModelNameFromWeb(), info.sysModelID());
    EXPECT_EQ(info.PPI(), 0); // physical size unknown
    EXPECT_FALSE(MacUtility::isMacBook(info.sysModelID(), [] { return std::optional<QString>(); }));
}

// Both failures of the system report are combined with missing sysctl values, a failing panel
// look-up and no serial, and every fact must come out at its stated default.
TEST_F(GetInfoTest, FailingSourcesLeaveTheStatedDefaults)
{
    // A system report that fails and one that hangs past its time limit both give no answer.
    ProductNameServer server;
    // Caps tool time limits at 0.3 seconds so the hanging report is cut off quickly.
    CustomUtil::setTimeLimitCapForTesting(0.3);
    for (const char *failure : {"exit:system_profiler", "hang:system_profiler"}) {
        SCOPED_TRACE(failure);
        ToolEnvironment tools(ToolEnvironment::Variables{{"TESSIV_TOOL_FAIL", failure}});
        // Reset on every pass so the sysctl changes and injected failure of the previous pass do
        // not carry over.
        platform::sim::reset();
        useMachine("mbp15-intel-touchbar");
        for (const char *name : {"hw.model", "machdep.cpu.brand_string", "hw.physicalcpu", "hw.l2cachesize"})
            platform::sim::setSysctl(name, QVariant());
        platform::sim::injectFailure("registry.match:AppleCLCD2");
        // Without a serial there is nothing to send to the service and no production date to read.
        platform::sim::removeRegistryProperty(platform::sim::entryById("pe"), "IOPlatformSerialNumber");

        getInfo info;
        waitForReaders(info);
        EXPECT_EQ(info.sysModelID(), "unknown");
        EXPECT_EQ(info.sysModelName(), "unknown");
        EXPECT_EQ(info.sysProcessorName(), "unknown");
        EXPECT_EQ(info.sysProcessorCount(), -1);
        EXPECT_EQ(info.L2CacheSize(), -1);
        EXPECT_EQ(info.sysSerialNumber(), "");
        EXPECT_EQ(info.ProduceYear(), 0);
        EXPECT_EQ(info.cpuCount(), 0);
        EXPECT_EQ(info.memoryMB(), 0);
        EXPECT_TRUE(info.graphicCardInfoArray().isEmpty());
        EXPECT_TRUE(info.monitorArray().isEmpty());
        EXPECT_TRUE(server.queries().isEmpty());
        // The panel controllers' look-up failed: logged as an error, and the program goes on.
        EXPECT_TRUE(hasLoggedRecord(drainLoggedRecords(), "AppleCLCD2 look-up failed", 3));
        // The display reader still finishes after the failed look-up, so waitForReaders returns
        // instead of timing out.
        EXPECT_TRUE(info.displayListDone());
    }
    // Puts the cap back to 0 so later tests do not run under the 0.3-second limit.
    CustomUtil::setTimeLimitCapForTesting(0);
}

} // namespace
