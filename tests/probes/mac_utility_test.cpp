// Model tables: which models are notebooks, which are desktops without a display.
#include "app/app_delegate.h"
#include "app/mac_utility.h"
#include "service/quenvo_log_sender.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace {

// SetUp clears the log so loggedName sees only this test's lines; TearDown clears the name source
// so no later test reads a stale name.
class MacUtilityTest : public ::testing::Test
{
protected:
    void SetUp() override { QuenvoLogSender::sharedInstance().resetForTesting(); }
    void TearDown() override { MacUtility::setModelNameFromWebSource({}); }

    // The lambda holds its own copy of the name and returns it on every call.
    void useName(std::optional<QString> name)
    {
        MacUtility::setModelNameFromWebSource([name] { return name; });
    }
    // True when any pending log line records the looked-up name.
    static bool loggedName()
    {
        for (const QString &line : QuenvoLogSender::sharedInstance().pendingLogs())
            if (line.startsWith("this modelNameFromWeb is "))
                return true;
        return false;
    }
};

struct ModelCase
{
    const char *modelID;
    std::optional<QString> modelNameFromWeb;
    bool macBook;
    bool computerHost;
};

// Family identifiers decide on their own; "Mac" identifiers go through the model table, and those
// missing from it, such as Mac16,10, depend on the looked-up name.
TEST_F(MacUtilityTest, NotebookAndDesktopTests)
{
    const std::optional<QString> none;
    const ModelCase cases[] = {
        {"MacBookPro18,3", none, true, false},
        {"MacBookAir10,1", none, true, false},
        {"Mac14,7", QString("Mac14,7"), true, false}, // through the table
        {"Mac15,2", none, true, false},
        {"Macmini9,1", none, false, true},
        {"MacPro7,1", none, false, true},
        {"Mac13,1", none, false, true},                           // Mac Studio by the table
        {"Mac14,3", QString("Mac14,3"), false, true},             // Mac mini (2023) by the table
        {"Mac16,10", QString("Mac mini (M4, 2024)"), false, true}, // by the marketing name
        {"Mac16,10", none, false, false},                          // not in the table
        {"Mac14,8", QString("Mac Pro (2023)"), false, true},
        {"Mac14,8", QString("Mac Studio (2023)"), false, true},
        {"iMac21,1", QString("iMac (24-inch, M1, 2021)"), false, false},
        {"iMac19,1", none, false, false},
        {"Mac99,1", QString("MacBook Air"), true, false},
        {"unknown", none, false, false},
        {"macbookpro18,3", none, false, false}, // exact, case-sensitive comparison
        {"Standard PC (Q35 + ICH9, 2009)", QString("Standard PC"), false, false},
    };
    for (const ModelCase &c : cases) {
        SCOPED_TRACE(c.modelID);
        useName(c.modelNameFromWeb);
        EXPECT_EQ(MacUtility::isMacBook(c.modelID), c.macBook);
        EXPECT_EQ(MacUtility::isComputerHost(c.modelID), c.computerHost);
    }
}

// MacBookPro18,3 is decided by its identifier, so nothing is logged; Mac14,7 needs the name, and
// consulting it logs the line.
TEST_F(MacUtilityTest, LogsTheNameOnlyWhenTheIdentifierDoesNotDecide)
{
    useName(QString("Mac14,7"));
    EXPECT_TRUE(MacUtility::isMacBook("MacBookPro18,3"));
    EXPECT_FALSE(loggedName());
    EXPECT_TRUE(MacUtility::isMacBook("Mac14,7"));
    EXPECT_TRUE(QuenvoLogSender::sharedInstance().pendingLogs().contains("this modelNameFromWeb is Mac14,7"));
}

// The source is called on each test, not once: the same identifier changes answer when the name
// changes.
TEST_F(MacUtilityTest, TheNameIsReadWhenTheTestRuns)
{
    QString name = "Mac16,10";
    MacUtility::setModelNameFromWebSource([&name] { return std::optional<QString>(name); });
    EXPECT_FALSE(MacUtility::isComputerHost("Mac16,10"));
    name = "Mac mini (2024)"; // the look-up answered in between
    EXPECT_TRUE(MacUtility::isComputerHost("Mac16,10"));
}

// Without a source, the name is read from the "ModelNameFromWeb" property of the shared delegate's
// device information; a plain QObject carrying that property is enough.
TEST_F(MacUtilityTest, ReadsTheNameFromTheApplicationsDeviceInformation)
{
    MacUtility::setModelNameFromWebSource({});
    EXPECT_FALSE(MacUtility::isComputerHost("Mac16,10")); // no delegate yet
    AppDelegate delegate;
    AppDelegate::setShared(&delegate);
    QObject info;
    info.setProperty("ModelNameFromWeb", "Mac mini (2024)");
    delegate.setDeviceInfo(&info);
    EXPECT_TRUE(MacUtility::isComputerHost("Mac16,10"));
    EXPECT_FALSE(MacUtility::isMacBook("Mac16,10"));
    // Clears the shared pointer before the delegate goes out of scope.
    AppDelegate::setShared(nullptr);
}

// Look-ups are exact: a trailing space or an empty identifier finds nothing, and Mac14,5 has a
// marketing name but no chip name.
TEST_F(MacUtilityTest, TableLookUps)
{
    EXPECT_EQ(MacUtility::appleSiliconNameOfDeviceType("Mac13,2"), QString("M1 Ultra"));
    EXPECT_EQ(MacUtility::appleSiliconNameOfDeviceType("MacBookPro18,3"), QString("M1 Pro"));
    EXPECT_EQ(MacUtility::appleSiliconNameOfDeviceType("Mac14,5"), std::nullopt);
    EXPECT_EQ(MacUtility::marketNameOfDeviceType("Mac14,5"), QString("MacBook Pro (14-inch, 2023)"));
    EXPECT_EQ(MacUtility::marketNameOfDeviceType("MacBookPro18,3 "), std::nullopt);
    EXPECT_EQ(MacUtility::marketNameOfDeviceType(QString()), std::nullopt);
    EXPECT_EQ(MacUtility::marketNameMacStudio2022(), "Mac Studio (2022)");
    EXPECT_EQ(MacUtility::marketNameiMac24In2021(), "iMac (24-inch, M1, 2021)");
}

} // namespace
