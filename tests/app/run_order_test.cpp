/*
 * Checks how RunOrderBuilder turns an exam rule, edition flags and machine facts into a run, and
 * how ControllCenter writes each build into the shared AppDelegate. The table-driven test sends
 * every Case through build with a logger that collects lines, compares order and keys, then checks
 * invariants any run must keep: one mark per key, one dictionary entry per code. The fixture tests
 * install a local delegate as the shared one around each test, so ControllCenter's writes land
 * where the test can read them and edition state is reset between tests.
 */
#include "app/run_order.h"

#include "app/app_delegate.h"
#include "app/controll_center.h"
#include "app/exam_item.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace {

// One captured logger call; the tests treat level 3 as the error level and count or match only
// those.
struct LogLine
{
    QString message;
    uint level;
};

// A null pointer gives an invalid QVariant, which is how a case expresses an absent rule as
// opposed to the empty map that "{}" produces.
QVariant ruleFromJson(const char *json)
{
    if (!json)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    // Text that parses to an array or fails to parse marks the test failed, but the empty map that
    // object() then yields is still returned and built.
    EXPECT_TRUE(document.isObject()) << json;
    return document.object().toVariantMap();
}

// The six rows every run ends with in these expectations; only the result row changes, to
// TavloCosmetics when the tavlo flag or edition is on.
QStringList closing(const char *resultRow = "ResultPage")
{
    return {"separator", resultRow, "separator", "ContactPage", "separator", "WarrantyPage"};
}

// Three machine kinds the builder filters on: a notebook, a desktop without its own display, and
// one that is neither, which the iMac case treats as losing only the notebook exams.
ModelFacts notebook(const char *name = "MacBook Pro (14-inch, M3, 2023)")
{
    return {true, false, QString::fromUtf8(name)};
}
ModelFacts desktopWithoutDisplay(const char *name) { return {false, true, QString::fromUtf8(name)}; }
ModelFacts iMac() { return {false, false, QStringLiteral("iMac (24-inch, M3, 2023)")}; }

EditionFlags launchFlags() { return {}; }
// Starts from default flags and lets a captureless lambda change just the fields a case needs, so
// every other flag keeps its default.
EditionFlags withFlags(void (*change)(EditionFlags &))
{
    EditionFlags flags;
    change(flags);
    return flags;
}

// One table row: the rule and machine in, the expected testOrder, optional full key list and the
// expected level-3 messages out.
struct Case
{
    const char *name;
    const char *rule;          // JSON text, or nullptr for an absent rule
    EditionFlags flags;
    ModelFacts model;
    QList<qint64> order;
    // When given, it must match run.allKeys exactly, separators and closing rows included.
    QStringList allKeys;       // empty: only the invariants are checked
    QStringList level3Lines{}; // parts of the expected level-3 log lines, in order
};

QList<Case> cases()
{
    // Every known code except eight that a notebook run filters out, in ExamItem::all() order; the
    // enableAllExams case expects exactly this list regardless of the empty rule.
    QList<qint64> allButFilteredOnNotebook;
    for (const ExamItem *item : ExamItem::all())
        if (!QList<qint64>{1009, 1029, 1030, 1031, 1040, 1032, 1033, 1034}.contains(item->identifier()))
            allButFilteredOnNotebook.append(item->identifier());

    // Traced from the first case: auto codes come before manual ones, 1030 and 1009 are dropped on
    // a notebook, and the adjacent 1004, 1005, 1006 rows share one block, so the keys run
    // SystemInfo, separator, DiskSMART, separator, BatteryHealth, separator, Keyboard, separator,
    // then the three audio rows unseparated. A rule list that fails to read logs one level-3 line
    // and contributes nothing, while the other list still counts.
    return {
        {"notebook with the launch flags",
         R"({"EXAM_AUTO_ITEMS": [1023, 1017, 1014], "EXAM_MANUAL_ITEMS": [1001, 1004, 1005, 1006, 1030, 1009]})",
         launchFlags(), notebook(), {1023, 1017, 1014, 1001, 1004, 1005, 1006},
         QStringList{"SystemInfo", "separator", "DiskSMART", "separator", "BatteryHealth", "separator",
                     "Keyboard", "separator", "Microphone", "LeftSpeaker", "RightSpeaker"} + closing()},
        {"Mac mini with an M4 name",
         R"({"EXAM_AUTO_ITEMS": [1001, 1003, 1008, 1015, 1017], "EXAM_MANUAL_ITEMS": [1012, 1018]})",
         launchFlags(), desktopWithoutDisplay("Mac mini (2024, M4)"), {1008, 1012, 1018},
         QStringList{"USB", "separator", "Bluetooth", "separator", "WiFi"} + closing()},
        {"rule without lists", "{}", launchFlags(), notebook(), {}, closing()},
        {"absent rule", nullptr, launchFlags(), notebook(), {}, closing()},
        {"all exams less the filters", "{}", withFlags([](EditionFlags &f) { f.enableAllExams = true; }),
         notebook(), allButFilteredOnNotebook, {}},
        {"a list that is not all integers spoils only itself",
         R"({"EXAM_AUTO_ITEMS": [1001, "1002"], "EXAM_MANUAL_ITEMS": [1008, 1010]})", launchFlags(),
         notebook(), {1008, 1010}, {}, {"EXAM_AUTO_ITEMS"}},
        {"a fraction or a boolean is no code",
         R"({"EXAM_AUTO_ITEMS": [1001, 1002.5], "EXAM_MANUAL_ITEMS": [true]})", launchFlags(),
         notebook(), {}, closing(), {"EXAM_AUTO_ITEMS", "EXAM_MANUAL_ITEMS"}},
        {"a list that is no array", R"({"EXAM_AUTO_ITEMS": 1001, "EXAM_MANUAL_ITEMS": [1012]})",
         launchFlags(), notebook(), {1012}, {}, {"EXAM_AUTO_ITEMS"}},
        {"only the designated exams, whatever the rule and machine",
         R"({"EXAM_AUTO_ITEMS": [1008, 1012], "EXAM_MANUAL_ITEMS": [1018]})",
         withFlags([](EditionFlags &f) { f.enableOnlyDesignatedExams = true; }),
         desktopWithoutDisplay("Mac mini (2024, M4 Pro)"), {1001, 1002, 1013, 1010},
         QStringList{"Keyboard", "separator", "TouchPad", "separator", "Display", "separator", "HDMI"}
             + closing()},
        {"designated exams added once each", R"({"EXAM_AUTO_ITEMS": [1013, 1008, 1002]})",
         withFlags([](EditionFlags &f) { f.addDesignatedExams = true; }), notebook(),
         {1001, 1002, 1008, 1013, 1010}, {}},
        {"audio trio in any order has no separators", R"({"EXAM_MANUAL_ITEMS": [1006, 1004, 1005]})",
         launchFlags(), notebook(), {1006, 1004, 1005},
         QStringList{"RightSpeaker", "Microphone", "LeftSpeaker"} + closing()},
        {"audio exams apart keep their separators", R"({"EXAM_MANUAL_ITEMS": [1004, 1001, 1005]})",
         launchFlags(), notebook(), {1004, 1001, 1005},
         QStringList{"Microphone", "separator", "Keyboard", "separator", "LeftSpeaker"} + closing()},
        {"iMac loses only the notebook exams",
         R"({"EXAM_AUTO_ITEMS": [1001, 1003, 1004, 1013, 1014, 1020], "EXAM_MANUAL_ITEMS": [1038, 1008]})",
         launchFlags(), iMac(), {1003, 1004, 1013, 1020, 1008}, {}},
        {"desktop without a display loses display and audio exams",
         R"({"EXAM_AUTO_ITEMS": [1003, 1004, 1005, 1006, 1007, 1013, 1020, 1027, 1011, 1016, 1015]})",
         launchFlags(), desktopWithoutDisplay("Mac Studio (2023)"), {1027, 1011, 1016, 1015}, {}},
        {"M3 name keeps disk SMART and fan", R"({"EXAM_AUTO_ITEMS": [1017, 1015]})", launchFlags(),
         notebook("MacBook Air (13-inch, M3, 2024)"), {1017, 1015}, {}},
        {"M4 Max name drops disk SMART and fan", R"({"EXAM_AUTO_ITEMS": [1017, 1016, 1015]})",
         launchFlags(), notebook("MacBook Pro (16-inch, M4 Max, 2024)"), {1016}, {}},
        {"lower-case m4 is no M4", R"({"EXAM_AUTO_ITEMS": [1017]})", launchFlags(),
         notebook("MacBook Pro m4"), {1017}, {}},
        {"code 1000 gets the exterior row", R"({"EXAM_AUTO_ITEMS": [1001, 1000, 1008]})", launchFlags(),
         notebook(), {1001, 1000, 1008},
         QStringList{"Keyboard", "separator", "ExteriorAndAccessory", "separator", "USB"} + closing()},
        {"code 1000 last has no separator of its own", R"({"EXAM_AUTO_ITEMS": [1008, 1000]})",
         launchFlags(), notebook(), {1008, 1000},
         QStringList{"USB", "separator", "ExteriorAndAccessory"} + closing()},
        {"recycle and BRK rows open the list, Tavlo replaces the result page",
         R"({"EXAM_AUTO_ITEMS": [1008]})", withFlags([](EditionFlags &f) {
             // Clearing noRecycleMode is what puts the exterior row and its separator at the very
             // front, ahead of the BRKCosmetics row.
             f.noRecycleMode = false;
             f.briskoVersion = true;
             f.tavloVersion = true;
         }),
         notebook(), {1008},
         QStringList{"ExteriorAndAccessory", "separator", "BRKCosmetics", "separator", "USB"}
             + closing("TavloCosmetics")},
        {"factory mode keeps the factory exams",
         R"({"EXAM_AUTO_ITEMS": [1030, 1031, 1040, 1032, 1033, 1034, 1009, 1029]})",
         withFlags([](EditionFlags &f) { f.factoryMode = true; }), notebook(),
         {1030, 1031, 1040, 1032, 1033, 1034}, {}},
        {"unknown codes dropped, duplicates kept once at their first place",
         R"({"EXAM_AUTO_ITEMS": [1001, 4242, 1001], "EXAM_MANUAL_ITEMS": [1008, 1001, 0, 1035]})",
         launchFlags(), notebook(), {1001, 1008},
         QStringList{"Keyboard", "separator", "USB"} + closing(), {"4242", "0 ", "1035"}},
    };
}

} // namespace

TEST(RunOrderBuilder, BuildsTheRunFromRuleFlagsAndModel)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        QList<LogLine> lines;
        // The logger receives message and level; leaving it out, as other tests do, builds the
        // same run without collecting lines.
        const RunOrder run = RunOrderBuilder::build(ruleFromJson(c.rule), c.flags, c.model,
                                                    [&](const QString &m, uint l) { lines.append({m, l}); });
        EXPECT_EQ(run.testOrder, c.order);
        // testCount is never a separate tally: it must equal the number of codes in testOrder.
        EXPECT_EQ(run.testCount, c.order.size());
        if (!c.allKeys.isEmpty()) {
            EXPECT_EQ(run.allKeys, c.allKeys);
        }

        // Every code of the run has exactly one row, under its key, and a first mark.
        ASSERT_EQ(run.checkKeys.size(), run.allKeys.size());
        int examRows = 0;
        for (qsizetype i = 0; i < run.allKeys.size(); ++i) {
            const QString &key = run.allKeys.at(i);
            // Marks run parallel to keys: -3 for a separator, -1 for every other row, closing rows
            // included.
            EXPECT_EQ(run.checkKeys.at(i), key == "separator" ? -3 : -1) << key.toStdString();
            if (run.testDictionary.contains(key))
                ++examRows;
        }
        // Closing rows and separators have no dictionary entry, so the rows found in the
        // dictionary are exactly the exam rows, one per code.
        EXPECT_EQ(examRows, run.testCount);
        EXPECT_EQ(run.testDictionary.size(), run.testCount);
        // Each code's row key, as rowKeyOfCode reports it, maps back to that same code; a
        // duplicate or colliding key would break this.
        for (qint64 code : run.testOrder)
            EXPECT_EQ(run.testDictionary.value(RunOrderBuilder::rowKeyOfCode(code)), code);

        QStringList errors;
        for (const LogLine &line : lines)
            if (line.level == 3)
                errors.append(line.message);
        // Level-3 messages must match in count and order; each expected part need only occur
        // inside its message.
        ASSERT_EQ(errors.size(), c.level3Lines.size()) << errors.join(" | ").toStdString();
        for (qsizetype i = 0; i < errors.size(); ++i)
            EXPECT_TRUE(errors.at(i).contains(c.level3Lines.at(i))) << errors.at(i).toStdString();
    }
}

TEST(RunOrderBuilder, WorkedExampleDictionaryMarksAndLogLines)
{
    QList<LogLine> lines;
    // Worked example: on a notebook named with M4, 1017 is removed with the SMART and fan notice,
    // and 1030 and 1009 are filtered, leaving 15 keys: SystemInfo, sep, BatteryHealth, sep,
    // Keyboard, sep, Microphone, LeftSpeaker, RightSpeaker, sep, ResultPage, sep, ContactPage,
    // sep, WarrantyPage, which gives the marks below.
    const RunOrder run = RunOrderBuilder::build(
        ruleFromJson(R"({"EXAM_AUTO_ITEMS": [1023, 1017, 1014], "EXAM_MANUAL_ITEMS": [1001, 1004, 1005, 1006, 1030, 1009]})"),
        launchFlags(), notebook("MacBook Pro (M4)"),
        [&](const QString &m, uint l) { lines.append({m, l}); });

    const QHash<QString, qint64> dictionary{{"SystemInfo", 1023}, {"BatteryHealth", 1014},
                                            {"Keyboard", 1001}, {"Microphone", 1004},
                                            {"LeftSpeaker", 1005}, {"RightSpeaker", 1006}};
    EXPECT_EQ(run.testDictionary, dictionary);
    EXPECT_EQ(run.checkKeys, (QList<int>{-1, -3, -1, -3, -1, -3, -1, -1, -1, -3, -1, -3, -1, -3, -1}));

    QStringList messages;
    for (const LogLine &line : lines)
        messages.append(QString::number(line.level) + ":" + line.message.section('\n', 0, 0));
    EXPECT_EQ(messages, (QStringList{"0:this device name :MacBook Pro (M4)", "0:remove SMART & Fan identifier",
                                     "1:TestOrderArray: (", "1:TestDictionary: {",
                                     "1:testDelegate.allKeys: ("}));
    // The last dump lists the keys one per line, indented four spaces and followed by commas.
    EXPECT_TRUE(lines.last().message.contains("    SystemInfo,\n    separator,\n"));
}

TEST(RunOrderBuilder, RuleThatIsNoDictionaryCountsAsEmpty)
{
    // A string, a list and a bare integer are each not a map: every one yields an empty order,
    // only the closing rows, and exactly one level-3 line.
    for (const QVariant &rule : {QVariant(QStringLiteral("1001,1002")), QVariant(QVariantList{1001, 1002}),
                                 QVariant(1001)}) {
        SCOPED_TRACE(rule.typeName());
        int errors = 0;
        const RunOrder run = RunOrderBuilder::build(rule, launchFlags(), notebook(),
                                                    [&](const QString &, uint l) { errors += l == 3; });
        EXPECT_TRUE(run.testOrder.isEmpty());
        EXPECT_EQ(run.allKeys, closing());
        EXPECT_EQ(errors, 1);
    }
    // A rule handed over as a JSON object reads like the map form.
    const QJsonObject object{{"EXAM_AUTO_ITEMS", QJsonArray{1008, 1012}}};
    // A QJsonObject, bare or wrapped in a QJsonValue, is read like the equivalent variant map.
    EXPECT_EQ(RunOrderBuilder::build(QVariant(object), launchFlags(), notebook()).testOrder,
              (QList<qint64>{1008, 1012}));
    EXPECT_EQ(RunOrderBuilder::build(QVariant::fromValue(QJsonValue(object)), launchFlags(), notebook()).testOrder,
              (QList<qint64>{1008, 1012}));
}

TEST(RunOrderBuilder, OnlyDesignatedTurnsAddDesignatedOn)
{
    EditionFlags flags;
    flags.enableOnlyDesignatedExams = true;
    // The built run reports addDesignatedExams as on whenever only-designated is on, even though
    // the flags passed in leave it off.
    EXPECT_TRUE(RunOrderBuilder::build({}, flags, notebook()).addDesignatedExams);
    EXPECT_FALSE(RunOrderBuilder::build({}, launchFlags(), notebook()).addDesignatedExams);
}

TEST(RunOrderBuilder, RowKeyOfCode)
{
    EXPECT_EQ(RunOrderBuilder::rowKeyOfCode(1040), "BatteryChargeTest");
    EXPECT_EQ(RunOrderBuilder::rowKeyOfCode(1000), "ExteriorAndAccessory");
    // Unknown, zero and negative codes all map to an empty but non-null string; 4294968297 is 2^32
    // + 1001, so a lookup that truncated to 32 bits would wrongly find 1001's key.
    for (qint64 code : {0LL, 1035LL, -1LL, 4294968297LL}) {
        EXPECT_FALSE(RunOrderBuilder::rowKeyOfCode(code).isNull());
        EXPECT_TRUE(RunOrderBuilder::rowKeyOfCode(code).isEmpty()) << code;
    }
}

class ControllCenterTest : public ::testing::Test
{
protected:
    // The delegate must be shared before setLaunchValues, which writes into application state
    // through it.
    void SetUp() override
    {
        AppDelegate::setShared(&delegate);
        ControllCenter::shared().setLaunchValues();
    }
    void TearDown() override
    {
        // The member delegate dies with the fixture, so the shared pointer is cleared first; the
        // model source and flags are reset so the next test starts from creation values.
        AppDelegate::setShared(nullptr);
        ControllCenter::setModelFactsSource({});
        ControllCenter::shared().resetFlags();
    }
    AppDelegate delegate;
};

TEST_F(ControllCenterTest, EachBuildReplacesTheRunInTheApplicationState)
{
    ControllCenter::setModelFactsSource([] { return notebook(); });
    ControllCenter &center = ControllCenter::shared();

    center.setExamItemsWith(ruleFromJson(R"({"EXAM_AUTO_ITEMS": [1023, 1004], "EXAM_MANUAL_ITEMS": [1005]})"));
    // The delegate holds the order as int values, while RunOrder keeps qint64 codes.
    EXPECT_EQ(delegate.TestOrderArray(), (QList<int>{1023, 1004, 1005}));
    EXPECT_EQ(delegate.TestCount(), 3);
    EXPECT_EQ(delegate.TestDictionary(),
              (QVariantMap{{"SystemInfo", 1023}, {"Microphone", 1004}, {"LeftSpeaker", 1005}}));
    EXPECT_EQ(delegate.allKeys(), QStringList({"SystemInfo", "separator", "Microphone", "LeftSpeaker"}) + closing());
    // Ten marks for ten keys: the Microphone and LeftSpeaker pair has no separator between them.
    EXPECT_EQ(delegate.checkKeys(), (QList<int>{-1, -3, -1, -1, -3, -1, -3, -1, -3, -1}));

    // A second build starts from empty lists: nothing of the first run remains.
    center.setExamItemsWith(ruleFromJson(R"({"EXAM_AUTO_ITEMS": [1008]})"));
    EXPECT_EQ(delegate.TestOrderArray(), QList<int>{1008});
    EXPECT_EQ(delegate.TestCount(), 1);
    EXPECT_EQ(delegate.TestDictionary(), (QVariantMap{{"USB", 1008}}));
    EXPECT_EQ(delegate.allKeys(), QStringList{"USB"} + closing());
    EXPECT_EQ(delegate.checkKeys().size(), delegate.allKeys().size());

    // Refreshing the tab mapping keeps the dictionary of the latest build, and still maps code
    // 1000 to its exterior key.
    TableRowToTabNum::setTestDictionary();
    EXPECT_EQ(delegate.TestDictionary(), (QVariantMap{{"USB", 1008}}));
    EXPECT_EQ(TableRowToTabNum::getExamKeyStringByExamID(1000), "ExteriorAndAccessory");
}

TEST_F(ControllCenterTest, FlagsAtCreationAtLaunchAndAfterOnlyDesignated)
{
    ControllCenter &center = ControllCenter::shared();
    center.resetFlags();
    const EditionFlags none = center.editionFlags();
    EXPECT_FALSE(none.enableAllExams || none.addDesignatedExams || none.enableOnlyDesignatedExams
                 || none.factoryMode || none.noRecycleMode || none.briskoVersion || none.tavloVersion
                 || center.useFormalServerForcibly());

    center.setLaunchValues();
    const EditionFlags launch = center.editionFlags();
    EXPECT_TRUE(launch.noRecycleMode);
    EXPECT_FALSE(launch.enableAllExams || launch.addDesignatedExams || launch.enableOnlyDesignatedExams
                 || launch.factoryMode || launch.briskoVersion || launch.tavloVersion
                 || center.useFormalServerForcibly());

    ControllCenter::setModelFactsSource([] { return desktopWithoutDisplay("Mac mini (2024, M4)"); });
    center.setEnableOnlyDesignatedExams(true);
    // With only-designated on, an empty rule on a display-less desktop still yields the fixed
    // designated set in this order.
    center.setExamItemsWith({});
    EXPECT_TRUE(center.addDesignatedExams());
    EXPECT_EQ(delegate.TestOrderArray(), (QList<int>{1001, 1002, 1013, 1010}));
}

TEST_F(ControllCenterTest, ModelFactsComeFromTheDeviceInformation)
{
    QObject info;
    // With no model source installed, currentModelFacts reads sysModelID and ModelNameFromWeb as
    // properties of this object.
    delegate.setDeviceInfo(&info);
    info.setProperty("sysModelID", "Macmini9,1");
    info.setProperty("ModelNameFromWeb", "Mac mini (M1, 2020)");
    ModelFacts facts = ControllCenter::currentModelFacts();
    EXPECT_FALSE(facts.isMacBook);
    EXPECT_TRUE(facts.isComputerHost);
    EXPECT_EQ(facts.modelNameFromWeb, "Mac mini (M1, 2020)");

    info.setProperty("sysModelID", "MacBookPro18,3");
    info.setProperty("ModelNameFromWeb", "MacBook Pro (14-inch, 2021)");
    facts = ControllCenter::currentModelFacts();
    EXPECT_TRUE(facts.isMacBook);
    EXPECT_FALSE(facts.isComputerHost);

    ControllCenter::shared().setExamItemsWith(ruleFromJson(R"({"EXAM_AUTO_ITEMS": [1001, 1003]})"));
    EXPECT_EQ(delegate.TestOrderArray(), (QList<int>{1001, 1003}));
    // Cleared before the local QObject is destroyed at the end of the test.
    delegate.setDeviceInfo(nullptr);
}

TEST_F(ControllCenterTest, EditionSettingPicksWhichFixedSetLaunchApplies)
{
    const QVariant rule = ruleFromJson(R"({"EXAM_AUTO_ITEMS": [1001, 1034, 1030], "EXAM_MANUAL_ITEMS": [1013]})");
    ControllCenter::setModelFactsSource([] { return notebook(); });
    struct EditionCase
    {
        const char *setting;
        std::optional<Edition> edition;
        bool partner;
        QStringList firstKeys; // allKeys up to the first exam row
        QStringList exams;
        const char *resultRow;
    };
    const QStringList tradeIn{"ExteriorAndAccessory", "separator"};
    // fromName trims and ignores case, so " Standard " and "PARTNER-TAVLO" match, while "partner"
    // and the misspelt "factroy" match nothing and skip the checks.
    const EditionCase cases[] = {
        {"", Edition::standard, false, {}, {"Keyboard", "Display"}, "ResultPage"},
        {" Standard ", Edition::standard, false, {}, {"Keyboard", "Display"}, "ResultPage"},
        {"partner-brk", Edition::partnerBrk, true, tradeIn + QStringList{"BRKCosmetics", "separator"},
         {"Keyboard", "Display"}, "ResultPage"},
        {"PARTNER-TAVLO", Edition::partnerTavlo, true, tradeIn, {"Keyboard", "Display"}, "TavloCosmetics"},
        {"factory", Edition::factory, false, {}, {"Keyboard", "BatteryManual", "MusicPlay", "Display"}, "ResultPage"},
        {"partner", std::nullopt, false, {}, {}, ""},
        {"factroy", std::nullopt, false, {}, {}, ""},
    };
    for (const EditionCase &c : cases) {
        SCOPED_TRACE(c.setting);
        const std::optional<Edition> edition = Editions::fromName(QString::fromLatin1(c.setting));
        ASSERT_EQ(edition, c.edition);
        if (!edition)
            continue;
        ControllCenter &center = ControllCenter::shared();
        // Applying an edition never turns on the all-exam, designated or forced-server switches
        // checked below.
        center.setLaunchValues(*edition);
        EXPECT_EQ(center.edition(), *edition);
        EXPECT_EQ(center.isPartnerEdition(), c.partner);
        EXPECT_FALSE(center.enableAllExams() || center.addDesignatedExams() || center.enableOnlyDesignatedExams()
                     || center.useFormalServerForcibly());
        center.setExamItemsWith(rule);
        const QStringList keys = delegate.allKeys();
        // Partner editions open the list with the exterior row and separator, and partner-brk adds
        // its cosmetics row after that.
        EXPECT_EQ(keys.mid(0, c.firstKeys.size()), c.firstKeys);
        QStringList exams;
        // Only keys that name an exam item are gathered, which drops separators and the fixed
        // rows; the factory edition keeps two rule codes that the other editions filter out on a
        // notebook.
        for (const QString &key : keys)
            if (ExamItem::examItemOfKey(key))
                exams.append(key);
        EXPECT_EQ(exams, c.exams);
        // The last six keys are always the closing rows, with the result row swapped for the tavlo
        // edition.
        EXPECT_EQ(keys.mid(keys.size() - 6), closing(c.resultRow));
    }
    // Back to this edition: every trace of another edition is gone.
    ControllCenter::shared().setLaunchValues();
    EXPECT_EQ(ControllCenter::shared().edition(), Edition::standard);
    EXPECT_TRUE(ControllCenter::shared().noRecycleMode());
    EXPECT_FALSE(ControllCenter::shared().factoryMode() || ControllCenter::shared().BriskoVersion()
                 || ControllCenter::shared().tavloVersion());
}
