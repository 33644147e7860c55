// The pages around a run against the local exam service: the bottom buttons and the pages they
// reach (contact with its feedback, warranty), the progress figure, the home page and the Help menu.
#include "shell/shell_test_fixture.h"

#include "app/custom_util.h"
#include "app/launch_sequence_alerts.h"
#include "info_pages.h"
#include "platform/hid_manager.h"
#include "platform/host.h"
#include "shell/contact_view_controller.h"
#include "shell/exam_run_rules.h"
#include "shell/feedback_request.h"
#include "shell/home_page_view_controller.h"
#include "shell/left_bottom_view_controller.h"
#include "shell/menu_controller.h"
#include "shell/progress_view_controller.h"
#include "shell/result_view_controller.h"
#include "shell/split_view_controller.h"
#include "shell/tab_view_controller.h"
#include "shell/table_view_controller.h"
#include "shell/warranty_page_view_controller.h"
#include "support/log_records_capture.h"
#include "support/qstring_printer.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QWebEngineView>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

class RunPages : public ShellRunTest
{
protected:
    void SetUp() override
    {
        ShellRunTest::SetUp();
        // The warranty and help pages of the local service instead of the public ones.
        const QString base = QString::fromStdString(service().baseUrl());
        setEnv("TESSIV_WARRANTY_BASE", base + exam_service::kPathWarrantyPrefix);
        setEnv("TESSIV_HELP_URL", base + exam_service::kPathHelp);
        drainLoggedRecords();
    }
    void TearDown() override
    {
        for (const auto &[name, value] : m_saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
        ShellRunTest::TearDown();
    }
    void setEnv(const char *name, const QString &value)
    {
        m_saved.emplace_back(name, qgetenv(name));
        qputenv(name, value.toUtf8());
    }

    QObject m_observer;

private:
    std::vector<std::pair<const char *, QByteArray>> m_saved;
};

TEST_F(RunPages, BottomButtonsAreRefusedWhileLockedAndFollowThePages)
{
    startRun(notebookMachine(), {1001, 1013});
    SplitViewController split;
    open(split);
    LeftBottomViewController *panel = split.bottomPanel();
    EXPECT_EQ(panel->height(), 75);
    EXPECT_EQ(panel->recycleButton(), nullptr);
    EXPECT_EQ(panel->warrantyStatus(), "Off");
    EXPECT_EQ(panel->contactStatus(), "Off");
    const QString firstPage = shownPage(split);
    ASSERT_EQ(firstPage, "Keyboard");

    // A keyboard or trackpad test holds the panel: neither button does anything.
    delegate().setLockPanel(1);
    panel->warrantyButton()->click();
    panel->contactButton()->click();
    settle();
    EXPECT_EQ(shownPage(split), firstPage);
    EXPECT_EQ(panel->warrantyStatus(), "Off");
    EXPECT_EQ(panel->contactStatus(), "Off");

    delegate().setLockPanel(0);
    const int highlighted = split.sideList()->selectedRow();
    ASSERT_GE(highlighted, 0);
    for (int press = 0; press < 2; ++press) {
        panel->warrantyButton()->click();
        ASSERT_TRUE(shows(split, "WarrantyPage")) << shownPage(split).toStdString();
        EXPECT_EQ(panel->warrantyStatus(), "On");
    }
    // The warranty page's row lies outside the list: the request changes nothing there.
    EXPECT_EQ(split.sideList()->selectedRow(), highlighted);
    EXPECT_EQ(delegate().SelectedRow().value_or(-1), delegate().allKeys().indexOf("WarrantyPage"));

    // The contact page replaces the warranty page: its button goes on, the warranty one off.
    panel->contactButton()->click();
    ASSERT_TRUE(shows(split, "ContactPage")) << shownPage(split).toStdString();
    EXPECT_EQ(panel->contactStatus(), "On");
    EXPECT_EQ(panel->warrantyStatus(), "Off");

    // Back to an exam: the contact button goes off as well.
    delegate().setTabNumber(TabViewController::getTabNumWithIdentifier("Display"));
    NotificationCenter::defaultCenter().post("tabUpdated");
    ASSERT_TRUE(shows(split, "Display")) << shownPage(split).toStdString();
    EXPECT_EQ(panel->contactStatus(), "Off");
}

TEST_F(RunPages, ResultsRowLeadsBackToTheReportWithoutANewUpload)
{
    startRun(notebookMachine(), {1008});
    SplitViewController split;
    open(split);
    const int resultRow = int(delegate().allKeys().indexOf("ResultPage"));
    delegate().setSelectedRow(resultRow);
    NotificationCenter::defaultCenter().post("SelectedRowUpdated");
    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, 1));
    auto *result = qobject_cast<ResultViewController *>(split.pageHost()->currentPage());
    ASSERT_TRUE(result);
    ASSERT_TRUE(waitUntil([result] { return result->isReportShown(); }));
    QListWidget *list = split.sideList()->menuTable();
    // The operator's click on the Results row, which the list still highlights.
    const auto clickResultsRow = [list, resultRow] {
        list->setCurrentRow(resultRow);
        emit list->itemClicked(list->item(resultRow));
    };

    for (QPushButton *button : {split.bottomPanel()->warrantyButton(), split.bottomPanel()->contactButton()}) {
        button->click();
        waitUntil([&] { return shownPage(split) != "ResultPage"; });
        ASSERT_NE(shownPage(split), "ResultPage");
        EXPECT_EQ(split.sideList()->selectedRow(), resultRow) << "a row request outside the list changes nothing";
        clickResultsRow();
        ASSERT_TRUE(shows(split, "ResultPage")) << shownPage(split).toStdString();
        EXPECT_TRUE(waitUntil([result] { return result->isReportShown(); }));
    }
    EXPECT_EQ(service().requestsTo(exam_service::kPathExamUpdate).size(), 1u) << "nothing changed: no new upload";

    // A changed result is uploaded on the next showing.
    TableViewController::checkbox("WiFi");
    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, 2));
    split.bottomPanel()->contactButton()->click();
    ASSERT_TRUE(shows(split, "ContactPage"));
    clickResultsRow();
    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, 3));
}

TEST_F(RunPages, ContactPageCompletesARunningAutoRun)
{
    // No keyboard or trackpad exam: their tests lock the panel while an auto run starts them.
    startRun(notebookMachine(), {1013, 1008});
    int completions = 0;
    NotificationCenter::defaultCenter().addObserver(&m_observer, "AutoRunComplete",
                                                    [&](const QVariantMap &) { ++completions; });
    AutoRunControl::AutoRun()->setRunning(true);
    {
        // The page marks the run complete and announces it ...
        ContactViewController page;
        page.viewWillAppear();
        EXPECT_TRUE(AutoRunControl::AutoRun()->Complete());
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(delegate().SelectedRow().value_or(-1), delegate().allKeys().indexOf("ContactPage"));
    }
    // ... and in the window the top bar ends the run.
    AutoRunControl::AutoRun()->reset();
    SplitViewController split;
    open(split);
    AutoRunControl::AutoRun()->setRunning(true);
    split.bottomPanel()->contactButton()->click();
    ASSERT_TRUE(shows(split, "ContactPage")) << shownPage(split).toStdString();
    EXPECT_EQ(completions, 2);
    EXPECT_FALSE(AutoRunControl::AutoRun()->Running());

    // Shown again with no auto run: nothing to complete.
    split.bottomPanel()->warrantyButton()->click();
    ASSERT_TRUE(shows(split, "WarrantyPage"));
    split.bottomPanel()->contactButton()->click();
    ASSERT_TRUE(shows(split, "ContactPage"));
    settle();
    EXPECT_EQ(completions, 2);
}

TEST_F(RunPages, FeedbackIsSentAndTheFieldsClearedOnSuccess)
{
    startRun(notebookMachine(), {1001});
    delegate().setExamToken(QString()); // before sign-in
    ContactViewController page;
    page.viewWillAppear();
    EXPECT_EQ(page.titleLabel()->text(), CustomUtil::langStr("LOCALIZE_TAB_TITLE_CONTACT"));

    // The reply comes a while after the request, as on a busy machine: the page is judged once it
    // has handled the reply (its thank-you), never when the service has the request.
    service().setHandler(exam_service::kPathCrash, [](const exam_service::ReceivedRequest &) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return nlohmann::json{{"RESULT", 0}};
    });
    page.sendButton()->click();
    ASSERT_TRUE(waitUntil([this] { return alerts.size() == 1; }));
    const nlohmann::json sent = service().requestsTo(exam_service::kPathCrash).front().body;
    EXPECT_EQ(sent.value("CRASH_LOG", ""), "Feedback");
    EXPECT_EQ(sent.value("CRASH_MSG", ""),
              "Feedback Email: EMAIL NOT PROVIDED!\nFeedback Content: FEEDBACK CONTENT NOT PROVIDED!");
    EXPECT_EQ(sent.value("TOKEN", "missing"), "");
    EXPECT_EQ(sent.value("SERIAL", ""), "C02NOTEBOOK1");
    EXPECT_EQ(sent.value("IMEI", ""), "C02NOTEBOOK1");
    EXPECT_EQ(sent.value("VERSION", "missing"), platform::host().bundleShortVersion().toStdString());
    EXPECT_EQ(sent.value("OS", ""), "OSX");
    EXPECT_EQ(sent.value("TYPE", ""), "QMV");

    delegate().setExamToken("token-9");
    page.emailTextField()->setText("op@shop.test");
    page.contentTextField()->setPlainText("The fan is loud.");
    page.sendButton()->click();
    ASSERT_TRUE(waitUntil([this] { return alerts.size() == 2; }));
    const nlohmann::json second = service().requestsTo(exam_service::kPathCrash).back().body;
    EXPECT_EQ(second.value("CRASH_MSG", ""), "Feedback Email: op@shop.test\nFeedback Content: The fan is loud.");
    EXPECT_EQ(second.value("TOKEN", ""), "token-9");
    EXPECT_TRUE(page.emailTextField()->text().isEmpty());
    EXPECT_TRUE(page.contentTextField()->toPlainText().isEmpty());
    EXPECT_EQ(alerts.last().messageText, CustomUtil::langStr("LOCALIZE_TAB_CONTACT_SUCCEEDED"));
    EXPECT_TRUE(page.sendButton()->isEnabled());
}

TEST_F(RunPages, ThankYouAlertIsNewsAndAFailedSendingWarns)
{
    startRun(notebookMachine(), {1001});
    ContactViewController page;
    page.viewWillAppear();
    // The alerts themselves, as the operator sees them: their signs are noted and they are closed.
    ShellAlerts::setAnswerer({});
    QList<QMessageBox::Icon> signs;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&signs] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(window);
            if (box && box->isVisible()) {
                signs.append(box->icon());
                box->buttons().first()->click();
                return;
            }
        }
    });
    closer.start();

    page.sendButton()->click();
    ASSERT_TRUE(waitForRequests(exam_service::kPathCrash, 1));
    ASSERT_TRUE(waitUntil([&signs] { return signs.size() == 1; }));
    EXPECT_EQ(signs.first(), QMessageBox::Information) << "the thank-you came with a warning sign";

    service().setAnswer(exam_service::kPathCrash, exam_service::Answer::withResult(3));
    page.sendButton()->click();
    ASSERT_TRUE(waitForRequests(exam_service::kPathCrash, 2));
    ASSERT_TRUE(waitUntil([&signs] { return signs.size() == 2; }));
    EXPECT_EQ(signs.last(), QMessageBox::Warning);
}

TEST_F(RunPages, LongFeedbackIsHeldToWhatTheServiceTakes)
{
    startRun(notebookMachine(), {1001});
    ContactViewController page;
    page.viewWillAppear();
    const int limit = FeedbackRequest::kMaxContentLength;
    EXPECT_TRUE(page.contentTextField()->placeholderText().contains(QLocale().toString(limit)));
    EXPECT_TRUE(page.contentNotice()->isHidden());

    // Typed text is counted as it grows.
    page.contentTextField()->setPlainText("The fan is loud.");
    EXPECT_EQ(page.contentCount()->text(), QStringLiteral("16 / %1").arg(QLocale().toString(limit)));

    // A paste far beyond the limit is cut to it, and the operator is told why.
    QGuiApplication::clipboard()->setText(QString(2 * 1024 * 1024, QLatin1Char('p')));
    page.contentTextField()->selectAll();
    page.contentTextField()->paste();
    EXPECT_EQ(page.contentTextField()->toPlainText().size(), limit);
    EXPECT_FALSE(page.contentNotice()->isHidden());

    // A message of 100,000 characters set in one go is held to the limit as well, and goes out.
    const QString longText = QString(100000, QLatin1Char('m'));
    page.contentTextField()->setPlainText(longText);
    EXPECT_EQ(page.contentTextField()->toPlainText(), longText.left(limit));
    page.sendButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !alerts.isEmpty(); }));
    const std::string sent = service().requestsTo(exam_service::kPathCrash).front().body.value("CRASH_MSG", "");
    EXPECT_EQ(sent, "Feedback Email: EMAIL NOT PROVIDED!\nFeedback Content: " + longText.left(limit).toStdString());
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first().messageText, CustomUtil::langStr("LOCALIZE_TAB_CONTACT_SUCCEEDED"));
}

TEST_F(RunPages, ServiceTakesBodiesUpToAMegabyte)
{
    // The largest feedback the page can send, in three-byte letters, and far more than that.
    const QString largest = QString(FeedbackRequest::kMaxContentLength, QChar(0x6F22));
    const std::pair<QString, bool> cases[] = {{largest, true}, {QString(1100000, QLatin1Char('x')), false}};
    for (const auto &[text, accepted] : cases) {
        QVariant reply;
        QObject context;
        CustomAPI::postToServerWithType(11, FeedbackRequest::body(text, "1.0", "C02NOTEBOOK1", "token"), &context,
                                        [&reply](const QVariant &r, const QVariant &) { reply = r; }, QVariantMap());
        ASSERT_TRUE(waitUntil([&reply] { return reply.isValid(); }));
        EXPECT_EQ(reply.toMap().value("RESULT").toInt(), accepted ? 0 : -100) << text.size();
    }
}

TEST_F(RunPages, RefusedOrLostFeedbackKeepsTheText)
{
    startRun(notebookMachine(), {1001});
    ContactViewController page;
    page.viewWillAppear();
    const struct
    {
        const char *name;
        exam_service::Answer answer;
    } failures[] = {{"refused", exam_service::Answer::withResult(3)},
                    {"2^32", exam_service::Answer::withResult(4294967296LL)},
                    {"not JSON", exam_service::Answer::raw(200, "<html>", "text/html")},
                    {"dropped", exam_service::Answer::dropped()}};
    size_t sent = 0;
    for (const auto &failure : failures) {
        SCOPED_TRACE(failure.name);
        alerts.clear();
        drainLoggedRecords();
        service().setAnswer(exam_service::kPathCrash, failure.answer);
        page.emailTextField()->setText("op@shop.test");
        page.contentTextField()->setPlainText("line 1\nline 2");
        page.sendButton()->click();
        ASSERT_TRUE(waitForRequests(exam_service::kPathCrash, ++sent));
        ASSERT_TRUE(waitUntil([&] { return !alerts.isEmpty(); }));
        EXPECT_EQ(alerts.front().messageText, CustomUtil::langStr("LOCALIZE_TAB_CONTACT_FAILED"));
        EXPECT_EQ(page.emailTextField()->text(), "op@shop.test");
        EXPECT_EQ(page.contentTextField()->toPlainText(), "line 1\nline 2");
        EXPECT_TRUE(hasLoggedRecord(drainLoggedRecords(),
                                    "Send feedback failed: Feedback Email: op@shop.test\nFeedback Content: line 1", 3));
    }
    // The service itself refuses a feedback without a message.
    service().reset();
    exam_service::ReceivedRequest empty;
    empty.body = {{"CRASH_LOG", "Feedback"}, {"OS", "OSX"}, {"TYPE", "QMV"}};
    EXPECT_EQ(exam_service::crashOrFeedbackReply(empty)["RESULT"], 1);
}

TEST_F(RunPages, WarrantyPageLoadsAfreshEachShowing)
{
    startRun(notebookMachine(), {1001});
    WarrantyPageViewController page;
    page.resize(900, 700);
    int left = 0;
    NotificationCenter::defaultCenter().addObserver(&m_observer, "warrantyPageDisappeared",
                                                    [&](const QVariantMap &) { ++left; });
    const std::string path = std::string(exam_service::kPathWarrantyPrefix) + "us/en/";

    QPointer<QWidget> first;
    for (int showing = 1; showing <= 2; ++showing) {
        QSignalSpy loaded(&page, &WarrantyPageViewController::pageLoaded);
        page.viewWillAppear();
        EXPECT_TRUE(page.isSpinning());
        EXPECT_FALSE(page.isPageShown());
        ASSERT_TRUE(loaded.wait(kPatientWaitMs));
        EXPECT_TRUE(loaded.front().front().toBool());
        EXPECT_TRUE(page.isPageShown());
        EXPECT_FALSE(page.isSpinning());
        EXPECT_EQ(page.pageUrl().toString(QUrl::FullyEncoded),
                  QString::fromStdString(service().baseUrl() + path + "?sn=C02NOTEBOOK1"));
        EXPECT_EQ(service().requestsTo(path).size(), size_t(showing));
        if (showing == 1)
            first = page.warrantyWebView();
        page.viewWillDisappear();
        EXPECT_EQ(page.warrantyWebView(), nullptr);
        EXPECT_EQ(left, showing);
    }
    EXPECT_TRUE(waitUntil([&first] { return first.isNull(); })); // each showing had its own web view

    // Leaving before the page arrives leaves nothing behind; the late answer is ignored.
    service().setAnswer(path, exam_service::Answer::delayed(300));
    QSignalSpy loads(&page, &WarrantyPageViewController::pageLoaded);
    page.viewWillAppear();
    page.viewWillDisappear();
    settle(600);
    EXPECT_EQ(loads.count(), 0); // leaving is not a failed load
    EXPECT_EQ(page.warrantyWebView(), nullptr);
    EXPECT_FALSE(page.isSpinning());
    EXPECT_FALSE(page.isLoadFailureShown());
}

TEST_F(RunPages, WarrantyPageOffersRetryWhenNoPageArrives)
{
    startRun(notebookMachine(), {1001});
    CustomAPI::setTimeoutsForTesting(500, 0);
    const std::shared_ptr<void> timeoutsBack(nullptr, [](void *) { CustomAPI::setTimeoutsForTesting(0, 0); });
    WarrantyPageViewController page;
    const std::string path = std::string(exam_service::kPathWarrantyPrefix) + "us/en/";

    // Only a 2xx answer with an HTML body is the page; an error page, a late answer or a dropped
    // connection is a failed load with the message and Retry instead of an endless spinner.
    using exam_service::Answer;
    const std::pair<const char *, Answer> cases[] = {
        {"an HTML error page", Answer::raw(500, "<html><body>Internal error</body></html>", "text/html")},
        {"an answer after the time-out", Answer::delayed(2000)},
        {"a dropped connection", Answer::dropped()},
    };
    QSignalSpy loaded(&page, &WarrantyPageViewController::pageLoaded);
    for (const auto &[what, answer] : cases) {
        service().setAnswer(path, answer);
        loaded.clear();
        page.viewWillAppear();
        ASSERT_TRUE(loaded.wait(kPatientWaitMs)) << what;
        EXPECT_FALSE(loaded.front().front().toBool()) << what;
        EXPECT_TRUE(page.isLoadFailureShown()) << what;
        EXPECT_FALSE(page.isSpinning()) << what;
        EXPECT_FALSE(page.isPageShown()) << what;
        page.viewWillDisappear();
    }

    service().setAnswer(path, Answer::dropped());
    loaded.clear();
    page.viewWillAppear();
    ASSERT_TRUE(loaded.wait(kPatientWaitMs));
    service().setAnswer(path, Answer{});
    loaded.clear();
    page.retryButton()->click();
    ASSERT_TRUE(loaded.wait(kPatientWaitMs));
    EXPECT_TRUE(page.isPageShown());
    EXPECT_FALSE(page.isLoadFailureShown());
    EXPECT_EQ(service().requestsTo(path).size(), 5u);
}

TEST_F(RunPages, ProgressCountsRecordedExamsOfTheRun)
{
    // No exams: the figure stays 0.00 % whatever is recorded.
    startRun(notebookMachine(), {});
    ASSERT_EQ(delegate().TestCount().value_or(-1), 0);
    ProgressViewController empty;
    NotificationCenter::defaultCenter().post("arrayUpdated");
    EXPECT_EQ(empty.labelText(), "0.00 %");
    EXPECT_EQ(empty.barValue(), 0);

    startRun(notebookMachine(), {1001, 1002, 1013, 1014});
    QStringList exams;
    for (const QString &key : delegate().allKeys())
        if (ExamRunRules::sideRowKind(key) == ExamRunRules::SideRowKind::exam)
            exams.append(key);
    ASSERT_EQ(delegate().TestCount().value_or(-1), 4);
    ASSERT_EQ(exams.size(), 4);
    ProgressViewController progress;
    TableViewController list;
    EXPECT_EQ(progress.labelText(), "0.00 %");
    TableViewController::checkbox(exams[0]);
    EXPECT_EQ(progress.labelText(), "25.00 %");
    TableViewController::failbox(exams[1]);
    TableViewController::NotAvailableBox(exams[2]);
    EXPECT_EQ(progress.labelText(), "75.00 %");
    EXPECT_EQ(progress.barValue(), 75);
    // Taking a mark back lowers the figure.
    TableViewController::NotTestedBox(exams[1]);
    EXPECT_EQ(progress.labelText(), "50.00 %");
    EXPECT_TRUE(waitForRequests(exam_service::kPathExamUpdate, 3));
}

TEST_F(RunPages, HomePageListsTheWebSiteAndOpensItFromTheTitle)
{
    startRun(notebookMachine(), {1001});
    HomePageViewController page;
    ASSERT_EQ(page.testDataArray().size(), 1);
    const ArticleObject &article = page.testDataArray().front();
    EXPECT_EQ(article.title, CustomUtil::localizedString("Official_Website"));
    EXPECT_EQ(article.link, "https://www.tessiv-exam.example/");
    EXPECT_EQ(page.titleLabel()->text(), CustomUtil::localizedString("News_Page_Title"));
    EXPECT_EQ(page.articleTableView()->rowCount(), 1);
    EXPECT_EQ(page.articleTableView()->item(0, 0)->text(), "09/23 21:00");

    // The article's time is made in the local zone, so it reads the same in any zone.
    const QByteArray savedTz = qgetenv("TZ");
    for (const char *zone : {"UTC", "Asia/Taipei", "America/Los_Angeles"}) {
        qputenv("TZ", zone);
        tzset();
        const QList<ArticleObject> articles = HomePageViewController::builtInArticles();
        EXPECT_EQ(HomePageViewController::dateText(articles.front().dateWithTimeInterval), "09/23 21:00") << zone;
    }
    savedTz.isNull() ? qunsetenv("TZ") : qputenv("TZ", savedTz);
    tzset();

    page.tableItemClicked(0, 0);  // the date column only logs
    page.tableItemClicked(-1, 1); // below the last article
    page.tableItemClicked(3, 1);
    EXPECT_TRUE(browser.opened.isEmpty());
    page.tableItemClicked(0, 1);
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl("https://www.tessiv-exam.example/")});
    EXPECT_TRUE(hasLoggedRecord(drainLoggedRecords(), "Home View Table Clicked Row: 0 ,Cokumn: 0", 1));
}

TEST_F(RunPages, HomePageOpensTheKeyboardHidManagerOnNotebooksOnly)
{
    const struct
    {
        MachineUnderTest machine;
        bool notebook;
    } cases[] = {{notebookMachine(), true}, {desktopMachine(), false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.machine.modelID.toStdString());
        startRun(c.machine, {1001});
        HomePageViewController page;
        page.viewDidAppear();
        EXPECT_EQ(page.hidManager() != nullptr, c.notebook);
        if (page.hidManager()) {
            EXPECT_FALSE(page.hidManager()->isOpen()); // opened and closed at once
        }
        EXPECT_TRUE(hasLoggedRecord(drainLoggedRecords(), "Home View Did Appear", 1));
    }
}

TEST_F(RunPages, HelpMenuOpensTheHelpPage)
{
    MenuController menu;
    menu.helpAction()->trigger();
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(browser.opened.front().toString(), QString::fromStdString(service().baseUrl()) + exam_service::kPathHelp);
}

// Without a browser Help says so over the window, with the page's address, as Open Report does
// on its page; nothing is said when a browser took it.
TEST_F(RunPages, HelpMenuWithoutABrowserSaysSo)
{
    const QString address = QString::fromStdString(service().baseUrl()) + exam_service::kPathHelp;
    MenuController menu;
    for (const bool browserThere : {true, false}) {
        SCOPED_TRACE(browserThere);
        alerts.clear();
        LaunchAlerts::setFallibleUrlOpenerForTesting([browserThere](const QUrl &) { return browserThere; });
        menu.helpAction()->trigger();
        if (browserThere) {
            settle();
            EXPECT_TRUE(alerts.isEmpty());
            continue;
        }
        ASSERT_TRUE(waitUntil([this] { return !alerts.isEmpty(); }));
        settle();
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts.first().messageText, CustomUtil::langStr("LOCALIZE_HELP_NO_BROWSER").arg(address));
        EXPECT_TRUE(alerts.first().messageText.contains(address));
    }
    LaunchAlerts::setUrlOpenerForTesting([this](const QUrl &url) { browser.open(url); });
}

// Whether the page holding `address` is in memory (the present bit of the process's page map).
bool pageInMemory(const void *address)
{
    const long pageSize = sysconf(_SC_PAGESIZE);
    const int map = ::open("/proc/self/pagemap", O_RDONLY);
    if (map < 0)
        return true;
    quint64 entry = 0;
    const off_t at = off_t(reinterpret_cast<quintptr>(address) / quintptr(pageSize)) * off_t(sizeof entry);
    const bool read = ::pread(map, &entry, sizeof entry, at) == ssize_t(sizeof entry);
    ::close(map);
    return !read || (entry >> 63) != 0;
}

// Whether the program runs on AddressSanitizer's allocator instead of the C library's.
constexpr bool kAddressSanitizerAllocator =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

TEST_F(RunPages, ShownReportGivesTheRunsFreedMemoryBack)
{
    // The sanitizer's allocator keeps freed blocks in its quarantine, written over, to catch a use
    // after free; what it holds is not the C library's to give back.
    if (kAddressSanitizerAllocator)
        GTEST_SKIP() << "freed memory stays in AddressSanitizer's quarantine";
    // What a run's screens freed: 32 MB in blocks, written, then freed but the last, so the freed
    // run lies inside the heap, where freeing alone never gives it back.
    std::vector<char *> blocks;
    for (int i = 0; i < 513; ++i) {
        blocks.push_back(static_cast<char *>(std::malloc(64 * 1024)));
        std::memset(blocks.back(), 1, 64 * 1024);
    }
    char *inUse = blocks.back();
    blocks.pop_back();
    // A page near the end of the freed run: the allocations of the report's load take theirs from
    // its start.
    const char *probe = blocks[500] + 4096;
    for (char *block : blocks)
        std::free(block);
    ASSERT_TRUE(pageInMemory(probe));

    startRun(notebookMachine(), {1008});
    SplitViewController split;
    open(split);
    delegate().setSelectedRow(int(delegate().allKeys().indexOf("ResultPage")));
    NotificationCenter::defaultCenter().post("SelectedRowUpdated");
    ASSERT_TRUE(waitForRequests(exam_service::kPathExamUpdate, 1));
    auto *result = qobject_cast<ResultViewController *>(split.pageHost()->currentPage());
    ASSERT_TRUE(result);
    ASSERT_TRUE(waitUntil([result] { return result->isReportShown(); }));
    EXPECT_FALSE(pageInMemory(probe)) << "the freed memory stayed with the program";
    std::free(inUse);
}

} // namespace
