// The display report, scale-resolution entries and the main display's resolution and density.
#include "probes/graphics_report.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace GraphicsFacts;

namespace {

// Two graphics processors of an Intel notebook with an external display, shaped on real
// "system_profiler -json SPDisplaysDataType" output.
const char *kIntelTwoGpus = R"({"SPDisplaysDataType" : [
  {"_name" : "kHW_IntelUHDGraphics630Item", "spdisplays_vram_shared" : "1536 MB",
   "sppci_model" : "Intel UHD Graphics 630"},
  {"_name" : "kHW_AMDRadeonPro555XItem", "spdisplays_vram" : "4 GB", "sppci_model" : "Radeon Pro 555X",
   "spdisplays_ndrvs" : [
     {"_name" : "Color LCD", "_spdisplays_displayID" : "69733382", "_spdisplays_pixels" : "2880 x 1800",
      "_spdisplays_resolution" : "1440 x 900 @ 60.00Hz"},
     {"_name" : "DELL U2720Q", "_spdisplays_displayID" : "724045", "_spdisplays_pixels" : "3840 x 2160"}]}
]})";

// One Apple M1 graphics processor with eight cores and no memory key, so the caller's unified
// memory size is used.
const char *kAppleM1 = R"({"SPDisplaysDataType" : [
  {"_name" : "Apple M1", "sppci_cores" : "8", "sppci_model" : "Apple M1",
   "spdisplays_ndrvs" : [{"_name" : "Color LCD", "_spdisplays_displayID" : "1",
                          "_spdisplays_pixels" : "2560 x 1600"}]}
]})";

// Sizes whose megabyte count is beyond an int come out as 0: 9999999 GB is about 10.2 billion MB,
// and 4194304 GB is 4294967296 MB, exactly 2 to the 32nd.
TEST(GraphicsReport, VideoMemoryBeyondAnIntIsUnknown)
{
    const QByteArray report = R"({"SPDisplaysDataType" : [
  {"sppci_model" : "Radeon Pro 555X", "spdisplays_vram" : "9999999 GB"},
  {"sppci_model" : "Apple M1", "spdisplays_vram" : "4194304 GB"}
]})";
    const GpuReport intel = parseGpuReport(report, false, 16384);
    ASSERT_EQ(intel.gpus.size(), 2);
    EXPECT_EQ(intel.gpus[0].vram, 0); // unknown, never a wrapped size
    EXPECT_EQ(intel.gpus[1].vram, 0);
    // With the Apple-silicon flag set, the caller's 16384 replaces the oversize value.
    EXPECT_EQ(parseGpuReport(report, true, 16384).gpus[1].vram, 16384); // unified memory stands in
}

TEST(GraphicsReport, ListsEveryGpuAndDisplay)
{
    const GpuReport report = parseGpuReport(kIntelTwoGpus, false, 16384);
    ASSERT_TRUE(report.parsed);
    // "1536 MB" stays 1536 and "4 GB" becomes 4 x 1024 = 4096; monitors take the pixel sizes,
    // "2880 x 1800" written as "2880x1800", not the 1440 x 900 scaled resolution.
    EXPECT_EQ(report.gpus, (QList<GraphicsRecord>{{"Intel UHD Graphics 630", 1536}, {"Radeon Pro 555X", 4096}}));
    EXPECT_EQ(report.monitors, (QStringList{"2880x1800", "3840x2160"}));
    // A graphics record converts to a map whose "MODEL" key holds the model name.
    EXPECT_EQ(report.gpus.last().toMap().value("MODEL"), "Radeon Pro 555X");
}

TEST(GraphicsReport, AppleSiliconUsesUnifiedMemoryAndNamesCores)
{
    const GpuReport apple = parseGpuReport(kAppleM1, true, 8192);
    ASSERT_EQ(apple.gpus.size(), 1);
    // The core count from "sppci_cores" is appended to the model, giving "Apple M1 8 Cores".
    EXPECT_EQ(apple.gpus.first(), (GraphicsRecord{"Apple M1 8 Cores", 8192}));
    EXPECT_EQ(apple.monitors, QStringList{"2560x1600"});
    // An Intel processor without a memory value stays at 0.
    const GpuReport intel = parseGpuReport(R"({"SPDisplaysDataType":[{"sppci_model":"GPU"}]})", false, 8192);
    EXPECT_EQ(intel.gpus.first().vram, 0);
}

TEST(GraphicsReport, UnparsableReportYieldsNothing)
{
    // Truncated JSON and empty input both leave parsed false.
    EXPECT_FALSE(parseGpuReport("{\"SPDisplaysDataType\" : [", false, 0).parsed);
    EXPECT_FALSE(parseGpuReport("", false, 0).parsed);
    EXPECT_FALSE(displaysOfFirstGpu("not json").has_value());
    // The display list of the first graphics processor, here the single Color LCD entry.
    const std::optional<QJsonArray> displays = displaysOfFirstGpu(kAppleM1);
    ASSERT_TRUE(displays.has_value());
    EXPECT_EQ(displays->size(), 1);
}

TEST(GraphicsReport, ScaleResolutionEntries)
{
    // A scale entry gives a width and a height from its front, and its last eight bytes come back
    // as hex text in remaining.
    const std::optional<ScaleRecord> record = decodeScaleResolution(QByteArray::fromHex("00000b40000007080000000100200000"));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->width, 2880);
    EXPECT_EQ(record->height, 1800);
    EXPECT_EQ(record->remaining, "0000000100200000");
    // A six-byte entry is too short for a record.
    EXPECT_FALSE(decodeScaleResolution(QByteArray::fromHex("00000b400000")).has_value());
}

TEST(GraphicsReport, MainDisplayFromCurrentMode)
{
    const MainDisplay retina = mainDisplay(2880, 1800, 286, false);
    EXPECT_EQ(retina.width, 2880);
    EXPECT_EQ(retina.height, 1800);
    EXPECT_EQ(retina.ppi, 256);

    // For the 12-inch model the 2560 x 1600 mode is reported as 2304 x 1440 at 226, while its own
    // 2304 x 1440 mode below gives 224.
    const MainDisplay twelve = mainDisplay(2560, 1600, 261, true);
    EXPECT_EQ(twelve.width, 2304);
    EXPECT_EQ(twelve.height, 1440);
    EXPECT_EQ(twelve.ppi, 226);

    // Any other mode of the 12-inch model is read as it is, never left at 0.
    const MainDisplay twelveOther = mainDisplay(2304, 1440, 261, true);
    EXPECT_EQ(twelveOther.width, 2304);
    EXPECT_EQ(twelveOther.ppi, 224);

    EXPECT_EQ(mainDisplay(1920, 1080, 0, false).ppi, 0); // physical size unknown

    // The 12-inch size is found in either the candidate names or the model name, written as 12" or
    // 12-inch.
    EXPECT_TRUE(isTwelveInchModel({"MacBook (Retina, 12\", Early 2016)"}, "MacBook"));
    EXPECT_TRUE(isTwelveInchModel({}, "MacBook (Retina, 12-inch, 2017)"));
    EXPECT_FALSE(isTwelveInchModel({"MacBook Pro (13-inch, 2017)"}, "MacBook Pro"));
}

} // namespace
