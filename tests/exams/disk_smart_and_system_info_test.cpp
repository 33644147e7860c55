/*
 * Tests the disk SMART exam and the system-info exam at two levels: the pure functions
 * (DiskSmartVerdict::judge, systemInfoQuestions, systemInfoDiskRows) against tables of cases, and
 * the view controllers shown through ScreenHookTest. A screen test fills the delegate's data and
 * deviceInfo properties, shows the screen, presses Start, moves virtual time with
 * TimeSeam::advance or ticks, and reads the recorded `marks` as "Key:value" strings. In these
 * expectations -1 follows a start, 1 a pass, 0 a failure and -2 not available. The per-machine
 * tests switch the simulated Mac with useMachine and run the real disk and SMART readers through
 * MachineFacts before showing a screen.
 */
#include "app/custom_util.h"
#include "app/app_delegate.h"
#include "app/timer_seam.h"
#include "exams/ports/disk_smart_verdict.h"
#include "exams/ports/disk_smart_view_controller.h"
#include "exams/ports/system_info_questions.h"
#include "exams/ports/system_info_view_controller.h"
#include "shell/auto_run_control.h"
#include "probes/disk_info.h"
#include "probes/disk_smart.h"
#include "support/machine_screen_test_base.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QPointer>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QTableWidget>

#include <functional>
#include <memory>

namespace {

// One SMART entry, a map from a disk's BSD name to its status text; lists of these are what judge,
// setDiskSMART and systemInfoDiskRows take.
QVariantMap disk(const char *name, const char *status) { return {{name, status}}; }

// A delegate with a device-information object, virtual time, a recorder that keeps the marks and
// the simulated Mac.
class ScreenHookTest : public MachineScreenTestBase
{
protected:
    // Makes the given key the delegate's only exam, tags a new screen with it and runs it through
    // appear, so the screen has loaded its data before the caller looks at it.
    template <typename Screen>
    std::unique_ptr<Screen> shownScreen(const char *key)
    {
        delegate.setAllKeys({key});
        auto screen = std::make_unique<Screen>();
        screen->setExamKey(key);
        appear(*screen);
        return screen;
    }
};

TEST_F(ScreenHookTest, SystemInfoQuestionGoesWithItsTest)
{
    deviceInfo.setProperty("ModelNameFromWeb", "MacBook Air (M2, 2022)");
    auto screen = shownScreen<SystemInfoViewController>("SystemInfo");
    // Deferred deletes are flushed first: a sheet closed with deleteLater stays alive and may stay
    // visible until then, and only after deletion does the QPointer turn null.
    const auto stillOnScreen = [](const QPointer<QMessageBox> &sheet) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !sheet.isNull() && sheet->isVisible();
    };

    // The count-down runs out with the question open: failed, and the question is gone.
    screen->startButtonPressed();
    QPointer<QMessageBox> sheet = screen->attachedSheet();
    ASSERT_TRUE(stillOnScreen(sheet));
    // Nobody answers before the count-down runs out, so the verdict is a failure (0) and not a
    // not-available mark.
    ticks(16);
    EXPECT_EQ(marks.last(), "SystemInfo:0");
    EXPECT_FALSE(stillOnScreen(sheet)) << "the question outlived its timed-out exam";

    // The page is left with the question open: nothing recorded, and the question is gone.
    screen->startButtonPressed();
    sheet = screen->attachedSheet();
    ASSERT_TRUE(stillOnScreen(sheet));
    // The count is taken before leaving so the check proves that leaving adds no mark at all.
    const qsizetype recorded = marks.size();
    screen->viewWillDisappear();
    EXPECT_FALSE(stillOnScreen(sheet)) << "the question outlived its page";
    EXPECT_EQ(marks.size(), recorded);
}

} // namespace

// In these cases "No Error" is healthy, any other known status fails, and "<unknown>" or "unknown"
// is left out of the verdict but still appears in the text; with only unknowns, no data or no
// SMART support the verdict is notAvailable, and without support the text is empty even though a
// disk is given.
TEST(DiskSmartVerdict, JudgesEveryDiskWithAKnownStatus)
{
    using DiskSmartVerdict::Verdict;
    struct Case
    {
        const char *name;
        QVariantList disks;
        bool supported;
        Verdict verdict;
        const char *statusText;
    };
    const QList<Case> cases{
        {"one healthy disk", {disk("disk0", "No Error")}, true, Verdict::passed, "disk0 S.M.A.R.T.:No Error"},
        {"a faulty second disk fails the exam, and shows", {disk("disk0", "No Error"), disk("disk1", "Error 0x04")},
         true, Verdict::failed, "disk0 S.M.A.R.T.:No Error; disk1 S.M.A.R.T.:Error 0x04"},
        {"a self-test status is no health", {disk("disk0", "Test in progress")}, true, Verdict::failed,
         "disk0 S.M.A.R.T.:Test in progress"},
        {"every healthy disk is named", {disk("disk0", "No Error"), disk("disk2", "No Error")}, true,
         Verdict::passed, "disk0 S.M.A.R.T.:No Error; disk2 S.M.A.R.T.:No Error"},
        {"an unknown status is not judged", {disk("disk0", "<unknown>"), disk("disk1", "No Error")}, true,
         Verdict::passed, "disk0 S.M.A.R.T.:<unknown>; disk1 S.M.A.R.T.:No Error"},
        {"only unknown statuses", {disk("disk0", "unknown")}, true, Verdict::notAvailable, "disk0 S.M.A.R.T.:unknown"},
        {"no SMART data", {}, true, Verdict::notAvailable, ""},
        {"SMART not supported", {disk("disk0", "No Error")}, false, Verdict::notAvailable, ""},
    };
    for (const Case &c : cases) {
        // Tags each failure with the case name, since all cases share one test.
        SCOPED_TRACE(c.name);
        const DiskSmartVerdict::Judgement judgement = DiskSmartVerdict::judge(c.disks, c.supported);
        EXPECT_EQ(judgement.verdict, c.verdict);
        EXPECT_EQ(judgement.statusText, QString::fromLatin1(c.statusText));
    }
}

TEST_F(ScreenHookTest, DiskSmartJudgesOneSecondAfterStart)
{
    delegate.setDiskSMART({disk("disk0", "No Error")});
    deviceInfo.setProperty("isSupportSMART", true);
    auto screen = shownScreen<DiskSmartViewController>("DiskSMART");
    // Before judging the label shows only its placeholder text.
    EXPECT_FALSE(screen->smartStatusLabel()->placeholderText().isEmpty());
    // The screen starts observing the auto-run when it appears, before any Start.
    EXPECT_TRUE(screen->isObservingAutoRun());

    screen->startButtonPressed();
    // The start mark comes at once; the verdict waits for the timer.
    EXPECT_EQ(marks, QStringList{"DiskSMART:-1"});
    TimeSeam::advance(999);
    EXPECT_EQ(marks.size(), 1);
    // The verdict lands at exactly 1000 ms: after 999 ms there is still one mark, one more
    // millisecond brings the pass.
    TimeSeam::advance(1);
    EXPECT_EQ(marks, (QStringList{"DiskSMART:-1", "DiskSMART:1"}));
    EXPECT_EQ(screen->smartStatusLabel()->text(), "disk0 S.M.A.R.T.:No Error");
    // Judging ends the test, so a later Start begins a new one.
    EXPECT_FALSE(screen->isTesting());
}

TEST_F(ScreenHookTest, DiskSmartVerdictPendingAtStopIsDropped)
{
    delegate.setDiskSMART({disk("disk0", "Error 0x04")});
    deviceInfo.setProperty("isSupportSMART", true);
    auto screen = shownScreen<DiskSmartViewController>("DiskSMART");
    screen->startButtonPressed();
    // Halfway to the one-second verdict, so it is still pending when Start is pressed again.
    TimeSeam::advance(500);
    screen->startButtonPressed(); // stops the test
    // Well past the 1000 ms point: a timer that was not cancelled would have recorded a failure
    // for "Error 0x04" here.
    TimeSeam::advance(2000);
    EXPECT_EQ(marks, QStringList{"DiskSMART:-1"});

    screen->startButtonPressed();
    screen->viewWillDisappear(); // leaving the screen drops it as well
    TimeSeam::advance(2000);
    EXPECT_EQ(marks, (QStringList{"DiskSMART:-1", "DiskSMART:-1"}));
}

TEST_F(ScreenHookTest, DiskSmartWithoutDataIsNotAvailableHoweverTheSheetEnds)
{
    // No SMART data: the sheet's closing records not available, and that is the final mark, never
    // the time-out's failure.
    struct Case
    {
        const char *name;
        std::function<void(DiskSmartViewController &)> end;
    };
    const auto asOperator = [](SheetEnding how) {
        return [how](DiskSmartViewController &s) { endSheetAsOperator(s, how); };
    };
    const Case cases[] = {
        {"its button", asOperator(SheetEnding::button)},
        {"Escape", asOperator(SheetEnding::escape)},
        {"its window closed", asOperator(SheetEnding::windowClosed)},
        {"the time-out", [](DiskSmartViewController &) { ticks(16); }},
        {"a second Start", [](DiskSmartViewController &s) { s.startButtonPressed(); }},
    };
    // Empty SMART data with SMART supported makes judge return notAvailable, which opens the sheet
    // this test ends in five ways.
    delegate.setDiskSMART({});
    deviceInfo.setProperty("isSupportSMART", true);
    // A 15-second count-down, so that ticks(16) in the time-out case runs past it.
    AutoRunControl::AutoRun()->setStartSecond(15);
    auto screen = shownScreen<DiskSmartViewController>("DiskSMART");
    delegate.setCheckKeys({-1});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same screen serves every case, so each case also proves that the previous ending
        // left it ready to start again.
        marks.clear();
        screen->startButtonPressed();
        // One second in, the no-data judgement arrives and attaches the sheet.
        TimeSeam::advance(1000);
        ASSERT_NE(screen->attachedSheet(), nullptr);
        c.end(*screen);
        // Whatever ends the sheet, the final mark is -2, never the time-out's 0.
        EXPECT_EQ(marks, (QStringList{"DiskSMART:-1", "DiskSMART:-2"}));
        EXPECT_EQ(screen->attachedSheet(), nullptr);
        EXPECT_FALSE(screen->isTesting());
        EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusNotAvailable);
        // Twenty ticks outlast the 15-second count-down, so a count-down still running would add a
        // mark here.
        ticks(20);
        EXPECT_EQ(marks.size(), 2) << "nothing recorded over it";
    }

    // Leaving the page ends the sheet with no verdict, as it ends any test.
    marks.clear();
    screen->startButtonPressed();
    // Again one second so the sheet is open before the page is left.
    TimeSeam::advance(1000);
    ASSERT_NE(screen->attachedSheet(), nullptr);
    screen->viewWillDisappear();
    EXPECT_EQ(marks, QStringList{"DiskSMART:-1"});
}

TEST_F(ScreenHookTest, DiskSmartWithoutDataUnderAnAutoRunMovesOnAsNotAvailable)
{
    // Without SMART support the data below is ignored and the verdict is not available.
    deviceInfo.setProperty("isSupportSMART", false);
    delegate.setDiskSMART({disk("disk0", "No Error")});
    AutoRunControl::AutoRun()->setStartSecond(15);
    // Row 2 is USB, the key after the separator; the check keys give each row its starting state.
    delegate.setAllKeys({"DiskSMART", "separator", "USB"});
    delegate.setCheckKeys({-1, -3, -1});
    auto screen = std::make_unique<DiskSmartViewController>();
    screen->setExamKey("DiskSMART");
    appear(*screen);
    AutoRunControl::AutoRun()->setRunning(true); // starts the shown screen
    TimeSeam::advance(1000);
    ASSERT_NE(screen->attachedSheet(), nullptr);
    // With nobody answering under the auto-run, the sheet still ends as not available (-2), not as
    // a time-out failure.
    ticks(16); // nobody answers
    EXPECT_EQ(marks, (QStringList{"DiskSMART:-1", "DiskSMART:-2"}));
    // Moving to the next exam is checked only after the event loop runs, so it is not done inside
    // the mark.
    QCoreApplication::processEvents();
    EXPECT_EQ(delegate.SelectedRow(), 2) << "the run moves on";
    // Stops the run on the object AutoRun() returns, which later tests reach as well.
    AutoRunControl::AutoRun()->setRunning(false);
}

// The page reads from the top: the title at the top edge, the status and the disks in the middle,
// the count-down right above the Start button; the status line is no empty input field.
TEST_F(ScreenHookTest, DiskSmartPageIsLaidOutTopToBottom)
{
    delegate.setDiskSMART({disk("disk0", "No Error"), disk("disk1", "Error 0x04")});
    deviceInfo.setProperty("isSupportSMART", true);
    auto screen = shownScreen<DiskSmartViewController>("DiskSMART");
    // A fixed size and an activated layout give real geometries to compare; without them the
    // widgets keep their default sizes.
    screen->resize(900, 700);
    screen->show();
    screen->layout()->activate();
    const QWidget *title = screen->outlets().titleLabel;
    const QWidget *countDown = screen->outlets().countDownLabel;
    const QWidget *start = screen->outlets().startButton;
    EXPECT_LT(title->geometry().top(), 40);
    EXPECT_LE(title->height(), title->sizeHint().height() + 10) << "the title takes no spare height";
    EXPECT_LE(start->geometry().top() - countDown->geometry().bottom(), 20) << "the count-down sits on Start";
    EXPECT_LE(countDown->height(), countDown->sizeHint().height() + 10);
    EXPECT_FALSE(screen->smartStatusLabel()->hasFrame());
    const QRect table = screen->diskTable()->geometry();
    EXPECT_GT(table.top(), title->geometry().bottom());
    // The table lies wholly between the title and the count-down.
    EXPECT_LT(table.bottom(), countDown->geometry().top());
    EXPECT_EQ(screen->diskTable()->rowCount(), 2);

    // Judged, the rows keep their place and gain their marks: the failing disk is the reason.
    screen->startButtonPressed();
    TimeSeam::advance(1000);
    screen->layout()->activate();
    // Judging fills cells and icons without moving or resizing the table.
    EXPECT_EQ(screen->diskTable()->geometry(), table);
    EXPECT_EQ(marks.last(), "DiskSMART:0");
    EXPECT_EQ(screen->diskTable()->item(1, 1)->text(), "Error 0x04");
    // Column 0 of the failing row keeps its health in Qt::UserRole and gains an icon; column 1
    // keeps the raw status.
    EXPECT_EQ(screen->diskTable()->item(1, 0)->data(Qt::UserRole).toInt(), int(DiskSmartVerdict::Health::fault));
    EXPECT_FALSE(screen->diskTable()->item(1, 0)->icon().isNull());
    screen->viewWillDisappear();
}

TEST(SystemInfoQuestions, WhatIsAskedAndShown)
{
    SystemInfoFacts facts;
    facts.modelNameFromWeb = "MacBook Pro (14-inch, 2021)";
    facts.modelID = "MacBookPro18,3";
    facts.modelCapacities = {"256", "1000"};
    facts.physicalMemory = "16";

    QList<SystemInfoQuestion> questions = systemInfoQuestions(facts);
    // The three questions asked here are the model name, the disk capacities and the memory, in
    // that order.
    ASSERT_EQ(questions.size(), 3); // no production date: not asked
    EXPECT_EQ(questions.at(0).fieldText, facts.modelNameFromWeb);
    EXPECT_FALSE(questions.at(0).twoLines);
    EXPECT_EQ(questions.at(1).kind, SystemInfoQuestion::Kind::rom);
    // Each capacity is written as its value, " GB" and a trailing space, so the text ends in a
    // space.
    EXPECT_EQ(questions.at(1).fieldText, "256 GB 1000 GB ");
    EXPECT_EQ(questions.at(2).fieldText, "16 GB");

    // With a production year and week a date question is added at index 1, giving four questions.
    facts.produceYear = "2021";
    facts.produceWeek = "45";
    struct HintCase { const char *modelID; const char *hint; };
    // The hint suffix follows the model ID: iMac gives IMAC, Macmini and MacPro give MACMINI,
    // MacBookAir and the Mac14,7 ID give MACBOOK.
    for (const HintCase &c : {HintCase{"iMac21,1", "IMAC"}, {"Macmini9,1", "MACMINI"}, {"MacPro7,1", "MACMINI"},
                              {"MacBookAir10,1", "MACBOOK"}, {"Mac14,7", "MACBOOK"}}) {
        facts.modelID = c.modelID;
        questions = systemInfoQuestions(facts);
        ASSERT_EQ(questions.size(), 4);
        EXPECT_EQ(questions.at(1).fieldText, "2021 Week 45");
        EXPECT_TRUE(questions.at(1).informativeKey.endsWith(QLatin1String("_HINT_") + c.hint)) << c.modelID;
    }

    // A 40-character name starting with "MacBook Pro": it goes on two lines, the first holding
    // those eleven characters and the second the 29 x's left.
    facts.modelNameFromWeb = QString(40, QLatin1Char('x')).replace(0, 11, "MacBook Pro");
    const SystemInfoQuestion model = systemInfoQuestions(facts).first();
    EXPECT_TRUE(model.twoLines);
    EXPECT_EQ(model.fieldText, "MacBook Pro\n" + QString(29, QLatin1Char('x')));
}

TEST(SystemInfoQuestions, LongModelNamesAreCutBetweenCharacters)
{
    // Lengths and the cut count characters: a surrogate pair or a letter with its combining mark
    // is one character, and the line break never falls inside one.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");   // one character, two UTF-16 units
    // Two UTF-16 units that count as one character, like the emoji.
    const QString eAcute = QString::fromUtf8("e\xCC\x81");           // e and a combining acute
    struct Case { QString name; bool twoLines; QString firstLine; };
    const Case cases[] = {
        {"MacBook Pr" + emoji + QString(29, 'x'), true, "MacBook Pr" + emoji},
        {"MacBook P" + eAcute + "o" + QString(29, 'x'), true, "MacBook P" + eAcute + "o"},
        {QString(37, 'x') + emoji + emoji, false, {}}, // 39 characters in 41 units: one line
    };
    SystemInfoFacts facts;
    for (const Case &c : cases) {
        facts.modelNameFromWeb = c.name;
        const SystemInfoQuestion model = systemInfoQuestions(facts).first();
        EXPECT_EQ(model.twoLines, c.twoLines) << qPrintable(c.name);
        if (c.twoLines)
            EXPECT_EQ(model.fieldText, c.firstLine + '\n' + c.name.mid(c.firstLine.size())) << qPrintable(c.name);
        else
            EXPECT_EQ(model.fieldText, c.name);
    }
}

TEST(SystemInfoQuestions, DiskRowsPerDiskAndVolume)
{
    SystemInfoDisks disks;
    // Mount points come in as file URLs; the second lies under the first.
    disks.mountPaths = {"file:///Volumes/Work/", "file:///Volumes/Work/Data/", "file:///Volumes/External/"};
    disks.capacities = {QVariantList{"100 GB", "494 GB"}, QVariantList{"100 GB", "494 GB"},
                        QVariantList{"1 TB", "2 TB"}};
    disks.models = {"APPLE SSD AP0512Q"};
    disks.bsdNames = {"disk0"};
    // Only disk0 has a model and BSD name, so disk3's error has no row to appear in.
    const auto rows = systemInfoDiskRows(disks, {disk("disk0", "No Error"), disk("disk3", "Error 0x01")});
    QStringList values;
    for (const auto &row : rows)
        values.append(row.second);
    // The data volume lies under the first volume's location: one disk with the first disk's SMART
    // status; the external volume starts another disk, beyond the model list.
    const QString work = "Free: 100 GB / Total: 494 GB";
    // Mount points are shown as paths, not as file addresses.
    EXPECT_EQ(values, (QStringList{"APPLE SSD AP0512Q", "No Error", "/Volumes/Work", work,
                                   "/Volumes/Work/Data", work, "", "/Volumes/External",
                                   "Free: 1 TB / Total: 2 TB"}));

    // A lone root volume with no capacities, models, names or SMART data still gives three rows:
    // the model placeholder, the mount point and one more.
    const auto none = systemInfoDiskRows({{"file:///"}, {}, {}, {}}, {});
    ASSERT_EQ(none.size(), 3);
    EXPECT_EQ(none.at(0).second, "No Model Name");
    EXPECT_EQ(none.at(1).second, "/");
}

TEST_F(ScreenHookTest, SystemInfoPassesWhenEveryFactIsConfirmed)
{
    deviceInfo.setProperty("ModelNameFromWeb", "Mac mini (M2, 2023)");
    deviceInfo.setProperty("sysModelID", "Mac14,3");
    deviceInfo.setProperty("ProduceYear", 2023);
    deviceInfo.setProperty("ProduceWeek", 12);
    deviceInfo.setProperty("sysPhysicalMemory", "8");
    deviceInfo.setProperty("sysSerialNumber", "C02ZX0AAMD6M");
    auto screen = shownScreen<SystemInfoViewController>("SystemInfo");
    // With every fact set, the first table has six rows and the second five.
    EXPECT_EQ(screen->infoTable(0)->rowCount(), 6);
    EXPECT_EQ(screen->infoTable(1)->rowCount(), 5);

    screen->startButtonPressed();
    ASSERT_EQ(screen->questions().size(), 4);
    // Each confirmation gives the full countdown again: four answers 14 s apart never time out.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(screen->currentQuestion(), i);
        TimeSeam::advance(14000);
        // 1000 is taken as a confirmation here; 1001, in the next test, as a rejection.
        answerSheet(*screen, 1000);
    }
    EXPECT_EQ(marks, (QStringList{"SystemInfo:-1", "SystemInfo:1"}));
    EXPECT_EQ(screen->attachedSheet(), nullptr);
}

TEST_F(ScreenHookTest, SystemInfoFailsOnTheFirstWrongAnswer)
{
    deviceInfo.setProperty("ModelNameFromWeb", "MacBook Air (M2, 2022)");
    // A year of 0 drops the date question though the week is set.
    deviceInfo.setProperty("ProduceYear", 0); // not decoded: the date is not asked
    deviceInfo.setProperty("ProduceWeek", 30);
    auto screen = shownScreen<SystemInfoViewController>("SystemInfo");
    screen->startButtonPressed();
    EXPECT_EQ(screen->questions().size(), 3);
    // The first answer is wrong, so the exam fails without asking the other two.
    answerSheet(*screen, 1001);
    EXPECT_EQ(marks, (QStringList{"SystemInfo:-1", "SystemInfo:0"}));
    EXPECT_EQ(screen->attachedSheet(), nullptr);

    // Leaving with a question open records nothing.
    screen->startButtonPressed();
    ASSERT_NE(screen->attachedSheet(), nullptr);
    screen->viewWillDisappear();
    // -1, 0 and the second start's -1: leaving adds nothing.
    EXPECT_EQ(marks.size(), 3);
    EXPECT_EQ(screen->attachedSheet(), nullptr);
}

namespace {

// What the disk reader and the SMART reader find on a machine, handed to the application state.
class MachineFacts
{
public:
    // Points the delegate at this object's own disk reader, so an instance must outlive any screen
    // shown with it; the tests reset setDiskInfo(nullptr) before it goes out of scope.
    explicit MachineFacts(AppDelegate &delegate)
    {
        // Cleared first so that any SMART data a screen sees afterwards comes from these two reads
        // of the current machine profile.
        delegate.setDiskSMART({});
        delegate.setDiskInfo(&disks);
        GetSMART smart;
        smart.GetSMARTstatus();
        smart.GetNVMESMARTstatus();
    }
    getDiskInfo disks;
};

} // namespace

TEST_F(ScreenHookTest, DiskSmartOnEachKindOfMac)
{
    struct Case
    {
        const char *profile;
        int mark;
        const char *statusText;
    };
    const Case cases[] = {
        {"mbp15-intel-touchbar", 1, "disk0 S.M.A.R.T.:No Error"},
        {"mbp18-apple-silicon", 1, "disk0 S.M.A.R.T.:No Error"},
        {"mba-m2", 0, "disk0 S.M.A.R.T.:Error 0x04"}, // its drive's critical-warning byte is 0x04
        {"imac-intel", 1, "disk1 S.M.A.R.T.:No Error; disk0 S.M.A.R.T.:No Error"}, // a hard disk and an SSD
        {"macmini-m4", 1, "disk0 S.M.A.R.T.:No Error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.profile);
        // Switches the simulated Mac before the readers run, so each case reads its own profile.
        useMachine(c.profile);
        marks.clear();
        const MachineFacts facts(delegate);
        auto screen = shownScreen<DiskSmartViewController>("DiskSMART");
        screen->startButtonPressed();
        TimeSeam::advance(1000);
        EXPECT_EQ(marks, (QStringList{"DiskSMART:-1", QStringLiteral("DiskSMART:%1").arg(c.mark)}));
        EXPECT_EQ(screen->smartStatusLabel()->text(), QString::fromLatin1(c.statusText));
        // Each disk is listed with its own status in the Mac's language, a failing one too.
        QStringList rows, expected;
        for (int row = 0; row < screen->diskTable()->rowCount(); ++row)
            rows.append(QStringLiteral("%1 S.M.A.R.T.:%2")
                            .arg(screen->diskTable()->item(row, 0)->text(), screen->diskTable()->item(row, 1)->text()));
        // Each disk's expected row is its raw status passed through smartStatusText, since the
        // table shows statuses translated while the label shows them raw.
        for (const QString &disk : QString::fromLatin1(c.statusText).split(QStringLiteral("; "))) {
            const qsizetype colon = disk.indexOf(QLatin1Char(':'));
            expected.append(disk.left(colon + 1) + smartStatusText(disk.mid(colon + 1)));
        }
        EXPECT_EQ(rows.join(QStringLiteral("; ")), expected.join(QStringLiteral("; ")));
        screen->viewWillDisappear();
        // Detaches the delegate from facts.disks before facts is destroyed at the end of the
        // iteration.
        delegate.setDiskInfo(nullptr);
    }
}

TEST_F(ScreenHookTest, SystemInfoTablesAndQuestionsOnEachKindOfMac)
{
    struct Case
    {
        const char *profile;
        const char *processor;
        QStringList diskValues; // the disk table's first rows: model, SMART status, mount point
        const char *capacities;
    };
    const Case cases[] = {
        {"mbp15-intel-touchbar", "Intel(R) Core(TM) i7-8850H", {"APPLE SSD AP0512M", "LOCALIZE_EXAM_SYSTEM_INFO_SMART_NO_ERROR", "/"}, "512 GB "},
        {"mbp18-apple-silicon", "Apple M1 Pro", {"APPLE SSD AP0512R", "LOCALIZE_EXAM_SYSTEM_INFO_SMART_NO_ERROR", "/"}, "512 GB "},
        {"macmini-m4", "Apple M4", {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.profile);
        useMachine(c.profile);
        marks.clear();
        const MachineFacts facts(delegate);
        // Set after MachineFacts so the readers do not overwrite them.
        deviceInfo.setProperty("sysProcessorName", c.processor);
        deviceInfo.setProperty("sysProcessorCount", 8);
        deviceInfo.setProperty("sysPhysicalMemory", "16");
        deviceInfo.setProperty("ModelNameFromWeb", "A Mac");
        auto screen = shownScreen<SystemInfoViewController>("SystemInfo");
        // In the Mac's own language (the profiles' languages differ).
        EXPECT_EQ(screen->infoTable(1)->item(2, 1)->text(),
                  CustomUtil::langStr("LOCALIZE_COMMON_CPU_CORES").arg(c.processor).arg(8));
        EXPECT_EQ(screen->infoTable(1)->item(4, 1)->text(),
                  CustomUtil::langStr("LOCALIZE_EXAM_SYSTEM_INFO_UNKNOWN_VRAM") + " MB");
        QTableWidget *diskTable = screen->infoTable(2);
        ASSERT_GE(diskTable->rowCount(), 4);
        QStringList values;
        for (int row = 0; row < 3; ++row)
            values.append(diskTable->item(row, 1)->text());
        // Cases with no expected values, like macmini-m4, skip this check and are only compared
        // against the reader's first model below.
        if (!c.diskValues.isEmpty()) {
            QStringList expected = c.diskValues;
            expected[1] = CustomUtil::langStr(expected[1]); // the status in the Mac's language
            EXPECT_EQ(values, expected);
        }
        // value(0) gives an empty string when the reader finds no model, so a model-less machine
        // expects an empty cell.
        EXPECT_EQ(diskTable->item(0, 1)->text(), facts.disks.hardDriveModel().value(0));

        screen->startButtonPressed();
        ASSERT_FALSE(screen->questions().isEmpty());
        const QString capacities = screen->questions().at(1).fieldText; // no production date: model, disk, memory
        // An empty expectation skips the exact text but the trailing "GB " is still required.
        if (*c.capacities) {
            EXPECT_EQ(capacities, QString::fromLatin1(c.capacities));
        }
        EXPECT_TRUE(capacities.endsWith(QLatin1String("GB ")));
        screen->viewWillDisappear();
        delegate.setDiskInfo(nullptr);
    }
}

TEST_F(ScreenHookTest, SystemInfoNotAvailableStopsTheCountDown)
{
    deviceInfo.setProperty("ModelNameFromWeb", "MacBook Air (M2, 2022)");
    auto screen = shownScreen<SystemInfoViewController>("SystemInfo");
    screen->startButtonPressed();
    // Three seconds into the count-down, so a time-out could still follow.
    TimeSeam::advance(3000);
    screen->testNotAvailable();
    EXPECT_EQ(screen->attachedSheet(), nullptr) << "the open question ends with the test";
    ticks(20);
    // Twenty ticks outlast the count-down; the -2 stays the last mark.
    EXPECT_EQ(marks, (QStringList{"SystemInfo:-1", "SystemInfo:-2"})) << "no later time-out overwrites it";
}
