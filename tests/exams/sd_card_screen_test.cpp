// The SD card screen on machines with each kind of card reader: the remove and insert sheets, the
// probe once a second, a card inserted through the simulated Mac, the model without a slot, the
// one-shot probe of an auto run, failing registry queries and leaving the page.
#include "app/custom_util.h"
#include "exams/ports/sd_card_view_controller.h"
#include "exams/ports/thunderbolt_view_controller.h"
#include "support/log_records_capture.h"
#include "support/machine_screen_test_base.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace {

namespace sim = platform::sim;

// Fixture for one SD card screen on a simulated machine; each test picks a machine profile with
// useMachine and reads the results as "key:value" strings in marks.
class SdCardScreen : public MachineScreenTestBase
{
protected:
    void SetUp() override
    {
        MachineScreenTestBase::SetUp();
        // The sidebar's rows by index: SDcard is row 2, and Bluetooth is row 4 with a separator
        // between them. The hand-over checks below expect 4, so the separator at row 3 is skipped.
        delegate.setAllKeys({"USB", "separator", "SDcard", "separator", "Bluetooth"});
        // One entry per key in setAllKeys, matched by position; loops that record a pass set these
        // again before the next round.
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        // An SD_CARD fact of the number 1 gives a model with a slot, so Start runs the exam rather
        // than marking it not available.
        delegate.setMacBookInfoDict({{"SD_CARD", 1}});
    }
    void TearDown() override
    {
        dropScreen(screen);
        MachineScreenTestBase::TearDown();
    }

    // Builds the controller only once, so later calls bring back the same screen; tests rely on
    // viewWillDisappear to reset it between rounds.
    void show()
    {
        if (!screen)
            screen = std::make_unique<SdCardViewController>();
        appear(*screen);
    }
    // Start, then OK on the remove sheet and on the insert sheet: the probe runs.
    void startProbing()
    {
        screen->startButtonPressed();
        answerSheet(*screen, 1000);
        answerSheet(*screen, 1000);
        ASSERT_TRUE(screen->isProbing());
    }
    // The text the info label shows once a card or a built-in card device is seen, looked up
    // through the app's localisation.
    QString detected() const { return CustomUtil::langStr(QStringLiteral("LOCALIZE_EXAM_SDCARD_DETECTED")); }

    std::unique_ptr<SdCardViewController> screen;
};

TEST_F(SdCardScreen, EachKindOfReaderPassesOnItsOwn)
{
    // Each profile reaches the card through its own registry class: the failure cases below use
    // AppleUSB30XHCICardReaderPort for imac-intel, AppleSDXC for mbp18-apple-silicon and
    // AppleUSBCardReaderInterfaceNub for mbp13-sata.
    for (const char *profile : {"imac-intel", "mbp18-apple-silicon", "mbp13-sata"}) {
        SCOPED_TRACE(profile);
        useMachine(profile);
        // The previous round recorded a pass, so both the marks and the check keys are reset
        // before the screen is shown again.
        marks.clear();
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        show();
        startProbing();
        ticks(3);
        EXPECT_TRUE(screen->isTesting()) << "no card yet";
        EXPECT_TRUE(screen->sdCardInfoLabel()->text().isEmpty());
        ASSERT_TRUE(sim::insertSdCard());
        ticks(1);
        // Start records -1 and the probe that sees the card records 1; the three empty ticks
        // before it add nothing.
        EXPECT_EQ(marks, (QStringList{"SDcard:-1", "SDcard:1"}));
        EXPECT_EQ(screen->sdCardInfoLabel()->text(), detected());
        EXPECT_FALSE(screen->isProbing());
        EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusPassed);
        // Leaves the page so the next profile starts from an idle screen.
        screen->viewWillDisappear();
    }
}

TEST_F(SdCardScreen, CountDownAndProbeFollowTheSheets)
{
    useMachine("imac-intel");
    ASSERT_TRUE(sim::insertSdCard());
    show();
    screen->startButtonPressed();
    ticks(10);
    // A card is already in, yet ten ticks pass with no second mark because the remove sheet is
    // still up.
    EXPECT_EQ(marks, QStringList{"SDcard:-1"}) << "nothing is probed before the insert sheet's OK";
    answerSheet(*screen, 1000);
    // Each sheet's OK restarts the count-down at 15, even after the ten ticks that passed before
    // the first OK.
    EXPECT_EQ(screen->currentCountDownTime(), 15);
    ticks(10);
    answerSheet(*screen, 1000);
    EXPECT_EQ(screen->currentCountDownTime(), 15);
    ticks(1);
    EXPECT_EQ(marks, (QStringList{"SDcard:-1", "SDcard:1"}));

    // No card: the time-out fails the exam and the probe stops; with an auto run the next row is
    // selected at once.
    ASSERT_TRUE(sim::removeSdCard());
    // Per the test's comment, turning the auto run on starts the shown screen, so the two sheets
    // that follow belong to a new run.
    AutoRunControl::AutoRun()->setRunning(true); // starts the shown screen
    answerSheet(*screen, 1000);
    answerSheet(*screen, 1000);
    // Sixteen ticks outlast the 15-second count-down, so the time-out records 0.
    ticks(16);
    // The first two marks belong to the earlier pass; mid(2) checks only this run.
    EXPECT_EQ(marks.mid(2), (QStringList{"SDcard:-1", "SDcard:0"}));
    // The hand-over goes from SDcard at row 2 to Bluetooth at row 4.
    EXPECT_EQ(delegate.SelectedRow(), 4);
    EXPECT_FALSE(screen->isProbing());
}

TEST_F(SdCardScreen, ModelWithoutSlotIsNotAvailable)
{
    for (bool running : {false, true}) {
        SCOPED_TRACE(running ? "auto run" : "by hand");
        useMachine("macmini-m4");
        marks.clear();
        tabPosts = 0;
        delegate.setMacBookInfoDict({{"SD_CARD", 0}});
        // With the auto run on, showing the screen starts it, so Start is pressed only in the
        // by-hand round.
        AutoRunControl::AutoRun()->setRunning(running);
        show();
        if (!running)
            screen->startButtonPressed();
        EXPECT_EQ(marks, (QStringList{"SDcard:-1", "SDcard:-2"}));
        EXPECT_FALSE(screen->isTesting());
        EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusNotAvailable);
        // Twenty ticks are longer than the count-down, so any time-out would add a third mark.
        ticks(20);
        EXPECT_EQ(marks.size(), 2) << "the count-down stopped with not available";
        answerSheet(*screen, 1000);
        QCoreApplication::processEvents();
        // tabPosts counts the page changes that were posted; processEvents lets a queued one
        // arrive before the count is read.
        EXPECT_EQ(tabPosts, running ? 1 : 0) << "the next exam's page follows the sheet during an auto run";
        screen->viewWillDisappear();
        // Turned off so that the second round, and the loop below, begin by hand.
        AutoRunControl::AutoRun()->setRunning(false);
    }

    // A model fact that is missing (or not the number 0) means a slot.
    for (const QVariantMap &facts : {QVariantMap{}, QVariantMap{{"SD_CARD", "0"}}}) {
        // A missing fact, or the string "0", still counts as a slot: Start records only -1 and the
        // exam goes on.
        delegate.setMacBookInfoDict(facts);
        marks.clear();
        show();
        screen->startButtonPressed();
        EXPECT_EQ(marks, QStringList{"SDcard:-1"});
        EXPECT_TRUE(screen->isTesting());
        screen->viewWillDisappear();
    }
}

TEST_F(SdCardScreen, ReaderStatesThatAreNoCard)
{
    struct Case
    {
        const char *name;
        const char *profile;
        std::function<void()> change;
        const char *logged;
        // Log level that hasLoggedRecord must match; the reader-state cases use 1 and the
        // failed-query cases use 3.
        uint level;
    };
    // An invalid QVariant removes the property from the simulated reader entry instead of setting
    // it.
    const auto setOnReader = [](const char *key, const QVariant &value) {
        const platform::EntryId reader = sim::entryById(QStringLiteral("sd-reader"));
        if (value.isValid())
            sim::setRegistryProperty(reader, QString::fromLatin1(key), value);
        else
            sim::removeRegistryProperty(reader, QString::fromLatin1(key));
    };
    const Case cases[] = {
        {"a port without port-status", "imac-intel", [&] { setOnReader("port-status", QVariant()); },
         "SD port-status: 0", 1},
        {"Card Present other than 1", "mbp18-apple-silicon", [&] { setOnReader("Card Present", qlonglong(2)); },
         "Card Present = 2", 1},
        {"Card Present as text", "mbp18-apple-silicon", [&] { setOnReader("Card Present", "1"); },
         "Card Present = 1", 1},
        {"the port query fails", "imac-intel",
         [] {
             // The card is inserted first, so only the injected failure keeps it from being seen.
             sim::insertSdCard();
             sim::injectFailure("registry.match:AppleUSB30XHCICardReaderPort");
         },
         "Failed to find AppleUSB30XHCICardReaderPort.", 3},
        {"the SDXC query fails", "mbp18-apple-silicon",
         [] {
             sim::insertSdCard();
             sim::injectFailure("registry.match:AppleSDXC");
         },
         "Failed to find AppleSDXC.", 3},
        {"the card reader nub query fails", "mbp13-sata",
         [] {
             sim::insertSdCard();
             sim::injectFailure("registry.match:com_apple_driver_AppleUSBCardReaderInterfaceNub");
         },
         "Failed to find AppleUSBCardReaderInterfaceNub.", 3},
        {"the port's properties cannot be read", "imac-intel",
         [] {
             sim::insertSdCard();
             sim::injectFailure("registry.properties:sd-reader");
         },
         "Failed to find IORegistryEntryCreateCFProperties for AppleUSB30XHCICardReaderPort.", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        useMachine(c.profile);
        marks.clear();
        show();
        startProbing();
        c.change();
        // Clears the records logged so far, so the check below sees only what the next two probes
        // log.
        drainLoggedRecords();
        ticks(2);
        EXPECT_EQ(marks, QStringList{"SDcard:-1"});
        // None of these states ends the exam; the probe keeps polling.
        EXPECT_TRUE(screen->isProbing()) << "the probe goes on";
        const QList<LoggedRecord> records = drainLoggedRecords();
        EXPECT_TRUE(hasLoggedRecord(records, QString::fromLatin1(c.logged), c.level));
        screen->viewWillDisappear();
        // Without this, the failure would also break the next case's queries.
        sim::clearFailures();
    }
}

TEST_F(SdCardScreen, AutoRunProbesOnceOnArrival)
{
    useMachine("mbp18-apple-silicon");
    ASSERT_TRUE(sim::insertSdCard());
    // With no auto run, arriving on the page neither starts the exam nor probes.
    show(); // no auto run: the screen waits
    EXPECT_TRUE(marks.isEmpty());
    screen->viewWillDisappear();

    AutoRunControl::AutoRun()->setRunning(true);
    show();
    // Arriving during an auto run starts the exam and probes once at once; the card is already in,
    // so it passes straight away.
    EXPECT_EQ(marks, (QStringList{"SDcard:-1", "SDcard:1"}));
    EXPECT_FALSE(screen->isProbing());
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.SelectedRow(), 4) << "the pass hands over";
    // The page change ends the remove sheet; no insert sheet follows.
    screen->viewWillDisappear();
    EXPECT_EQ(screen->attachedSheet(), nullptr);

    // Done again after the pass records nothing new, but still hands over.
    delegate.setSelectedRow(2);
    screen->DoneButtonPressed();
    QCoreApplication::processEvents();
    EXPECT_EQ(marks.size(), 2);
    EXPECT_EQ(delegate.SelectedRow(), 4);
}

TEST_F(SdCardScreen, LeavingStopsEverything)
{
    useMachine("imac-intel");
    show();
    startProbing();
    // A built-in device whose name marks it as a card reader, given as the delegate's USB list.
    delegate.setUSBdeviceArray({QVariantMap{{"deviceName", "Built-in SD Card Reader"}, {"builtIn", "YES"}}});
    ticks(1);
    EXPECT_EQ(screen->sdCardInfoLabel()->text(), detected()) << "a built-in card device changes the label";
    EXPECT_TRUE(screen->isTesting()) << "and only the label";

    screen->viewWillDisappear();
    EXPECT_FALSE(screen->isProbing());
    EXPECT_TRUE(screen->sdCardInfoLabel()->text().isEmpty());
    // Leaving also empties the delegate's USB device list.
    EXPECT_TRUE(delegate.USBdeviceArray().isEmpty());
    // A card inserted after leaving, followed by twenty ticks, records nothing.
    sim::insertSdCard();
    ticks(20);
    EXPECT_EQ(marks, QStringList{"SDcard:-1"}) << "nothing is recorded after leaving";

    // Leaving with the insert sheet up ends it and starts no probe.
    show();
    screen->startButtonPressed();
    // Only the remove sheet is answered, so the insert sheet is up when the page is left.
    answerSheet(*screen, 1000);
    ASSERT_NE(screen->attachedSheet(), nullptr);
    screen->viewWillDisappear();
    EXPECT_EQ(screen->attachedSheet(), nullptr);
    EXPECT_FALSE(screen->isProbing());
}

TEST_F(SdCardScreen, NotAvailableButtonStopsTheCountDown)
{
    useMachine("imac-intel");
    show();
    screen->startButtonPressed();
    // The not-available button only has to be visible to the screen, so this check works without a
    // shown top-level window.
    ASSERT_TRUE(screen->notAvailableButton()->isVisibleTo(screen.get()));
    screen->notAvailableButton()->click();
    ticks(20);
    // The click records -2, and the twenty ticks afterwards add no time-out mark.
    EXPECT_EQ(marks, (QStringList{"SDcard:-1", "SDcard:-2"}));
    EXPECT_FALSE(screen->isTesting());
}

TEST_F(SdCardScreen, BooleansCountAsNumbers)
{
    // The registry may give "Card Present" as a boolean: true is the number 1, a card.
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "true" : "false");
        useMachine("mbp18-apple-silicon");
        marks.clear();
        delegate.setCheckKeys({-1, -3, -1, -3, -1});
        show();
        startProbing();
        // A boolean true is read as the number 1, so it counts as a card; false leaves the probe
        // running.
        sim::setRegistryProperty(sim::entryById(QStringLiteral("sd-reader")), QStringLiteral("Card Present"), present);
        ticks(1);
        EXPECT_EQ(marks, (present ? QStringList{"SDcard:-1", "SDcard:1"} : QStringList{"SDcard:-1"}));
        EXPECT_EQ(screen->isProbing(), !present);
        screen->viewWillDisappear();
    }

    // A model fact of false is the number 0: no slot.
    useMachine("macmini-m4");
    marks.clear();
    // A boolean false here counts as the number 0, just like the macmini-m4 round with a numeric
    // 0.
    delegate.setMacBookInfoDict({{"SD_CARD", false}});
    show();
    screen->startButtonPressed();
    EXPECT_EQ(marks, (QStringList{"SDcard:-1", "SDcard:-2"}));
}

// Laid out as the other test pages at any size: the title at the top, the status line under it and
// the count-down just above Start; the page's free room is not spread between them.
TEST_F(SdCardScreen, LaidOutAsTheOtherTestPages)
{
    show();
    // The Thunderbolt page is the reference layout that the SD card page must match.
    ThunderboltViewController other;
    const auto top = [](QWidget &page, const char *name) {
        return page.findChild<QWidget *>(QString::fromLatin1(name))->geometry().top();
    };
    for (const QSize size : {QSize(1180, 940), QSize(700, 520)}) {
        SCOPED_TRACE(size.height());
        for (QWidget *page : {static_cast<QWidget *>(screen.get()), static_cast<QWidget *>(&other)}) {
            page->resize(size);
            // Activating the layouts places the children at the new size without showing either
            // page.
            page->layout()->activate();
        }
        EXPECT_EQ(top(*screen, "TitleLabel"), top(other, "TitleLabel"));
        EXPECT_EQ(top(*screen, "CountDownLabel"), top(other, "CountDownLabel"));
        EXPECT_EQ(top(*screen, "StartButton"), top(other, "StartButton"));
        // For example, at 520 high the status line must start above 130.
        EXPECT_LT(top(*screen, "SdCardInfoLabel"), size.height() / 4) << "the status line right under the title";
    }
}

} // namespace
