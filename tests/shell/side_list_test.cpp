// The side list and result recorder, the top bar and the page host, against the local exam service.
#include "shell/shell_test_fixture.h"

#include "app/custom_util.h"
#include "service/api_error.h"
#include "service/quenvo_log_sender.h"
#include "shell/exam_run_rules.h"
#include "shell/split_view_controller.h"
#include "shell/tab_view_controller.h"
#include "shell/table_view_controller.h"
#include "shell/top_view_controller.h"

#include <QListWidget>
#include <QPushButton>

#include <atomic>
#include <future>

namespace {

// Fixture for the side-list tests. It adds a log search and an owner object for notification
// observers to the run fixture.
class SideList : public ShellRunTest
{
protected:
    // Joins all pending log entries with newlines and looks for the text anywhere in them, so it
    // matches part of an entry as well as a whole line.
    bool logged(const QString &line) { return QuenvoLogSender::sharedInstance().pendingLogs().join('\n').contains(line); }
    // Passed as the observer owner to NotificationCenter so the tests can register counting
    // lambdas. It lives exactly as long as the fixture.
    QObject m_counter;
};

TEST_F(SideList, RecorderMarksUploadsAndKeepsEachResult)
{
    // The three exam codes give the keys Keyboard, TouchPad and Display at rows 0, 2 and 4, with a
    // separator after each.
    startRun(notebookMachine(), {1001, 1002, 1013});
    TableViewController list;
    int redraws = 0;
    // redraws counts "arrayUpdated" posts; the lambda captures the counter by reference.
    NotificationCenter::defaultCenter().addObserver(&m_counter, "arrayUpdated", [&](const QVariantMap &) { ++redraws; });

    // Row 4 is the third exam.
    ASSERT_EQ(delegate().allKeys().at(4), "Display");
    TableViewController::checkbox("Display");
    EXPECT_EQ(delegate().checkKeys().at(4), 1);
    // ImageNameRole holds the row's icon name: "pass" after checkbox and "unchecked" after
    // NotTestedBox.
    EXPECT_EQ(list.menuTable()->item(4)->data(TableViewController::ImageNameRole).toString(), "pass");
    EXPECT_EQ(redraws, 1);
    // The upload leaves the call asynchronously, so the test waits until the local service has
    // received it.
    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, 1));
    const auto sent = service().requestsTo(exam_service::kPathExamUpdate).front().body;
    EXPECT_EQ(sent.value("EXAM_TOKEN", ""), "token-123");
    EXPECT_EQ(sent.value("IMEI", ""), "C02NOTEBOOK1");
    ASSERT_EQ(sent["EXAM_ITEMS"].size(), 1u);
    // Every field of the item is sent as a string: RESULT "1" for a pass, EXAM_TIME "0" and an
    // empty REASON.
    EXPECT_EQ(sent["EXAM_ITEMS"][0], (nlohmann::json{{"EXAM_TIME", "0"}, {"ITEM_ID", "1013"}, {"REASON", ""}, {"RESULT", "1"}}));
    EXPECT_EQ(delegate().ExamResult().value("1013").toInt(), 1);

    // Not tested only clears the mark on the list: ExamResult keeps the verdict, nothing is sent,
    // and a key without a row changes nothing.
    TableViewController::NotTestedBox("Display");
    EXPECT_EQ(list.menuTable()->item(4)->data(TableViewController::ImageNameRole).toString(), "unchecked");
    EXPECT_EQ(delegate().checkKeys().at(4), -1);
    EXPECT_EQ(redraws, 2);
    EXPECT_EQ(delegate().ExamResult().value("1013").toInt(), 1);
    // Camera has no row in this run, so the redraw count stays at 2.
    TableViewController::NotTestedBox("Camera");
    EXPECT_EQ(redraws, 2);

    // An exam outside the run uploads its not-available mark; a page key has no code to send.
    TableViewController::NotAvailableBox("Camera");
    // ResultPage is a page key. Its row is marked 0 in checkKeys, but no upload is made for it, so
    // only two updates reach the service in all.
    TableViewController::failbox("ResultPage");
    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, 2));
    settle();
    // singleResults lists (code, mark) pairs in the order the service received them. Camera's code
    // is 1003 and not-available is -2.
    EXPECT_EQ(singleResults(), (QList<QPair<qint64, int>>{{1013, 1}, {1003, -2}}));
    EXPECT_EQ(delegate().ExamResult().value("1003").toInt(), -2);
    EXPECT_EQ(delegate().checkKeys().at(delegate().allKeys().indexOf("ResultPage")), 0);
    // No ExamResult entry is keyed "-1", so the page key did not produce a result under a missing
    // code.
    EXPECT_FALSE(delegate().ExamResult().contains("-1"));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(SideList, OneExamsResultsReachTheServiceInTheOrderRecorded)
{
    // The service holds its answer to the Display's first upload until the test lets it go: the
    // Display's later results wait for it, another exam's do not.
    startRun(notebookMachine(), {1001, 1002, 1013});
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{false};
    // The handler runs in the service. exchange makes only the first Display upload (1013) wait,
    // for up to 10 seconds; every other request is answered at once.
    service().setHandler(exam_service::kPathExamUpdate, [released, &held](const exam_service::ReceivedRequest &r) {
        if (r.body["EXAM_ITEMS"][0].value("ITEM_ID", std::string()) == "1013" && !held.exchange(true))
            released.wait_for(std::chrono::seconds(10));
        return nlohmann::json{{"RESULT", 0}};
    });
    // Collects the Display's marks in the order the service received them.
    const auto display = [this] {
        QList<int> marks;
        for (const auto &[code, mark] : singleResults())
            if (code == 1013)
                marks.append(mark);
        return marks;
    };
    // Three Display results (fail 0, not available -2, pass 1) are recorded back to back, then a
    // Keyboard pass.
    TableViewController::failbox("Display");
    TableViewController::NotAvailableBox("Display");
    TableViewController::checkbox("Display");
    TableViewController::checkbox("Keyboard");
    EXPECT_EQ(delegate().ExamResult().value("1013").toInt(), 1) << "the list and ExamResult do not wait";
    // The two requests that go out at once are the held Display upload and the Keyboard upload,
    // which does not wait behind it.
    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, 2));
    // Waits up to a second for a third request, which must not come while the first Display upload
    // is still unanswered.
    const bool laterWentOut =
        waitUntil([this] { return service().requestsTo(exam_service::kPathExamUpdate).size() > 2; }, 1000);
    // The service is released before the check so that a failure does not leave the handler
    // blocked.
    release.set_value();
    EXPECT_FALSE(laterWentOut) << "a later result of the Display went out before the first was answered";
    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, 4));
    // Once the first answer arrives, the remaining Display uploads follow in the order recorded:
    // 0, then -2, then 1.
    EXPECT_EQ(display(), (QList<int>{0, -2, 1}));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(SideList, FailedUploadIsLoggedAndShownOnce)
{
    startRun(notebookMachine(), {1001});
    // The first exam-update request is dropped; the alert and log assertions expect that to be
    // reported as error -100.
    service().queueAnswers(exam_service::kPathExamUpdate, {exam_service::Answer::dropped()});
    TableViewController::failbox("Keyboard");
    ASSERT_TRUE(waitUntil([this] { return !alerts.isEmpty(); }));
    settle();
    ASSERT_EQ(alerts.size(), 1);
    // What happened, and that the result is not sent again on its own.
    EXPECT_TRUE(alerts.first().informativeText.startsWith(ApiError::getErrorStringFromResponse(-100) + "\n"));
    EXPECT_TRUE(alerts.first().informativeText.contains(CustomUtil::langStr("LOCALIZE_RESULT_NOT_RESENT")));
    EXPECT_TRUE(logged("API Error: -100, show alert"));
    // Only one request is made, so the failed upload is not retried.
    EXPECT_EQ(service().requestsTo(exam_service::kPathExamUpdate).size(), 1u);
    // ExamResult keeps the fail mark even though its upload failed.
    EXPECT_EQ(delegate().ExamResult().value("1001").toInt(), 0);
}

TEST_F(SideList, RowsOfTheList)
{
    startRun(notebookMachine(), {1001, 1013});
    ASSERT_EQ(delegate().allKeys(),
              (QStringList{"Keyboard", "separator", "Display", "separator", "ResultPage", "separator",
                           "ContactPage", "separator", "WarrantyPage"}));
    TableViewController list;
    // Only the first five of the nine keys become rows: the two exams, their separators and
    // ResultPage. ContactPage and WarrantyPage have no row.
    ASSERT_EQ(list.numberOfRows(), 5);
    // Row heights are 30 for an exam row, 5 for a separator and 39 for the page row.
    const int heights[] = {30, 5, 30, 5, 39};
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(list.menuTable()->item(row)->sizeHint().height(), heights[row]) << row;
    EXPECT_FALSE(list.menuTable()->item(1)->flags() & Qt::ItemIsSelectable);
    EXPECT_EQ(list.menuTable()->item(4)->text(), CustomUtil::localizedString("ResultPage"));
    EXPECT_EQ(list.menuTable()->item(0)->text(), ExamItem::keyboard()->name());
}

TEST_F(SideList, LockedListKeepsTheShownPage)
{
    startRun(notebookMachine(), {1001, 1002, 1013});
    SplitViewController split;
    split.viewWillAppear();
    ASSERT_TRUE(waitForPage(split));
    ASSERT_EQ(split.sideList()->selectedRow(), 0);
    int tabUpdates = 0;
    NotificationCenter::defaultCenter().addObserver(&m_counter, "tabUpdated", [&](const QVariantMap &) { ++tabUpdates; });

    // While the panel is locked, neither a click nor "SelectedRowUpdated" moves the highlight or
    // the shown page.
    delegate().setLockPanel(1);
    split.sideList()->menuTable()->setCurrentRow(2);
    EXPECT_EQ(split.sideList()->selectedRow(), 0) << "the highlight stays on the shown row";
    delegate().setSelectedRow(4);
    NotificationCenter::defaultCenter().post("SelectedRowUpdated");
    settle();
    EXPECT_EQ(split.sideList()->selectedRow(), 0);
    EXPECT_EQ(tabUpdates, 0);
    EXPECT_EQ(split.pageHost()->currentPage(), split.pageHost()->pageAt(split.pageHost()->tabIndexOfIdentifier("Keyboard")));

    delegate().setLockPanel(0);
    // Asking for the row already shown changes nothing; another row switches the page.
    delegate().setSelectedRow(0);
    NotificationCenter::defaultCenter().post("SelectedRowUpdated");
    EXPECT_EQ(tabUpdates, 0);
    delegate().setSelectedRow(2);
    NotificationCenter::defaultCenter().post("SelectedRowUpdated");
    ASSERT_TRUE(waitForPage(split));
    EXPECT_EQ(tabUpdates, 1);
    EXPECT_EQ(split.pageHost()->currentPage(), split.pageHost()->pageAt(split.pageHost()->tabIndexOfIdentifier("TouchPad")));

    // A row outside the list (negative, a page row past the shown ones, past every key) changes
    // nothing: the highlight stays.
    for (const int outside : {-1, int(delegate().allKeys().indexOf("WarrantyPage")), int(delegate().allKeys().size()) + 3}) {
        delegate().setSelectedRow(outside);
        NotificationCenter::defaultCenter().post("SelectedRowUpdated");
        settle();
        EXPECT_EQ(split.sideList()->selectedRow(), 2) << outside;
    }
    EXPECT_EQ(tabUpdates, 1);

    // "enableTable" dims the list when its "bool" is false and undims it when true.
    NotificationCenter::defaultCenter().post("enableTable", {{"bool", false}});
    EXPECT_TRUE(split.sideList()->isDimmed());
    NotificationCenter::defaultCenter().post("enableTable", {{"bool", true}});
    EXPECT_FALSE(split.sideList()->isDimmed());
}

TEST_F(SideList, TopBarStartsStopsAndOnlyEverEndsARun)
{
    startRun(notebookMachine(), {1001, 1002, 1013});
    TopViewController bar;
    // Marks for all eleven keys, with -3 at the five separators. Starting an auto run replaces
    // them with autoRunStartMarks and selects row 0.
    delegate().setCheckKeys({1, -3, 0, -3, -2, -3, -1, -3, -1, -3, -1});
    delegate().setSelectedRow(4);

    // Posted while idle, "AutoRunComplete" starts nothing.
    NotificationCenter::defaultCenter().post("AutoRunComplete");
    EXPECT_FALSE(AutoRunControl::AutoRun()->Running());

    bar.autoRunButton()->click();
    EXPECT_TRUE(AutoRunControl::AutoRun()->Running());
    EXPECT_EQ(bar.autoRunButtonStatus(), "Running");
    EXPECT_EQ(delegate().SelectedRow().value_or(-9), 0);
    EXPECT_EQ(delegate().checkKeys(), ExamRunRules::autoRunStartMarks(delegate().allKeys()));
    EXPECT_TRUE(logged("AutoRun Started"));

    bar.autoRunButton()->click();
    EXPECT_FALSE(AutoRunControl::AutoRun()->Running());
    EXPECT_EQ(bar.autoRunButtonStatus(), "AutoRun");
    EXPECT_TRUE(logged("AutoRun Stopped"));

    // Restarts the run, then completes it while ResultPage (row 6) is selected. After
    // "AutoRunComplete" the run stops, Complete is cleared again and the selection stays at 6.
    bar.autoRunButton()->click();
    delegate().setSelectedRow(6);
    AutoRunControl::AutoRun()->setComplete(true);
    NotificationCenter::defaultCenter().post("AutoRunComplete");
    EXPECT_FALSE(AutoRunControl::AutoRun()->Running());
    EXPECT_FALSE(AutoRunControl::AutoRun()->Complete());
    EXPECT_EQ(delegate().SelectedRow().value_or(-9), 6) << "a completed run leaves the selection on its end page";
    EXPECT_TRUE(logged("AutoRun Completed"));

    // After the button is set to "Sell", its status reads "AutoRun".
    bar.SetStatusForButton(bar.autoRunButton(), "Sell");
    EXPECT_EQ(bar.autoRunButtonStatus(), "AutoRun");
    NotificationCenter::defaultCenter().post("EnableAutoRunButton", {{"bool", false}});
    EXPECT_FALSE(bar.autoRunButton()->isEnabled());
    // Holds when the disabled button is still visible, or when the bar itself is not shown.
    EXPECT_TRUE(bar.autoRunButton()->isVisible() || !bar.isVisible());
}

TEST_F(SideList, EvaluateOpensTheEvaluationPageAndEndsAnAutoRunSilently)
{
    startRun(notebookMachine(), {1001, 1013});
    SplitViewController split;
    split.viewWillAppear();
    ASSERT_TRUE(waitForPage(split));
    TopViewController *bar = split.topBar();
    bar->autoRunButton()->click();
    settle();
    // Counts "AutoRun Stopped" lines, so stops logged before the evaluation are excluded by
    // comparison.
    const auto stops = [] { return QuenvoLogSender::sharedInstance().pendingLogs().join('\n').count("AutoRun Stopped"); };
    const qsizetype stoppedBefore = stops();

    // Evaluate shows the EvaluateWebView page and stops the running auto run without a log line,
    // so the count stays the same.
    bar->EvaluateButtonPressed();
    ASSERT_TRUE(waitForPage(split));
    settle();
    EXPECT_TRUE(TopViewController::isEvaluating());
    EXPECT_EQ(split.pageHost()->selectedIndex(), TabViewController::getTabNumWithIdentifier("EvaluateWebView"));
    EXPECT_FALSE(AutoRunControl::AutoRun()->Running());
    EXPECT_EQ(bar->autoRunButtonStatus(), "AutoRun");
    EXPECT_EQ(stops(), stoppedBefore) << "no log line for this stop";

    // Leaving the evaluation page resets the button's state.
    delegate().setSelectedRow(2);
    NotificationCenter::defaultCenter().post("SelectedRowUpdated");
    ASSERT_TRUE(waitForPage(split));
    EXPECT_FALSE(TopViewController::isEvaluating());

    // A second press while evaluating goes back to the first row.
    bar->EvaluateButtonPressed();
    ASSERT_TRUE(waitForPage(split));
    bar->EvaluateButtonPressed();
    ASSERT_TRUE(waitForPage(split));
    EXPECT_FALSE(TopViewController::isEvaluating());
    EXPECT_EQ(split.sideList()->selectedRow(), 0);
    EXPECT_EQ(split.pageHost()->selectedIndex(), TabViewController::getTabNumWithIdentifier("Keyboard"));
}

TEST_F(SideList, PageHostNumbersItsPages)
{
    startRun(notebookMachine(), {1001, 1004, 1005, 1006, 1013});
    SplitViewController split;
    TabViewController *host = split.pageHost();
    // Five exams give seven pages: three fixed pages, three exam pages (the audio keys share one)
    // and the evaluation page last, at index 6.
    EXPECT_EQ(TabViewController::TabItemArray(),
              (QStringList{"ResultPage", "WarrantyPage", "ContactPage", "Display", "MicrophoneAndSpeaker", "Keyboard",
                           "EvaluateWebView"}));
    EXPECT_EQ(delegate().tabCount().value_or(0), 7);
    EXPECT_TRUE(logged("TabView Item Count = 7"));
    // Starting the run seeds ExamResult with -1 for every exam code.
    const QVariantMap seeded = delegate().ExamResult();
    EXPECT_EQ(seeded, (QVariantMap{{"1001", -1}, {"1004", -1}, {"1005", -1}, {"1006", -1}, {"1013", -1}}));

    // The microphone and both speakers share a page; a separator has none.
    const QStringList keys = delegate().allKeys();
    const int audio = TabViewController::getTabNumWithIdentifier("MicrophoneAndSpeaker");
    for (const char *key : {"Microphone", "LeftSpeaker", "RightSpeaker"})
        EXPECT_EQ(TabViewController::getTabNumWithTableRowNew(int(keys.indexOf(key))), audio) << key;
    // Separator row 1 has no page. "Microphone" is a row key, not a page identifier, so it maps to
    // -1.
    EXPECT_EQ(TabViewController::getTabNumWithTableRowNew(1), -1);
    EXPECT_EQ(TabViewController::getTabNumWithIdentifier("Microphone"), -1);
    EXPECT_EQ(TabViewController::getTabNumWithIdentifier("EvaluateWebView"), 6);

    split.viewWillAppear();
    ASSERT_TRUE(waitForPage(split));
    const int shown = host->selectedIndex();
    EXPECT_EQ(shown, TabViewController::getTabNumWithIdentifier("Keyboard"));
    // Tab number 99 is outside the pages; after "tabUpdated" the delegate's TabNumber is set back
    // to the shown index. A tab number of -1 leaves the shown page as it was.
    delegate().setTabNumber(99);
    NotificationCenter::defaultCenter().post("tabUpdated");
    settle();
    EXPECT_EQ(delegate().TabNumber().value_or(-9), shown);
    delegate().setTabNumber(-1);
    NotificationCenter::defaultCenter().post("tabUpdated");
    settle();
    EXPECT_EQ(host->selectedIndex(), shown);
}

} // namespace
