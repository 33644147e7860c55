// A whole exam run through the main split view against the local exam service: auto run through
// every exam of the run (each passed, failed or timed out by the test), the result page's upload,
// report and Open, and the service's refusals.
#include "shell/shell_test_fixture.h"

#include "report_page.h"
#include "exams/exam_screen_frame.h"
#include "shell/exam_run_rules.h"
#include "shell/progress_view_controller.h"
#include "shell/result_view_controller.h"
#include "shell/split_view_controller.h"
#include "shell/tab_view_controller.h"
#include "shell/table_view_controller.h"
#include "shell/top_view_controller.h"

#include "app/custom_util.h"
#include "app/launch_sequence.h"
#include "service/quenvo_log_sender.h"
#include "platform/sim_control.h"
#include "support/screen_test_base.h"
#include "support/fake_launcher.h"
#include "app/launch_sequence_alerts.h"

#include <QDir>
#include <algorithm>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QSet>
#include <QUrlQuery>

#include <atomic>
#include <future>

namespace {

enum class Verdict { pass, fail, timeOut };

Verdict verdictFor(int index)
{
    return static_cast<Verdict>(index % 3);
}

int markOf(Verdict v)
{
    return v == Verdict::pass ? 1 : 0;
}

class ExamRun : public ShellRunTest
{
protected:
    ResultViewController *resultPage(SplitViewController &split)
    {
        return qobject_cast<ResultViewController *>(split.pageHost()->currentPage());
    }

    // The operator's button, or, on a screen that decides by itself (keys, touches, its device
    // found, its sensor changing) and so shows no such button, its own verdict in its place.
    static void pressOrDecide(TestViewController *screen, QAbstractButton *button,
                              void (TestViewController::*own)())
    {
        if (button->isVisibleTo(screen))
            button->click();
        else
            (screen->*own)();
    }

    // Decides the exam on the screen: Pass, Fail, or the countdown runs out (ticks driven here).
    void decide(TestViewController *screen, Verdict verdict)
    {
        switch (verdict) {
        case Verdict::pass:
            pressOrDecide(screen, screen->passButton(), &TestViewController::DoneButtonPressed);
            break;
        case Verdict::fail:
            pressOrDecide(screen, screen->failButton(), &TestViewController::FailButtonPressed);
            break;
        case Verdict::timeOut:
            ASSERT_EQ(screen->currentCountDownTime(), 15);
            for (int tick = 1; tick <= 15; ++tick)
                TimeSeam::advance(1000);
            ASSERT_EQ(screen->outlets().countDownLabel->text(), "0");
            ASSERT_TRUE(screen->isTesting()) << "the exam fails on the 16th tick, not the 15th";
            TimeSeam::advance(1000);
            break;
        }
    }

    // Runs the auto run through every screen of the run (the audio screen stands for its three
    // rows) and returns the verdicts given, by exam key.
    QMap<QString, int> autoRunThrough(SplitViewController &split, int alreadyUploaded)
    {
        QMap<QString, int> given;
        // The launch lists the bundle's test tones; the audio page plays them.
        delegate().setTestTonesKey(LaunchSequence::toneKeys(QDir(QStringLiteral(":/tones")).entryList()));
        delegate().setTestTonesParentDirectory(QStringLiteral(":/tones"));
        split.topBar()->AutoRunButtonPressed();
        settle();
        EXPECT_TRUE(AutoRunControl::AutoRun()->Running());
        const QStringList rows = examRows();
        const int count = int(rows.size());
        int screens = 0;
        while (TestViewController *screen = currentScreen(split)) {
            QStringList keys{screen->examKey()};
            if (screen->pageIdentifier() == ExamItem::microphoneAndSpeakerKey()) {
                keys.clear();
                for (const QString &row : rows)
                    if (ExamRunRules::pageIdentifierForRowKey(row) == screen->pageIdentifier())
                        keys.append(row);
            }
            EXPECT_EQ(keys.first(), rows.value(int(given.size())));
            // A screen that first tells the operator how to work it (the display's click hint)
            // starts once its sheet is answered.
            if (!screen->isTesting() && screen->attachedSheet()) {
                answerSheet(*screen, 1000);
                waitUntil([screen] { return screen->isTesting(); });
            }
            EXPECT_TRUE(screen->isTesting()) << "an auto run starts the shown screen: " << keys.first().toStdString();
            EXPECT_EQ(split.sideList()->selectedRow(), screen->checkKeyIndex());

            // The audio page judges by what its tones make heard; here its count runs out.
            Verdict v = screen->pageIdentifier() == ExamItem::microphoneAndSpeakerKey() ? Verdict::timeOut
                                                                                               : verdictFor(screens);
            ++screens;
            // The display test's count-down holds while its pixel window is open: it fails instead.
            if (v == Verdict::timeOut && screen->pageIdentifier() == ExamItem::display()->key())
                v = Verdict::fail;
            decide(screen, v);
            for (const QString &key : keys)
                given.insert(key, markOf(v));
            EXPECT_TRUE(waitForRequests(exam_service::kPathExamUpdate, size_t(alreadyUploaded + given.size())));
            // The auto run moves on by a queued selection: wait for it rather than for a time.
            const QWidget *judged = screen;
            EXPECT_TRUE(waitUntil([&] { return split.pageHost()->currentPage() != judged; }, 20000))
                << "the auto run did not move on from " << keys.first().toStdString();

            // The list shows the marks at once and the progress counts them.
            for (const QString &key : keys) {
                const int row = int(delegate().allKeys().indexOf(key));
                EXPECT_EQ(delegate().checkKeys().at(row), markOf(v));
                EXPECT_EQ(split.sideList()->menuTable()->item(row)->data(TableViewController::ImageNameRole).toString(),
                          v == Verdict::pass ? "pass" : "fail");
            }
            EXPECT_EQ(split.progress()->labelText(), ExamRunRules::progressText(100.0 * given.size() / count));
            EXPECT_EQ(screen->startButtonStatus(),
                      v == Verdict::pass ? TestViewController::statusPassed : TestViewController::statusFailed);
            if (screens > count)
                break;
        }
        EXPECT_EQ(given.size(), count);
        return given;
    }

    void expectReportShown(ResultViewController *page)
    {
        ASSERT_TRUE(page);
        if (!page->isReportShown()) {
            QSignalSpy loaded(page, &ResultViewController::reportLoaded);
            ASSERT_TRUE(loaded.wait(kPatientWaitMs));
        }
        EXPECT_TRUE(page->isReportShown());
        EXPECT_FALSE(page->isSpinning());
        EXPECT_TRUE(page->openButton()->isEnabled());
    }

    exam_service::ReportData report(const QString &serial)
    {
        return exam_service::gatherReport("token-123", serial.toStdString(), "en", service().requests());
    }
};

TEST_F(ExamRun, NotebookAutoRunEndsOnTheReportAndOpenEndsTheExam)
{
    const MachineUnderTest machine = notebookMachine();
    startRun(machine, {1001, 1002, 1013, 1004, 1005, 1006, 1008, 1018, 1012, 1003});
    SplitViewController split;
    open(split);
    EXPECT_TRUE(service().requestsTo(exam_service::kPathExamUpdate).empty()) << "a notebook lacks no exam";

    const QMap<QString, int> given = autoRunThrough(split, 0);
    ASSERT_EQ(given.size(), 10);

    // After the last exam the auto run reaches the result page, which completes it.
    waitUntil([&] { return resultPage(split) && !AutoRunControl::AutoRun()->Running(); });
    ResultViewController *page = resultPage(split);
    ASSERT_TRUE(page);
    EXPECT_FALSE(AutoRunControl::AutoRun()->Running());
    EXPECT_FALSE(AutoRunControl::AutoRun()->Complete());
    EXPECT_EQ(split.topBar()->autoRunButtonStatus(), "AutoRun");
    EXPECT_EQ(split.sideList()->selectedRow(), delegate().allKeys().indexOf("ResultPage"));
    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, 11));
    expectReportShown(page);

    // The service holds exactly one single result per exam, and the full set once.
    const auto singles = singleResults();
    ASSERT_EQ(singles.size(), 10);
    for (const auto &[code, mark] : singles)
        EXPECT_EQ(mark, given.value(ExamItem::keyOf(code), 99)) << code;
    // The full set is the items, the token and the serial number, its items in the run's order.
    nlohmann::json full;
    for (const auto &r : service().requestsTo(exam_service::kPathExamUpdate))
        if (r.body["EXAM_ITEMS"].size() > 1)
            full = r.body;
    std::vector<std::string> fields;
    for (const auto &[field, value] : full.items())
        fields.push_back(field);
    EXPECT_EQ(fields, (std::vector<std::string>{"EXAM_ITEMS", "EXAM_TOKEN", "IMEI"}));
    std::vector<long long> sentOrder;
    for (const nlohmann::json &item : full["EXAM_ITEMS"])
        sentOrder.push_back(std::stoll(item.value("ITEM_ID", std::string("0"))));
    std::vector<long long> rowOrder;
    for (const QString &key : examRows())
        rowOrder.push_back(ExamItem::identifierOf(key));
    EXPECT_EQ(sentOrder, rowOrder);
    const exam_service::ReportData data = report(machine.serial);
    ASSERT_EQ(data.results.size(), 10u);
    for (const auto &[code, mark] : data.results)
        EXPECT_EQ(mark, given.value(ExamItem::keyOf(code))) << code;
    EXPECT_FALSE(data.examEnded);

    // The report's address carries the token, serial number and locale.
    const QUrlQuery query(page->url());
    EXPECT_EQ(page->url().path(), "/exams/print");
    EXPECT_EQ(query.queryItemValue("token"), "token-123");
    EXPECT_EQ(query.queryItemValue("imei"), machine.serial);

    page->openButton()->click();
    // The browser opens on the service's reply to the exam end, after the request reached it.
    ASSERT_TRUE(waitUntil([this] { return !browser.opened.isEmpty(); }));
    EXPECT_EQ(service().requestsTo(exam_service::kPathExamEnd).size(), 1u);
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.first(), page->url());
    EXPECT_TRUE(report(machine.serial).examEnded);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ExamRun, DesktopRecordsTheMissingExamsOnceAndRunsTheRest)
{
    const MachineUnderTest machine = desktopMachine();
    // Keyboard and Display are dropped from a desktop without a built-in display.
    startRun(machine, {1008, 1001, 1010, 1018, 1013, 1012});
    EXPECT_EQ(examRows(), (QStringList{"USB", "HDMI", "WiFi", "Bluetooth"}));
    SplitViewController split;
    open(split);
    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, 21));
    EXPECT_EQ(singleResults().size(), 21);
    for (const auto &[code, mark] : singleResults())
        EXPECT_EQ(mark, -2) << code;
    EXPECT_TRUE(delegate().initialed());

    // Shown again, the host records nothing more.
    split.viewDidAppear();
    settle();
    EXPECT_EQ(service().requestsTo(exam_service::kPathExamUpdate).size(), 21u);

    const QMap<QString, int> given = autoRunThrough(split, 21);
    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, 21 + 4 + 1));
    expectReportShown(resultPage(split));

    const exam_service::ReportData data = report(machine.serial);
    EXPECT_EQ(data.results.size(), 21u + 4u);
    for (const QString &key : ExamRunRules::notAvailableKeys(false, true, machine.modelNameFromWeb))
        EXPECT_EQ(data.results.at(ExamItem::identifierOf(key)), -2) << key.toStdString();
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        EXPECT_EQ(data.results.at(ExamItem::identifierOf(it.key())), it.value()) << it.key().toStdString();
    // The report lists the run as the side list does, and apart from it the exams this Mac lacks.
    std::vector<long long> runCodes;
    for (const exam_service::ReportRow &row : data.runRows)
        runCodes.push_back(row.code);
    std::vector<long long> rowCodes;
    for (const QString &key : examRows())
        rowCodes.push_back(ExamItem::identifierOf(key));
    EXPECT_EQ(runCodes, rowCodes);
    EXPECT_FALSE(data.notExamined.empty());
    for (const exam_service::ReportRow &row : data.notExamined)
        EXPECT_EQ(std::find(rowCodes.begin(), rowCodes.end(), row.code), rowCodes.end()) << row.code;
    // Each exam went up exactly once on its own.
    QSet<qint64> seen;
    for (const auto &[code, mark] : singleResults()) {
        EXPECT_FALSE(seen.contains(code)) << "sent twice: " << code;
        seen.insert(code);
    }

    resultPage(split)->openButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !browser.opened.isEmpty(); }));
    EXPECT_EQ(service().requestsTo(exam_service::kPathExamEnd).size(), 1u);
    EXPECT_EQ(browser.opened.size(), 1);
}

// Open Report on a computer without a browser: the page says that no browser could open the
// report, and the exam token reaches neither the launcher nor the program's stderr.
TEST_F(ExamRun, OpenReportWithoutABrowserSaysSoOnThePage)
{
    const MachineUnderTest machine = notebookMachine();
    startRun(machine, {1008});
    SplitViewController split;
    open(split);
    autoRunThrough(split, 0);
    waitUntil([&] { return resultPage(split) != nullptr; });
    ResultViewController *page = resultPage(split);
    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, 2));
    expectReportShown(page);
    EXPECT_FALSE(page->isBrowserFailureShown());

    FakeLauncher launcher(3);
    LaunchAlerts::setUrlOpenerForTesting({}); // the real opening, with the launcher above
    {
        StderrCapture stderrText;
        page->openButton()->click();
        ASSERT_TRUE(waitUntil([page] { return page->isBrowserFailureShown(); }));
        EXPECT_FALSE(stderrText.text().contains("token-123")) << stderrText.text().constData();
    }
    EXPECT_EQ(page->browserFailureText(), CustomUtil::langStr("LOCALIZE_RESULT_NO_BROWSER"));
    EXPECT_NE(page->browserFailureText(), "LOCALIZE_RESULT_NO_BROWSER");
    ASSERT_EQ(launcher.arguments().size(), 1);
    EXPECT_FALSE(launcher.arguments().first().contains("token-123"));
    EXPECT_TRUE(report(machine.serial).examEnded);
    EXPECT_TRUE(page->isReportShown()) << "the report stays on the page";
}

TEST_F(ExamRun, ARestartedExamLeftWithoutAVerdictKeepsItsVerdictAtTheService)
{
    // The Trackpad times out (Failed), is started again and left by Next without a verdict: the
    // side list shows it not tested, while ExamResult, the service and the report keep the failure.
    const MachineUnderTest machine = notebookMachine();
    startRun(machine, {1001, 1002, 1013});
    SplitViewController split;
    open(split);
    const int trackpadRow = int(delegate().allKeys().indexOf("TouchPad"));
    delegate().setSelectedRow(trackpadRow);
    NotificationCenter::defaultCenter().post("SelectedRowUpdated");
    ASSERT_TRUE(waitForPage(split));
    auto *trackpad = qobject_cast<ExamScreenFrame *>(currentScreen(split));
    ASSERT_TRUE(trackpad);
    ASSERT_EQ(trackpad->examKey(), "TouchPad");

    trackpad->startButton()->click();
    for (int tick = 0; tick < 16; ++tick)
        TimeSeam::advance(1000);
    ASSERT_EQ(delegate().checkKeys().at(trackpadRow), 0);
    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, 1));

    trackpad->startButton()->click();
    ASSERT_TRUE(trackpad->nextButton()->isVisibleTo(trackpad));
    trackpad->nextButton()->click();
    waitUntil([&] { return currentScreen(split) != trackpad; });
    EXPECT_NE(currentScreen(split), trackpad) << "Next showed the next exam";
    EXPECT_EQ(delegate().checkKeys().at(trackpadRow), -1);
    EXPECT_EQ(split.sideList()->menuTable()->item(trackpadRow)->data(TableViewController::ImageNameRole).toString(),
              "unchecked");
    EXPECT_EQ(delegate().ExamResult().value("1002").toInt(), 0);

    delegate().setSelectedRow(int(delegate().allKeys().indexOf("ResultPage")));
    NotificationCenter::defaultCenter().post("SelectedRowUpdated");
    ASSERT_TRUE(waitForPage(split));
    ResultViewController *page = resultPage(split);
    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, 2));
    expectReportShown(page);
    EXPECT_EQ(singleResults(), (QList<QPair<qint64, int>>{{1002, 0}})) << "the restart sent nothing";
    const exam_service::ReportData data = report(machine.serial);
    EXPECT_EQ(data.results.at(1002), 0);
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ExamRun, AnAutoRunStoppedAfterTwoExamsLeavesTheOtherVerdictsAtTheService)
{
    // Every exam of the run holds a verdict from before; an auto run judges the first two again
    // and is stopped: the list starts every other exam again, the service keeps their verdicts.
    const MachineUnderTest machine = notebookMachine();
    startRun(machine, {1001, 1002, 1013, 1008, 1018});
    SplitViewController split;
    open(split);
    settle();
    const size_t openingUploads = service().requestsTo(exam_service::kPathExamUpdate).size();
    const QStringList rows = examRows();
    ASSERT_GE(rows.size(), 4);
    std::map<long long, int> earlier;
    for (int i = 0; i < rows.size(); ++i) {
        const qint64 code = ExamItem::identifierOf(rows.at(i));
        const int mark = i % 3 == 2 ? -2 : i % 2;
        if (mark == 1)
            TableViewController::checkbox(rows.at(i));
        else if (mark == 0)
            TableViewController::failbox(rows.at(i));
        else
            TableViewController::NotAvailableBox(rows.at(i));
        earlier[code] = mark;
    }
    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, openingUploads + size_t(rows.size())));
    settle();

    split.topBar()->AutoRunButtonPressed();
    settle();
    ASSERT_TRUE(AutoRunControl::AutoRun()->Running());
    for (int row = 0; row < rows.size(); ++row)
        EXPECT_EQ(split.sideList()->menuTable()->item(int(delegate().allKeys().indexOf(rows.at(row))))
                      ->data(TableViewController::ImageNameRole).toString(),
                  "unchecked") << rows.at(row).toStdString();
    const Verdict verdicts[] = {Verdict::fail, Verdict::pass};
    for (int judged = 0; judged < 2; ++judged) {
        TestViewController *screen = currentScreen(split);
        ASSERT_TRUE(screen);
        ASSERT_EQ(screen->examKey(), rows.at(judged));
        if (!screen->isTesting() && screen->attachedSheet()) {
            answerSheet(*screen, 1000);
            waitUntil([screen] { return screen->isTesting(); });
        }
        ASSERT_TRUE(screen->isTesting());
        decide(screen, verdicts[judged]);
        earlier[ExamItem::identifierOf(rows.at(judged))] = markOf(verdicts[judged]);
        ASSERT_TRUE(waitUntil([&] { return split.pageHost()->currentPage() != screen; }));
    }
    split.topBar()->AutoRunButtonPressed();
    settle();
    ASSERT_FALSE(AutoRunControl::AutoRun()->Running());

    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, openingUploads + size_t(rows.size()) + 2));
    settle();
    EXPECT_EQ(service().requestsTo(exam_service::kPathExamUpdate).size(), openingUploads + size_t(rows.size()) + 2)
        << "the auto run's start sent nothing";
    const exam_service::ReportData data = report(machine.serial);
    for (const auto &[code, mark] : earlier) {
        EXPECT_EQ(data.results.at(code), mark) << code;
        EXPECT_EQ(delegate().ExamResult().value(QString::number(code)).toInt(), mark) << code;
    }
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(ExamRun, RefusedSingleResultIsShownAndNotResent)
{
    startRun(notebookMachine(), {1008, 1018});
    SplitViewController split;
    open(split);
    // 2^32 is no 0, however an int would read it.
    service().queueAnswers(exam_service::kPathExamUpdate, {exam_service::Answer::withResult(4294967296LL)});

    split.topBar()->AutoRunButtonPressed();
    settle();
    TestViewController *first = currentScreen(split);
    ASSERT_TRUE(first);
    first->passButton()->click();
    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, 1));
    ASSERT_TRUE(waitUntil([this] { return !alerts.isEmpty(); })); // the refusal's reply arrived
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first().buttonTitle, CustomUtil::langStr("LOCALIZE_COMMON_OK"));
    // The mark stays recorded locally, and the run went on.
    EXPECT_EQ(delegate().ExamResult().value("1008").toInt(), 1);
    TestViewController *second = currentScreen(split);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->examKey(), "WiFi");
    second->failButton()->click();
    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, 3)); // WiFi, then the full set
    settle(300);
    EXPECT_EQ(singleResults(), (QList<QPair<qint64, int>>{{1008, 1}, {1018, 0}}));
    EXPECT_EQ(alerts.size(), 1);
}

TEST_F(ExamRun, RunEndAlertsOpenOneAtATime)
{
    startRun(notebookMachine(), {1008, 1018});
    // The last exam's single result is refused at once. The first full upload is refused too, its
    // answer held until the operator has the single result's alert in front of them; its Retry is
    // accepted.
    // Shared with the service's thread, which may outlive this function's locals.
    struct Held
    {
        std::promise<void> singleAlertOpen;
        std::shared_future<void> singleAlertShown = singleAlertOpen.get_future().share();
        std::atomic<int> fullSetsSeen{0};
    };
    const auto held = std::make_shared<Held>();
    service().setHandler(exam_service::kPathExamUpdate, [held](const exam_service::ReceivedRequest &r) {
        const auto items = r.body.value("EXAM_ITEMS", nlohmann::json::array());
        if (items.size() == 1)
            return nlohmann::json{{"RESULT", items[0].value("ITEM_ID", std::string()) == "1018" ? -4 : 0}};
        if (held->fullSetsSeen.fetch_add(1) > 0)
            return nlohmann::json{{"RESULT", 0}};
        held->singleAlertShown.wait_for(std::chrono::seconds(10));
        return nlohmann::json{{"RESULT", -4}};
    });
    SplitViewController split;
    open(split);
    // The operator reads the first alert until the full upload's refusal has come back, as the
    // event loop turns under an open alert.
    QuenvoLogSender::sharedInstance().resetForTesting();
    const auto fullUploadRefused = [] {
        const QStringList lines = QuenvoLogSender::sharedInstance().pendingLogs();
        return std::any_of(lines.begin(), lines.end(),
                           [](const QString &l) { return l.startsWith("Result Page API Error: "); });
    };
    int open = 0;
    int mostOpen = 0;
    ShellAlerts::setAnswerer([&](const ShellAlerts::Alert &alert) {
        alerts.append(alert);
        mostOpen = std::max(mostOpen, ++open);
        if (alerts.size() == 1) {
            held->singleAlertOpen.set_value();
            EXPECT_TRUE(waitUntil(fullUploadRefused));
        }
        --open;
    });

    split.topBar()->AutoRunButtonPressed();
    settle();
    TestViewController *first = currentScreen(split);
    ASSERT_TRUE(first);
    first->passButton()->click();
    // The auto run moves on by a queued selection.
    ASSERT_TRUE(waitUntil([&] { return split.pageHost()->currentPage() != first; }));
    TestViewController *last = currentScreen(split);
    ASSERT_TRUE(last);
    ASSERT_EQ(last->examKey(), "WiFi");
    last->failButton()->click();
    // Two singles, the full set twice; the result page's first appearance may take a while.
    ASSERT_TRUE(waitUntil([this] { return service().requestsTo(exam_service::kPathExamUpdate).size() >= 4; }));
    ResultViewController *page = resultPage(split);
    ASSERT_TRUE(page);
    expectReportShown(page);

    EXPECT_EQ(mostOpen, 1) << "one alert opened over another";
    ASSERT_EQ(alerts.size(), 2);
    // First the single result's, which names the exam and says it is not sent again on its own,
    // then the full upload's Retry.
    EXPECT_EQ(alerts[0].buttonTitle, CustomUtil::langStr("LOCALIZE_COMMON_OK"));
    EXPECT_TRUE(alerts[0].informativeText.contains(CustomUtil::langStr("LOCALIZE_RESULT_NOT_RESENT")))
        << alerts[0].informativeText.toStdString();
    EXPECT_TRUE(alerts[0].informativeText.contains(ExamItem::examItemOfKey("WiFi")->name()));
    EXPECT_EQ(alerts[1].buttonTitle, CustomUtil::langStr("LOCALIZE_COMMON_RETRY"));
    // The refused single result was not sent again (the two may arrive in either order).
    QList<QPair<qint64, int>> singles = singleResults();
    std::sort(singles.begin(), singles.end());
    EXPECT_EQ(singles, (QList<QPair<qint64, int>>{{1008, 1}, {1018, 0}}));
}

TEST_F(ExamRun, CountDownHoldsWhileARunAlertIsOpen)
{
    startRun(notebookMachine(), {1008, 1018});
    SplitViewController split;
    open(split);
    // The first single result fails on the server, answered late enough that the next exam runs.
    exam_service::Answer failed = exam_service::Answer::raw(500, "<html>Internal error</html>", "text/html");
    failed.delayMs = 300;
    service().queueAnswers(exam_service::kPathExamUpdate, {failed});
    // The operator takes a minute to read the alert.
    ShellAlerts::setAnswerer([this](const ShellAlerts::Alert &alert) {
        alerts.append(alert);
        TimeSeam::advance(60000);
    });

    split.topBar()->AutoRunButtonPressed();
    settle();
    currentScreen(split)->passButton()->click();
    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, 1));
    ASSERT_TRUE(waitUntil([this] { return !alerts.isEmpty(); }));
    settle();
    TestViewController *second = currentScreen(split);
    ASSERT_TRUE(second) << "the next exam timed out under the alert";
    EXPECT_EQ(second->examKey(), "WiFi");
    EXPECT_TRUE(second->isTesting());
    EXPECT_EQ(second->currentCountDownTime(), 15);

    // The verdict the operator gives is the one recorded.
    second->passButton()->click();
    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, 3));
    settle(300);
    EXPECT_EQ(singleResults(), (QList<QPair<qint64, int>>{{1008, 1}, {1018, 1}}));
    EXPECT_EQ(alerts.size(), 1);
}

TEST_F(ExamRun, AClickMeantForTheLastScreenDoesNotActOnTheNext)
{
    startRun(notebookMachine(), {1008, 1018});
    SplitViewController split;
    open(split);
    split.topBar()->AutoRunButtonPressed();
    settle();
    TestViewController *const first = currentScreen(split);
    first->passButton()->click();
    // The auto run moves on by a queued selection.
    ASSERT_TRUE(waitUntil([&] { return split.pageHost()->currentPage() != first; }));
    TestViewController *next = currentScreen(split);
    ASSERT_TRUE(next);
    ASSERT_EQ(next->examKey(), "WiFi");
    ASSERT_TRUE(next->isTesting());

    // The operator's clicks on the last screen's Pass land on this screen's buttons after the run
    // moved on, within a person's reaction to the change: none of them acts here.
    qint64 elapsed = 0;
    for (const qint64 at : {52, 346, 492, 690}) {
        TimeSeam::advance(at - elapsed);
        elapsed = at;
        for (QPushButton *button : {next->startButton(), next->passButton(), next->failButton()})
            QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_TRUE(next->isTesting());
    EXPECT_EQ(next->startButtonStatus(), TestViewController::statusTesting);
    EXPECT_EQ(delegate().ExamResult().value("1018").toInt(), -1);
    TimeSeam::advance(1000 - elapsed);
    EXPECT_EQ(next->currentCountDownTime(), 14) << "the count goes on";

    // A click the operator aims at this screen acts.
    QTest::mouseClick(next->startButton(), Qt::LeftButton);
    EXPECT_FALSE(next->isTesting());
}

// The operator's own Stop on a screen stops its test and nothing more: the auto run goes on, the
// screen waits with Start for as long as the operator likes, and a new Start tests again and, on
// its verdict (the operator's or the time-out's), moves the run on as any test of the run does.
TEST_F(ExamRun, AScreensStopLeavesTheAutoRunOnAndANewStartMovesItOn)
{
    startRun(notebookMachine(), {1008, 1018});
    SplitViewController split;
    open(split);
    split.topBar()->AutoRunButtonPressed();
    settle();
    // Stops the screen's test, waits, starts it again: the clicks a person makes, each a while
    // after the button last changed.
    const auto stopAndStartAgain = [&](TestViewController *screen) {
        ASSERT_TRUE(screen->isTesting());
        TimeSeam::advance(3000);
        QTest::mouseClick(screen->startButton(), Qt::LeftButton);
        EXPECT_FALSE(screen->isTesting());
        EXPECT_TRUE(AutoRunControl::AutoRun()->Running());
        EXPECT_EQ(split.topBar()->autoRunButtonStatus(), "Running");
        EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusStart);
        EXPECT_EQ(screen->currentCountDownTime(), 15);
        TimeSeam::advance(40'000);
        settle();
        ASSERT_EQ(currentScreen(split), screen) << "a stopped screen neither times out nor moves on";
        EXPECT_FALSE(screen->isTesting());

        QTest::mouseClick(screen->startButton(), Qt::LeftButton);
        EXPECT_TRUE(screen->isTesting());
        EXPECT_EQ(screen->startButtonStatus(), TestViewController::statusTesting);
        EXPECT_EQ(screen->currentCountDownTime(), 15);
    };

    TestViewController *first = currentScreen(split);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->examKey(), "USB");
    stopAndStartAgain(first);
    EXPECT_TRUE(singleResults().isEmpty()) << "neither the Stop nor the Start sends anything";
    TimeSeam::advance(1000);
    QTest::mouseClick(first->passButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return split.pageHost()->currentPage() != first; }));
    TestViewController *second = currentScreen(split);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->examKey(), "WiFi");
    EXPECT_TRUE(second->isTesting()) << "the run starts the next exam";
    EXPECT_EQ(split.sideList()->selectedRow(), second->checkKeyIndex());

    // The last exam, stopped and started again, times out: the run reaches its end page.
    stopAndStartAgain(second);
    for (int tick = 1; tick <= 16; ++tick)
        TimeSeam::advance(1000);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ResultViewController *>(split.pageHost()->currentPage()); }));
    EXPECT_FALSE(AutoRunControl::AutoRun()->Running());
    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, 3)); // both exams, then the full set
    EXPECT_EQ(singleResults(), (QList<QPair<qint64, int>>{{1008, 1}, {1018, 0}}));
}

TEST_F(ExamRun, RefusedFullUploadAndExamEndAreRetriedUntilAccepted)
{
    startRun(notebookMachine(), {1008});
    // The full set (more than one item, or the last step) is refused twice, then accepted. The
    // refusals are numbers that truncate to 0.
    std::atomic<int> fullSetsSeen{0};
    service().setHandler(exam_service::kPathExamUpdate, [&fullSetsSeen](const exam_service::ReceivedRequest &r) {
        const bool fullSet = r.body.value("EXAM_ITEMS", nlohmann::json::array()).size() != 1
            || r.body["EXAM_ITEMS"][0].value("RESULT", std::string()) == "-1";
        if (fullSet) {
            const int seen = fullSetsSeen.fetch_add(1);
            if (seen < 2)
                return nlohmann::json{{"RESULT", seen == 0 ? nlohmann::json(4294967296LL) : nlohmann::json(1e20)}};
        }
        return nlohmann::json{{"RESULT", 0}};
    });
    SplitViewController split;
    open(split);
    // Open stays disabled while the upload is refused.
    QList<bool> openEnabledAtAlert;
    ShellAlerts::setAnswerer([&](const ShellAlerts::Alert &alert) {
        alerts.append(alert);
        if (ResultViewController *page = resultPage(split))
            openEnabledAtAlert.append(page->openButton()->isEnabled());
    });
    // Straight to the result page: its upload sends the seeded not-tested mark.
    const int resultRow = int(delegate().allKeys().indexOf("ResultPage"));
    delegate().setSelectedRow(resultRow);
    NotificationCenter::defaultCenter().post("SelectedRowUpdated");
    ASSERT_TRUE(waitForPage(split));
    ResultViewController *page = resultPage(split);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, 3));
    EXPECT_EQ(alerts.size(), 2);
    EXPECT_EQ(openEnabledAtAlert, (QList<bool>{false, false})) << "Open waits for a known report address";
    for (const auto &alert : alerts)
        EXPECT_EQ(alert.buttonTitle, CustomUtil::langStr("LOCALIZE_COMMON_RETRY"));
    expectReportShown(page);
    EXPECT_EQ(service().requestsTo(exam_service::kPathExamUpdate).size(), 3u);

    service().queueAnswers(exam_service::kPathExamEnd, {exam_service::Answer::withResult(0.4)});
    page->openButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !browser.opened.isEmpty(); }));
    EXPECT_EQ(service().requestsTo(exam_service::kPathExamEnd).size(), 2u)
        << "the browser opens only after the accepted exam end";
    EXPECT_EQ(alerts.size(), 3);
    EXPECT_EQ(browser.opened.size(), 1);
}

TEST_F(ExamRun, FailedReportLoadOffersRetry)
{
    startRun(notebookMachine(), {1008});
    service().queueAnswers(exam_service::kPathReportPage, {exam_service::Answer::raw(503, "down", "text/plain")});
    SplitViewController split;
    open(split);
    delegate().setSelectedRow(int(delegate().allKeys().indexOf("ResultPage")));
    NotificationCenter::defaultCenter().post("SelectedRowUpdated");
    ASSERT_TRUE(waitForPage(split));
    ResultViewController *page = resultPage(split);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([page] { return page->isLoadFailureShown(); }));
    EXPECT_FALSE(page->isReportShown());
    EXPECT_FALSE(page->isSpinning());

    page->reloadButton()->click();
    expectReportShown(page);
    EXPECT_FALSE(page->isLoadFailureShown());
}

TEST_F(ExamRun, ReportThatIsNoPageIsAFailedLoadWithRetryAndNoToken)
{
    startRun(notebookMachine(), {1008});
    CustomAPI::setTimeoutsForTesting(500, 0);
    const std::shared_ptr<void> timeoutsBack(nullptr, [](void *) { CustomAPI::setTimeoutsForTesting(0, 0); });
    using exam_service::Answer;
    struct Case
    {
        const char *what;
        Answer answer;
    };
    const Case cases[] = {
        {"an answer after the time-out", Answer::delayed(2000)},
        {"an answer that drips a byte at a time", Answer::dripping(50)},
        {"a JSON refusal", Answer::raw(200, R"({"RESULT":-7})", "application/json")},
        {"plain text", Answer::raw(200, "report not ready", "text/plain")},
        {"an HTML error page", Answer::raw(500, "<html><body>Internal error</body></html>", "text/html")},
        {"a dropped connection", Answer::dropped()},
    };
    SplitViewController split;
    open(split);
    ResultViewController *page = nullptr;
    for (const Case &c : cases) {
        service().queueAnswers(exam_service::kPathReportPage, {c.answer});
        if (!page) {
            delegate().setSelectedRow(int(delegate().allKeys().indexOf("ResultPage")));
            NotificationCenter::defaultCenter().post("SelectedRowUpdated");
            ASSERT_TRUE(waitForPage(split));
            page = resultPage(split);
            ASSERT_TRUE(page);
        } else {
            page->reloadButton()->click();
        }
        EXPECT_TRUE(waitUntil([page] { return page->isLoadFailureShown(); })) << c.what;
        EXPECT_FALSE(page->isSpinning()) << c.what;
        EXPECT_FALSE(page->isReportShown()) << c.what;
        EXPECT_FALSE(page->loadFailureText().isEmpty()) << c.what;
        EXPECT_FALSE(page->loadFailureText().contains("token-123")) << c.what << ": " << page->loadFailureText().toStdString();
    }
    // The service recovers: Retry brings the report.
    page->reloadButton()->click();
    expectReportShown(page);
    EXPECT_FALSE(page->isLoadFailureShown());
}

TEST_F(ExamRun, ReportAddressCarriesTheMachinesLocale)
{
    startRun(notebookMachine(), {1008});
    const QString before = platform::sim::currentProfileFile();
    const std::pair<const char *, const char *> cases[] = {
        {"imac-intel", "ko-KR"}, {"macmini-m4", "zh-TW"}, {"mbp18-apple-silicon", "vi-VN"}, {"mbp15-intel-touchbar", "en"}};
    for (const auto &[profile, locale] : cases) {
        QString error;
        ASSERT_TRUE(platform::sim::useProfile(QStringLiteral(":/machines/%1.json").arg(profile), &error))
            << error.toStdString();
        ResultViewController page;
        page.updateAPIReplied(QVariantMap{{"RESULT", 0}}, QVariant());
        EXPECT_EQ(QUrlQuery(page.url()).queryItemValue("locale"), locale) << profile;
        page.viewWillDisappear();
    }
    ASSERT_TRUE(platform::sim::useProfile(before));
}

} // namespace
