// Serial-number decoding, the model-name selection and the production-year correction.
#include "probes/model_dict.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

// Small tables: one identifier named twice (told apart by year and speed), a week table with
// enough lines for the second half-year arithmetic.
ModelDict fixtureTables()
{
    return ModelDict(QByteArray("MacBook Pro (15-inch, 2018) 2.6GHz;MacBookPro15,1\n"
                                "MacBook Pro (15-inch, 2019) 2.6GHz;MacBookPro15,1\n"
                                "MacBook Pro (15-inch, 2019) 2.3GHz;MacBookPro15,1\n"
                                "\n"
                                "iMac (Retina 5K, 27-inch, 2019);iMac19,1\n"),
                     QByteArray("C02\tChina (Quanta Computer)\nCK\tIreland (Cork)\nC02\tsecond line ignored"),
                     QByteArray("1\n2\n3\n4\n5\n6"));
}

struct SerialCase
{
    const char *serial;
    int year;
    std::optional<QString> half;
    std::optional<int> week;
    std::optional<QString> location;
};

TEST(SerialDecoding, DecodesByLength)
{
    const ModelDict tables = fixtureTables();
    const std::optional<QString> none;
    const SerialCase cases[] = {
        // 12 characters: location, half-year letter, week code.
        {"C02P5XXXXXXX", 2015, "1st half", 5, "China (Quanta Computer)"},
        {"C02Q5XXXXXXX", 2015, "2nd half", 31, "China (Quanta Computer)"},
        {"C02E5XXXXXXX", 0, "unknown", -1, "China (Quanta Computer)"}, // letter outside the table
        {"C02QZXXXXXXX", 2015, "2nd half", 26, "China (Quanta Computer)"}, // unknown week code
        {"C02PZXXXXXXX", 2015, "1st half", std::nullopt, "China (Quanta Computer)"},
        {"XYZP1XXXXXXX", 2015, "1st half", 1, "XYZ"}, // unknown location: the code itself
        // 11 characters: location, year digit, two week digits.
        {"CK512XXXXXX", 2005, "Whole Year", 12, "Ireland (Cork)"},
        {"CK1079XXXXX", 2011, "Whole Year", 7, "Ireland (Cork)"},
        {"CK0XXXXXXXX", 2010, "Whole Year", 0, "Ireland (Cork)"},
        {"QQA4XXXXXXX", 2010, "Whole Year", 4, none}, // letter for the year; unknown location
        // Other lengths decode nothing.
        {"H7XQ2LMN4P", 0, none, std::nullopt, none},
        {"", 0, none, std::nullopt, none},
    };
    for (const SerialCase &c : cases) {
        SCOPED_TRACE(c.serial);
        const ProductionFacts facts = tables.decodeSerial(QString::fromLatin1(c.serial));
        EXPECT_EQ(facts.year, c.year);
        EXPECT_EQ(facts.halfYear, c.half);
        EXPECT_EQ(facts.week, c.week);
        EXPECT_EQ(facts.location, c.location);
    }
}

TEST(SerialDecoding, SelectsModelNameByYearAndSpeed)
{
    const ModelDict tables = fixtureTables();
    EXPECT_EQ(tables.checkForModelName("MacBookPro15,1", 2018, "Intel", "2.6"),
              QStringList{"MacBook Pro (15-inch, 2018) 2.6GHz"});
    EXPECT_EQ(tables.checkForModelName("MacBookPro15,1", 2019, "Intel", "2.6GHZ"),
              QStringList{"MacBook Pro (15-inch, 2019) 2.6GHz"}); // case does not matter
    EXPECT_EQ(tables.checkForModelName("MacBookPro15,1", 2019, "", ""),
              (QStringList{"MacBook Pro (15-inch, 2019) 2.6GHz", "MacBook Pro (15-inch, 2019) 2.3GHz"}));
    EXPECT_EQ(tables.checkForModelName("MacBookPro15,1", 2017, "", "2.6"), QStringList{"MacBookPro15,1"});
    // A single name is taken whatever the year; an unknown identifier names itself.
    EXPECT_EQ(tables.checkForModelName("iMac19,1", 0, "", "-1e-09"), QStringList{"iMac (Retina 5K, 27-inch, 2019)"});
    EXPECT_EQ(tables.checkForModelName("Mac99,9", 2020, "", ""), QStringList{"Mac99,9"});
}

TEST(SerialDecoding, MissingOrNonAsciiTablesLoadEmpty)
{
    const ModelDict tables(std::nullopt, QByteArray("C02\tCh\xc3\xadna"), std::nullopt);
    EXPECT_EQ(tables.locationCount(), 0);
    const ProductionFacts facts = tables.decodeSerial("C02Q5XXXXXXX");
    EXPECT_EQ(facts.week, 26);
    EXPECT_EQ(facts.location, QString("C02"));
    // The half-year letters are the program's own and stay.
    EXPECT_EQ(tables.checkForProduceYear("Z"), QString("2019 2nd half"));
}

TEST(SerialDecoding, YearCorrectionOnlyMovesDecodedOldYears)
{
    EXPECT_EQ(correctedProduceYear(2010, "MacBook Pro (13-inch, 2020)", 2026), 2020);
    EXPECT_EQ(correctedProduceYear(2016, "MacBook Air (Retina, 13-inch, 2018)", 2026), 2026);
    EXPECT_EQ(correctedProduceYear(2017, "MacBook Pro (13-inch, 2020)", 2026), 2017);
    EXPECT_EQ(correctedProduceYear(2012, "MacBook Pro (14-inch, 2023)", 2026), 2012);
    EXPECT_EQ(correctedProduceYear(0, "MacBook Pro (15-inch, 2019)", 2026), 0); // undecoded stays undecoded
    // Never later than this year.
    EXPECT_EQ(correctedProduceYear(2016, "MacBook Air (Retina, 13-inch, 2018)", 2025), 2016);
}

TEST(SerialDecoding, DecodedYearTakesTheDecadeThatFitsTheModel)
{
    const ModelDict tables;
    // A Mac mini (M1, 2020) made in 2022: its letter J also reads the second half of 2012.
    const ProductionFacts facts = tables.decodeSerial("C07JG1XTQ6NV");
    EXPECT_EQ(facts.year, 2012);
    EXPECT_EQ(facts.halfYear, QString("2nd half"));
    EXPECT_EQ(tables.firstModelYear("Macmini9,1"), 2020);
    struct Case
    {
        int decoded;
        const char *model;
        int year;
        int thisYear = 2026;
    };
    const Case cases[] = {
        {2012, "Macmini9,1", 2022},      // before the model existed: the next decade that fits
        {2010, "MacBookPro18,3", 2020},  // a 2021 model: made from late 2020 on
        {2012, "Mac14,3", 2022},         // a 2023 model made late in 2022 keeps its year
        {2018, "MacBookPro15,1", 2018},  // already fits
        {2019, "MacBookPro15,1", 2019},
        {0, "Macmini9,1", 0},            // undecoded stays undecoded
        {2012, "NoSuchMac1,1", 2012},    // a model the tables do not name is left alone
        // Never later than this year: a serial that fits no decade of the model so far keeps its
        // decoded year (2028 for a 2020 model would be in the future).
        {2018, "Macmini9,1", 2018},
        {2012, "Macmini9,1", 2022, 2022},
        {2012, "Macmini9,1", 2012, 2021},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tables.yearFittingModel(c.decoded, c.model, c.thisYear), c.year)
            << c.decoded << " " << c.model << " in " << c.thisYear;
    EXPECT_EQ(tables.firstModelYear("NoSuchMac1,1"), std::nullopt);
}

TEST(SerialDecoding, BundledTablesCoverTheProfileModels)
{
    const ModelDict tables;
    EXPECT_GT(tables.modelCount(), 100);
    EXPECT_EQ(tables.weekCodeCount(), 27);
    for (const char *model : {"MacBookPro18,3", "Mac14,2", "iMac19,1", "Mac16,10"})
        EXPECT_NE(tables.checkForModelName(model, 0, "", "none"), QStringList{model}) << model;
    EXPECT_EQ(tables.checkForModelName("MacBookPro15,1", 2018, "", "2.6"),
              QStringList{"MacBook Pro (15-inch, 2018) 2.6GHz 6-Core Intel Core i7"});
    EXPECT_EQ(tables.checkForProduceWeek("Y"), 27);
    EXPECT_TRUE(tables.checkForProduceLocation("C02").has_value());
    EXPECT_TRUE(tables.checkForProduceLocation("CK").has_value());
}

} // namespace
