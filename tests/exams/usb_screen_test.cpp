// The USB port test: the port count from the sign-in's model facts, the ports counted from the
// port watcher's arrivals on simulated Macs (a notebook and a desktop), and the sheets between.
#include "app/custom_util.h"
#include "app/notification_center.h"
#include "exams/ports/usb_port_rules.h"
#include "exams/ports/usb_view_controller.h"
#include "platform/sim_control.h"
#include "probes/serial_port_info.h"
#include "support/log_records_capture.h"
#include "support/screen_test_base.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace {

namespace sim = platform::sim;
using UsbPortRules::Tally;

// A device entry with location and built-in flag, given as YES or NO.
QVariantMap device(const QString &location, bool builtIn = false)
{
    return {{"deviceName", "Device at " + location}, {"locationID", location},
            {"builtIn", builtIn ? "YES" : "NO"}};
}

// Model facts as the sign-in reply's JSON gives them.
QVariantMap facts(const char *json)
{
    // Parses the JSON so the values carry the types the parser gives, not those of literal
    // QVariants.
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

TEST(UsbPortRules, PortCountFromTheModelFacts)
{
    struct Case
    {
        const char *name;
        QVariantMap info;
        // Running from a USB disk takes one port off the count.
        bool fromUsbDisk;
        int toSee;
        bool testable;
    };
    // toSee adds the valid counts and takes one off for a USB disk: 2 + 2 from a disk gives 3,
    // both 0 from a disk gives -1. An invalid count adds nothing: 2147483647 plus 1 gives 1, -1
    // plus 3 gives 3. testable needs both counts valid and toSee above 0, so "one port, taken by
    // the USB disk" (1 - 1 = 0) is not testable.
    const Case cases[] = {
        {"2 A + 2 C", {{"USB_TYPEA", 2}, {"USB_TYPEC", 2}}, false, 4, true},
        {"2 A + 2 C from a USB disk", {{"USB_TYPEA", 2}, {"USB_TYPEC", 2}}, true, 3, true},
        {"only C given", {{"USB_TYPEC", 4}}, false, 4, true},
        {"counts as text", {{"USB_TYPEA", "1"}, {"USB_TYPEC", "1"}}, false, 2, true},
        {"neither given", {{"HDMI", 1}}, false, 0, false},
        {"both 0", {{"USB_TYPEA", 0}, {"USB_TYPEC", 0}}, false, 0, false},
        {"one port, taken by the USB disk", {{"USB_TYPEC", 1}}, true, 0, false},
        {"both 0 from a USB disk", {{"USB_TYPEA", 0}, {"USB_TYPEC", 0}}, true, -1, false},
        {"a whole number as a fraction and as padded text", {{"USB_TYPEA", 2.0}, {"USB_TYPEC", " 3 "}}, false, 5, true},
        {"1000 of a kind", {{"USB_TYPEA", 1000}, {"USB_TYPEC", 0}}, false, 1000, true},
        // A count that is no whole number 0..1000 leaves the ports unknown, whichever kind it is,
        // however good the other; two counts never overflow their sum.
        {"a count too large to add", {{"USB_TYPEA", 2147483647}, {"USB_TYPEC", 1}}, false, 1, false},
        {"beyond 32 bits, as the reply's JSON", facts(R"({"USB_TYPEA":4294967298,"USB_TYPEC":2})"), false, 2, false},
        {"1001 ports", {{"USB_TYPEA", 2}, {"USB_TYPEC", 1001}}, false, 2, false},
        {"a fraction", facts(R"({"USB_TYPEA":2.7,"USB_TYPEC":2})"), false, 2, false},
        {"a fraction of type C", {{"USB_TYPEA", 2}, {"USB_TYPEC", 2.5}}, false, 2, false},
        {"a word", facts(R"({"USB_TYPEA":"two","USB_TYPEC":2})"), false, 2, false},
        {"a word of type C", {{"USB_TYPEA", 2}, {"USB_TYPEC", "two"}}, false, 2, false},
        {"a number beyond any count", {{"USB_TYPEA", 1e300}, {"USB_TYPEC", "1e300"}}, false, 0, false},
        {"a negative count", {{"USB_TYPEA", -1}, {"USB_TYPEC", 3}}, false, 3, false},
        {"null", {{"USB_TYPEA", QVariant::fromValue(nullptr)}, {"USB_TYPEC", 2}}, false, 2, false},
        {"true", {{"USB_TYPEA", true}, {"USB_TYPEC", 2}}, false, 2, false},
        {"a list", {{"USB_TYPEA", QVariantList{2}}, {"USB_TYPEC", 2}}, false, 2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const UsbPortRules::PortCount count = UsbPortRules::portCount(c.info, c.fromUsbDisk);
        EXPECT_EQ(count.toSee, c.toSee);
        EXPECT_EQ(count.testable(), c.testable);
    }
}

// The root port keeps the bus digits and the first digit after them and zeroes the rest:
// 0x14123400 gives 0x14100000, and the seven-digit 0x2130000 gives 0x2100000. 0x0 and a non-number
// such as "unknown" come back as they are.
TEST(UsbPortRules, RootPortOfALocation)
{
    EXPECT_EQ(UsbPortRules::rootPortOf("0x14100000"), "0x14100000");
    EXPECT_EQ(UsbPortRules::rootPortOf("0x14120000"), "0x14100000"); // behind a hub in port 1
    EXPECT_EQ(UsbPortRules::rootPortOf("0x14123400"), "0x14100000");
    EXPECT_EQ(UsbPortRules::rootPortOf("0x1100000"), "0x1100000");   // bus 1 of Apple silicon
    EXPECT_EQ(UsbPortRules::rootPortOf("0x2130000"), "0x2100000");
    EXPECT_EQ(UsbPortRules::rootPortOf("0x0"), "0x0");
    EXPECT_EQ(UsbPortRules::rootPortOf("unknown"), "unknown");
}

TEST(UsbPortRules, LooksAtArrivedDevices)
{
    using O = Tally::Outcome;
    struct Look
    {
        QVariantList devices; // the whole list at this look
        O outcome;
        // Whether this look raised the repeat warning.
        bool repeat;
        // The number of root ports counted after this look.
        int counted;
    };
    struct Case
    {
        const char *name;
        int portsToSee;
        QList<Look> looks;
    };
    // a, b and c are ports 1 to 3 of the same bus; the two devices behind a hub share a's root
    // port; builtIn is flagged YES.
    const QVariant a = device("0x14100000"), b = device("0x14200000"), c = device("0x14300000");
    const QVariant behindHubA1 = device("0x14110000"), behindHubA2 = device("0x14120000");
    const QVariant builtIn = device("0x14500000", true);
    // Each look passes the whole list: a new root port gives anotherPort, reaching portsToSee
    // gives allPortsSeen, a root port already counted gives nothing with a warning, and built-in
    // devices are skipped. Going past portsToSee ({a, b} against 1) counts both yet gives nothing.
    const Case cases[] = {
        {"three ports one by one", 3,
         {{{}, O::nothing, false, 0}, {{a}, O::anotherPort, false, 1}, {{a, b}, O::anotherPort, false, 2},
          {{a, b, c}, O::allPortsSeen, false, 3}}},
        {"the same port again warns", 3,
         {{{a}, O::anotherPort, false, 1}, {{a}, O::nothing, true, 1}, {{a, b}, O::anotherPort, false, 2}}},
        {"a hub is one port", 2,
         {{{a, behindHubA1, behindHubA2}, O::anotherPort, false, 1}, {{a, behindHubA1, behindHubA2, b}, O::allPortsSeen, false, 2}}},
        {"a device behind a hub in a counted port warns", 2,
         {{{a}, O::anotherPort, false, 1}, {{a, behindHubA1}, O::nothing, true, 1}}},
        {"built-in devices never count", 1,
         {{{builtIn}, O::nothing, false, 0}, {{builtIn, a}, O::allPortsSeen, false, 1}}},
        {"two new ports in one batch", 2, {{{a, b}, O::allPortsSeen, false, 2}}},
        {"more ports than the model has", 1, {{{a, b}, O::nothing, false, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tally per case; the looks of one case share it.
        Tally tally;
        for (const Look &l : c.looks) {
            const Tally::Look look = tally.look(l.devices, c.portsToSee);
            EXPECT_EQ(look.outcome, l.outcome);
            EXPECT_EQ(look.repeatWarning, l.repeat);
            EXPECT_EQ(tally.countedPorts().size(), l.counted);
        }
    }
}

// Fixture on a Touch Bar MacBook Pro whose model facts give 2 USB-A and 2 USB-C ports, not run
// from a USB disk, with a port watcher matching IOUSBDevice before the screen exists.
class UsbScreen : public ScreenTestBase
{
public:
    void SetUp() override
    {
        ScreenTestBase::SetUp();
        NotificationCenter::defaultCenter().reset();
        // Earlier records are dropped, so the counts checked by hasLoggedRecord cover only this
        // test.
        drainLoggedRecords();
        useMachine("mbp15-intel-touchbar");
        delegate.setAllKeys({"Keyboard", "separator", "USB", "separator", "HDMI"});
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        delegate.setMacBookInfoDict({{"USB_TYPEA", 2}, {"USB_TYPEC", 2}});
        delegate.setIsInUSB(false);
        watcher = std::make_unique<GetSerialPortInfo>();
        // plug relies on this watcher: its arrivals are what the screen counts.
        watcher->detectUSBwithMatchingDict(platform::Matching::ofClass("IOUSBDevice"));
        screen = std::make_unique<UsbViewController>();
    }
    void TearDown() override
    {
        dropScreen(screen);
        watcher.reset();
        NotificationCenter::defaultCenter().reset();
        // Back on the default machine, since DesktopWithFourTypeAAndTwoTypeCPorts switches to the
        // iMac.
        useMachine("mbp15-intel-touchbar");
        ScreenTestBase::TearDown();
    }
    void show() { appear(*screen); }
    // Start, then OK on the remove sheet and on the insert sheet.
    void startAndAnswerSheets()
    {
        screen->startButtonPressed();
        ASSERT_EQ(sheetText(), "Unplug all USB devices from the Mac, then click OK.");
        answerSheet(*screen, 1000);
        ASSERT_EQ(sheetText(), "Plug a USB device into one of the USB ports.");
        answerSheet(*screen, 1000);
    }
    // An empty string when no sheet is attached, so tests check for "no sheet" with "".
    QString sheetText() const { return screen->attachedSheet() ? screen->attachedSheet()->text() : QString(); }
    // A flash drive in a port of the first controller, seen by the port watcher.
    static platform::EntryId plug(int port, platform::EntryId hub = platform::kNoEntry)
    {
        const platform::EntryId id =
            sim::attachUsbDevice({"Flash Drive", 0x781, 0x5567, port, false, platform::kNoEntry, hub});
        QCoreApplication::processEvents();
        return id;
    }

    std::unique_ptr<GetSerialPortInfo> watcher;
    std::unique_ptr<UsbViewController> screen;
};

TEST_F(UsbScreen, FourPortsOneByOnePassOnTheFourth)
{
    show();
    // The hint gives the two counts from the model facts and the ports tested out of their sum,
    // here 4.
    EXPECT_EQ(screen->hintLabel()->text(), "USB-A ports: 2     USB-C ports: 2\nPorts tested: 0 of 4");
    EXPECT_EQ(screen->PortCount(), 4);
    EXPECT_EQ(screen->deviceTable()->rowCount(), 0) << "devices present before are not listed";
    startAndAnswerSheets();
    EXPECT_EQ(sheetText(), "") << "the evaluation at the insert sheet's OK found nothing yet";
    EXPECT_EQ(marks, QStringList{"USB:-1"});

    plug(7);
    // Port 7 shows as location 0x14700000; port 10 later logs 0x14a00000, the port as one hex
    // digit.
    EXPECT_EQ(screen->locationIdArray(), QStringList{"0x14700000"});
    EXPECT_EQ(sheetText(), "Port detected. Now plug the USB device into another port that has not been tested yet.");
    EXPECT_EQ(screen->deviceTable()->rowCount(), 1);
    EXPECT_EQ(screen->deviceTable()->item(0, 3)->text(), "0x14700000");
    // Ten ticks of the count-down, which the next arrival puts back to 15.
    ticks(10);
    plug(8);
    EXPECT_EQ(screen->currentCountDownTime(), 15) << "every device update restarts the count";
    plug(9);
    EXPECT_TRUE(screen->isTesting());
    EXPECT_EQ(screen->hintLabel()->text(), "USB-A ports: 2     USB-C ports: 2\nPorts tested: 3 of 4")
        << "the page counts the ports seen";
    plug(10);
    // The fourth distinct port passes and ends the test.
    EXPECT_EQ(marks, (QStringList{"USB:-1", "USB:1"}));
    EXPECT_FALSE(screen->isTesting());
    EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusPassed);
    const QList<LoggedRecord> logs = drainLoggedRecords();
    EXPECT_TRUE(hasLoggedRecord(logs, "New USB locationID: 0x14a00000", 1));
    EXPECT_TRUE(hasLoggedRecord(logs, "locationIdArray.count: 4, PortCount = 4", 1));
    EXPECT_TRUE(hasLoggedRecord(logs, "USB Done", 1));

    // Further arrivals after the verdict count nothing.
    plug(11);
    // The verdict stays; an arrival after it adds no mark.
    EXPECT_EQ(marks.size(), 2);
}

TEST_F(UsbScreen, CasesOfOneRun)
{
    struct Case
    {
        const char *name;
        QVariantMap info;
        bool fromUsbDisk;
        std::function<void(UsbScreen &)> act;
        QStringList marks;
        QString sheet;      // the sheet up at the end
        int counted;
    };
    // 0 + 2 ports, so one counted port leaves the test running.
    const QVariantMap twoPorts{{"USB_TYPEA", 0}, {"USB_TYPEC", 2}};
    const Case cases[] = {
        {"replugging a port warns and counts it once", twoPorts, false,
         [](UsbScreen &t) {
             // Port 7 is removed and plugged again: the repeat sheet shows and the port is counted
             // once.
             const auto id = t.plug(7);
             sim::removeEntry(id);
             QCoreApplication::processEvents();
             t.plug(7);
         },
         {"USB:-1"}, "This port has already been tested. Plug the USB device into a port that has not been tested yet.", 1},
        {"a hub with two devices is one port", twoPorts, false,
         [](UsbScreen &t) {
             // The hub takes port 7, and the two devices behind it share its root port, so the
             // count stays at one.
             const auto hub = t.plug(7);
             t.plug(1, hub);
             t.plug(2, hub);
         },
         {"USB:-1"}, "This port has already been tested. Plug the USB device into a port that has not been tested yet.", 1},
        {"a built-in device is listed and never counted", twoPorts, false,
         [](UsbScreen &t) {
             // Built in: it gets a row with YES in column 4 but is never counted.
             sim::attachUsbDevice({"Internal Hub", 0x5AC, 0x8104, 12, true, platform::kNoEntry, platform::kNoEntry});
             QCoreApplication::processEvents();
             EXPECT_EQ(t.screen->deviceTable()->rowCount(), 1);
             EXPECT_EQ(t.screen->deviceTable()->item(0, 4)->text(), CustomUtil::langStr("LOCALIZE_COMMON_YES"));
         },
         {"USB:-1"}, "", 0},
        {"from a USB disk one port fewer", twoPorts, true, [](UsbScreen &t) { t.plug(7); }, {"USB:-1", "USB:1"}, "", 1},
        {"counts missing: not available with a message", {{"HDMI", 1}}, false, [](UsbScreen &) {},
         {"USB:-1", "USB:-2"}, "The USB port count of this model is not known, so the USB ports cannot be tested.", 0},
        {"counts 0: not available", {{"USB_TYPEA", 0}, {"USB_TYPEC", 0}}, false, [](UsbScreen &) {},
         {"USB:-1", "USB:-2"}, "The USB port count of this model is not known, so the USB ports cannot be tested.", 0},
        {"one count no number: not available", {{"USB_TYPEA", "two"}, {"USB_TYPEC", 2}}, false, [](UsbScreen &) {},
         {"USB:-1", "USB:-2"}, "The USB port count of this model is not known, so the USB ports cannot be tested.", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the fixture's screen, so the machine, marks, keys and facts are set
        // again each time.
        useMachine("mbp15-intel-touchbar");
        marks.clear();
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        delegate.setMacBookInfoDict(c.info);
        delegate.setIsInUSB(c.fromUsbDisk);
        show();
        // A testable count goes through both sheets; otherwise Start goes straight to not
        // available and its message sheet.
        if (UsbPortRules::portCount(c.info, c.fromUsbDisk).testable())
            startAndAnswerSheets();
        else
            screen->startButtonPressed();
        c.act(*this);
        EXPECT_EQ(marks, c.marks);
        EXPECT_EQ(sheetText(), c.sheet);
        EXPECT_EQ(screen->locationIdArray().size(), c.counted);
        screen->viewWillDisappear();
        // Leaving the page takes down whatever sheet the case left up.
        EXPECT_EQ(sheetText(), "") << "leaving the page ends the sheet";
    }
    const QList<LoggedRecord> logs = drainLoggedRecords();
    EXPECT_TRUE(hasLoggedRecord(logs, "USB Repeat Warning", 2));
    EXPECT_TRUE(hasLoggedRecord(logs, "Tessiv in USB", 1));
    EXPECT_TRUE(hasLoggedRecord(logs, "USB port count not a whole number 0..1000: USB_TYPEA = two", 2));
}

TEST_F(UsbScreen, APlugInWhileASheetIsUpEndsItAndIsCounted)
{
    // A plug-in while the remove sheet is up, then while the insert sheet is up.
    for (bool insertSheet : {false, true}) {
        SCOPED_TRACE(insertSheet ? "insert sheet" : "remove sheet");
        useMachine("mbp15-intel-touchbar");
        show();
        screen->startButtonPressed();
        if (insertSheet)
            answerSheet(*screen, 1000);
        ticks(4);
        plug(7);
        EXPECT_EQ(screen->locationIdArray(), QStringList{"0x14700000"});
        EXPECT_EQ(sheetText(), "Port detected. Now plug the USB device into another port that has not been tested yet.")
            << "the ended sheet leads nowhere; the evaluation shows its own";
        // The arrival after four ticks put the count-down back to 15.
        EXPECT_EQ(screen->currentCountDownTime(), 15);
        screen->viewWillDisappear();
    }
}

TEST_F(UsbScreen, NoDeviceFailsAtTheTimeOutAndAnAutoRunMovesOn)
{
    AutoRunControl::AutoRun()->setRunning(true);
    // With the auto run on, show starts the test; the remove sheet is up, and nothing is plugged.
    show(); // the auto run starts the test at once
    EXPECT_TRUE(screen->isTesting());
    EXPECT_EQ(sheetText(), "Unplug all USB devices from the Mac, then click OK.");
    // Past the time-out with no device, the test fails and the auto run then moves to row 4 in
    // processEvents.
    ticks(16);
    EXPECT_EQ(marks, (QStringList{"USB:-1", "USB:0"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.SelectedRow().value_or(-1), 4);
}

TEST_F(UsbScreen, TheTestsSheetGoesWhenTheExamFails)
{
    // Two ports, so one replugged port leaves the test running with the repeat sheet up.
    delegate.setMacBookInfoDict({{"USB_TYPEA", 0}, {"USB_TYPEC", 2}});
    for (bool timeOut : {true, false}) {
        SCOPED_TRACE(timeOut ? "time-out" : "Fail button");
        useMachine("mbp15-intel-touchbar");
        marks.clear();
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        show();
        startAndAnswerSheets();
        const auto id = plug(7);
        sim::removeEntry(id);
        QCoreApplication::processEvents();
        plug(7);
        ASSERT_EQ(sheetText(), "This port has already been tested. Plug the USB device into a port that has not been tested yet.");
        // The test fails by time-out or by the Fail button; either way the repeat sheet must go
        // with it.
        if (timeOut)
            ticks(16);
        else
            screen->failButton()->click();
        EXPECT_EQ(marks, (QStringList{"USB:-1", "USB:0"}));
        EXPECT_EQ(sheetText(), "") << "the already-tested sheet outlived the failure";
        screen->viewWillDisappear();
    }
}

TEST_F(UsbScreen, DesktopWithFourTypeAAndTwoTypeCPorts)
{
    // The iMac runs the program from a USB stick: five more ports to see, its keyboard and mouse
    // already plugged are not listed.
    useMachine("imac-intel");
    sim::setPreferredLanguages({"en-US"}); // the iMac's user reads Korean
    delegate.setMacBookInfoDict({{"USB_TYPEA", 4}, {"USB_TYPEC", 2}});
    delegate.setIsInUSB(true);
    show();
    // 4 + 2 minus the USB stick gives 5 ports to see.
    EXPECT_EQ(screen->PortCount(), 5);
    startAndAnswerSheets();
    // Four ports keep the test running; the fifth passes, and the table lists only these five
    // devices.
    for (int port : {3, 4, 5, 8})
        plug(port);
    EXPECT_EQ(marks, QStringList{"USB:-1"});
    plug(9);
    EXPECT_EQ(marks, (QStringList{"USB:-1", "USB:1"}));
    EXPECT_EQ(screen->deviceTable()->rowCount(), 5);

    // The table sorts the device list itself by a column.
    screen->sortByColumn(3, Qt::DescendingOrder);
    EXPECT_EQ(delegate.USBdeviceArray().first().toMap().value("locationID"), "0x14900000");
    EXPECT_EQ(screen->deviceTable()->item(0, 3)->text(), "0x14900000");
}

TEST_F(UsbScreen, NoPortCountMessageStandsOnceHoweverOftenStartIsPressed)
{
    delegate.setMacBookInfoDict({{"USB_TYPEA", 1}, {"USB_TYPEC", 0}});
    // 1 + 0 minus the disk leaves 0 to see, so the model is not testable.
    delegate.setIsInUSB(true); // the one port holds the program's disk: none to see
    show();
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        screen->startButtonPressed();
        // The message stands once in the hint, however many times Start is pressed.
        EXPECT_EQ(screen->hintLabel()->text(),
                  "USB-A ports: 1     USB-C ports: 0\n"
                  "The USB port count of this model is not known, so the USB ports cannot be tested.");
        // The message sheet is dismissed before the next Start; each Start adds -1 then -2.
        answerSheet(*screen, 1000);
    }
    EXPECT_EQ(marks, (QStringList{"USB:-1", "USB:-2", "USB:-1", "USB:-2"}));
}

} // namespace
