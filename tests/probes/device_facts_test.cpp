// Decoders behind the device-information object: hardware report, brand, memory columns,
// versions, family names, and the text trimming they use.
#include "probes/hardware_report.h"
#include "shell/string_trimming.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

using namespace DeviceFacts;

namespace {

// Shaped on the real "system_profiler SPHardwareDataType" output of both processor families.
const char *kIntelReport = R"(Hardware:

    Hardware Overview:

      Model Name: MacBook Pro
      Model Identifier: MacBookPro15,1
      Processor Name: 6-Core Intel Core i7
      Processor Speed: 2,6 GHz
      Number of Processors: 1
      Total Number of Cores: 6
      L2 Cache (per Core): 256 KB
      L3 Cache: 9 MB
      Hyper-Threading Technology: Enabled
      Memory: 16 GB
      System Firmware Version: 1968.120.12.0.0 (iBridge: 21.16.5077.0.0,0)
)";

// The Apple-silicon report has no "Number of Processors" or "Processor Speed" line, so those stay
// unset.
const char *kAppleReport = R"(Hardware:

    Hardware Overview:

      Model Name: MacBook Pro
      Model Identifier: MacBookPro18,3
      Chip: Apple M1 Pro
      Total Number of Cores: 8 (6 performance and 2 efficiency)
      Memory: 16 GB
      System Firmware Version: 8422.141.2
)";

TEST(HardwareReport, ReadsProcessorCountAndMemory)
{
    const HardwareReport intel = parseHardwareReport(kIntelReport);
    EXPECT_EQ(intel.cpuCount, 1);
    EXPECT_EQ(intel.memoryMB, 16384);

    const HardwareReport apple = parseHardwareReport(kAppleReport);
    EXPECT_EQ(apple.cpuCount, 0); // no "Number of Processors" line on Apple silicon
    EXPECT_EQ(apple.memoryMB, 16384);

    // MB values are taken as they are; GB values are multiplied by 1024; TB values give 0.
    EXPECT_EQ(parseHardwareReport("      Memory: 512 MB\n").memoryMB, 512);
    EXPECT_EQ(parseHardwareReport("      Memory: 1 TB\n").memoryMB, 0);
    // When Memory appears twice, the later line replaces the earlier one.
    EXPECT_EQ(parseHardwareReport("      Memory: 8 GB\n      Memory: 4 GB\n").memoryMB, 4096); // last wins
    EXPECT_EQ(parseHardwareReport("").cpuCount, 0);
    // Sizes beyond an int in MB are unknown, never wrapped.
    EXPECT_EQ(parseHardwareReport("      Memory: 9999999 GB\n").memoryMB, 0);
    EXPECT_EQ(parseHardwareReport("      Memory: 99999999999999999999 MB\n").memoryMB, 0);
    // 2097151 × 1024 = 2147482624 still fits an int. 2097152 × 1024 = 2^31 does not, so that value
    // and anything larger give 0.
    EXPECT_EQ(parseHardwareReport("      Memory: 2097151 GB\n").memoryMB, 2097151 * 1024);
    EXPECT_EQ(memoryTextMB("1536 MB"), 1536);
    EXPECT_EQ(memoryTextMB("2097152 GB"), 0);
    // Text without a number gives no value, which is not the same as the 0 returned for an
    // overflowing size.
    EXPECT_EQ(memoryTextMB("Dynamic, Max"), std::nullopt);
}

TEST(HardwareReport, ChipGenerationTakesTheFirstNamedChip)
{
    EXPECT_EQ(chipGeneration("Apple M1 Pro"), 1);
    EXPECT_EQ(chipGeneration("Apple M1 Max"), 1);
    EXPECT_EQ(chipGeneration("Apple M4"), 4);
    EXPECT_EQ(chipGeneration("Apple M5"), 5);
    // "M10" is not read as M1 followed by a 0; the chip token must end at a word boundary.
    EXPECT_EQ(chipGeneration("Apple M10"), 0); // chip names are whole words
    EXPECT_EQ(chipGeneration("Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz"), 0);
    EXPECT_EQ(chipGeneration(""), 0);
    // A brand that names no chip leaves it to the model identifier.
    EXPECT_EQ(chipGeneration("Apple processor"), 0);
    // The result depends on the number after the comma as well as the family: Mac14,1 gives 0
    // while Mac14,2 and Mac14,15 give 2.
    const std::pair<const char *, int> models[] = {
        {"MacBookAir10,1", 1}, {"Macmini9,1", 1}, {"MacBookPro18,3", 1}, {"Mac13,2", 1}, {"Mac14,2", 2},
        {"Mac14,15", 2},       {"Mac15,3", 3},    {"Mac16,10", 4},       {"Mac16,1", 4},  {"MacBookPro15,1", 0},
        {"Mac14,1", 0},        {"iMac19,1", 0},   {"", 0},
    };
    for (const auto &[model, generation] : models)
        EXPECT_EQ(chipGenerationOfModel(model), generation) << model;

    // The brand first, the model identifier when the brand names no chip.
    const struct { const char *brand, *model; int generation; } macs[] = {
        {"Apple processor", "MacBookAir10,1", 1}, // an M1 on early macOS 11
        {"Apple processor", "Mac14,2", 2},
        {"Apple M2", "MacBookAir10,1", 2},
        {"Apple M5", "MacBookPro18,3", 5},
        {"Apple processor", "MacBookPro15,1", 0},
        {"Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz", "MacBookPro15,1", 0},
    };
    // The brand wins whenever it names a chip, even against the model: "Apple M2" on
    // MacBookAir10,1 gives 2, not 1. The model is used only when the brand's result is 0.
    for (const auto &mac : macs)
        EXPECT_EQ(chipGeneration(mac.brand, mac.model), mac.generation) << mac.brand << " " << mac.model;
}

TEST(HardwareReport, BrandWordsAndFamilyNames)
{
    // Trademark marks, the model number and the clock speed are dropped, and the first brand words
    // are kept.
    EXPECT_EQ(parseBrandName("Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz"), "Intel Core i7");
    EXPECT_EQ(parseBrandName("Apple M1 Pro"), "Apple M1 Pro");

    // Only the listed family prefixes are renamed. MacBook10,1, the generic Mac14,2 and unknown
    // identifiers come back unchanged.
    const std::pair<const char *, const char *> families[] = {
        {"iMac19,1", "iMac"},           {"Macmini9,1", "Mac mini"},         {"MacBookAir10,1", "MacBook Air"},
        {"MacBookPro15,1", "MacBook Pro"}, {"MacPro7,1", "Mac Pro"},         {"MacBook10,1", "MacBook10,1"},
        {"Mac14,2", "Mac14,2"},         {"unknown", "unknown"},
    };
    for (const auto &[id, family] : families)
        EXPECT_EQ(modelFamilyName(id), family) << id;
}

TEST(HardwareReport, MemorySlotColumnsDropBlankEntries)
{
    // The length is passed explicitly because the data holds NULs. "\000" is an octal NUL, so 8 +
    // 1 + 1 + 8 + 1 = 19 bytes, and the empty entry between the two NULs is dropped.
    EXPECT_EQ(memorySlotColumn(QByteArray("2400 MHz\0\0002400 MHz\0", 19)), (QStringList{"2400 MHz", "2400 MHz"}));
    // Entries made only of spaces or tabs are dropped along with empty ones.
    EXPECT_EQ(memorySlotColumn(QByteArray("BANK 0/ChannelA-DIMM0\0  \0\t\0BANK 1", 33)),
              (QStringList{"BANK 0/ChannelA-DIMM0", "BANK 1"}));
    EXPECT_TRUE(memorySlotColumn(QByteArray()).isEmpty());
    // A column that is not valid UTF-8 is discarded whole, so the readable "ok" is lost too.
    EXPECT_TRUE(memorySlotColumn(QByteArray("\xff\xfe\0ok", 5)).isEmpty()); // not UTF-8
}

TEST(HardwareReport, VersionAndSpeedTexts)
{
    // A major version of 0 gives "unknown" whatever the other parts are.
    EXPECT_EQ(osVersionText(13, 4, 1, "22F82"), "13.4.1 (22F82)");
    EXPECT_EQ(osVersionText(0, 4, 1, "22F82"), "unknown");
    // Hertz become gigahertz with one decimal: 2600000000 gives "2.6".
    EXPECT_EQ(processorSpeedText(2600000000LL), "2.6");
    EXPECT_EQ(processorSpeedText(2300000000LL), "2.3");
    EXPECT_EQ(processorSpeedText(-1), ""); // no frequency, as on Apple silicon
    EXPECT_EQ(processorSpeedText(0), "");
}

TEST(StringTrimming, TrimsSpacesAndTabsButKeepsLineBreaks)
{
    using NSStringCategory::trimAllSpaces;
    // Unicode spaces such as no-break and em space are trimmed, but line breaks are kept. An
    // all-space input gives an empty, non-null string, while a null input stays null.
    EXPECT_EQ(trimAllSpaces("  0x05ac\t"), "0x05ac");
    EXPECT_EQ(trimAllSpaces(" text\n"), "text\n");
    EXPECT_EQ(trimAllSpaces(QStringLiteral("\u00a0wide\u2003")), "wide");
    const QString spaces = trimAllSpaces("   ");
    EXPECT_TRUE(spaces.isEmpty());
    EXPECT_FALSE(spaces.isNull());
    EXPECT_TRUE(trimAllSpaces(QString()).isNull());
}

} // namespace
