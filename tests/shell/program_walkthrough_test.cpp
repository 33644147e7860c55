// The program as an operator meets it, on a simulated notebook against the local exam service:
// launch and sign-in, the overview page's Start, an auto run through the whole list with Pass and
// Fail, the result page with the report, and Open. And a partner edition against the local exam
// and partner services: a whole trade-in from the Recycle button to the receipt and Finish.
#include "app/app_delegate.h"
#include "app/controll_center.h"
#include "app/exam_item.h"
#include "app/launch_sequence.h"
#include "app/launch_sequence_alerts.h"
#include "app/notification_center.h"
#include "exams/power/battery_view_controller.h"
#include "platform/sim_control.h"
#include "service/quenvo_log_sender.h"
#include "service/sign_in_view.h"
#include "shell/auto_run_control.h"
#include "shell/overview_page_view_controller.h"
#include "shell/result_view_controller.h"
#include "shell/shell_alerts.h"
#include "shell/split_view_controller.h"
#include "shell/tab_view_controller.h"
#include "shell/test_view_controller.h"
#include "shell/top_view_controller.h"
#include "support/browser_recorder.h"
#include "support/screen_test_base.h"
#include "support/signed_in_program.h"
#include "support/exam_service_fixture.h"
#include "support/partner_service_fixture.h"
#include "shell/left_bottom_view_controller.h"
#include "shell/table_view_controller.h"
#include "platform/sim_still_capture.h"
#include "tradein/customer_info_view_controller.h"
#include "tradein/price_pages.h"
#include "tradein/recycle_result_view_controller.h"
#include "tradein/recycle_tabview_controller.h"
#include "tradein/recycle_view_controller.h"
#include "tradein/sms_verification_view_controller.h"
#include "tradein/upload_id_photo_view_controller.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QPushButton>
#include <QSettings>

#include <memory>

namespace {

// The trade-in page the container shows, as the page class expected there.
template <typename Page>
Page *shownPage(RecycleTabviewController *container)
{
    return qobject_cast<Page *>(container->currentPage());
}

class ProgramWalkthrough : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An alert of the launch or sign-in is a failure here; its Retry is not taken.
        LaunchAlerts::setResponderForTesting([this](const AlertSpec &alert) {
            ++launchAlerts;
            ADD_FAILURE() << "alert: " << alert.message.toStdString() << " / " << alert.informative.toStdString();
            return -1;
        });
        LaunchAlerts::setTerminatorForTesting([this](int status) { terminated.push_back(status); });
        ShellAlerts::setAnswerer([this](const ShellAlerts::Alert &) { ++shellAlerts; });
        QString error;
        ASSERT_TRUE(platform::sim::useProfile(QStringLiteral(":/machines/mbp18-apple-silicon.json"), &error))
            << error.toStdString();
    }

    void TearDown() override
    {
        program.reset();
        ShellAlerts::setAnswerer({});
        LaunchAlerts::setResponderForTesting({});
        LaunchAlerts::setTerminatorForTesting({});
        qunsetenv("TESSIV_EDITION");
    }

    // Launch, sign-in and the overview page's Start: the main split view is shown.
    void signInAndStart()
    {
        program->showSignIn();
        ASSERT_TRUE(program->launchToOverview())
            << "the sign-in leads to the overview page; requests to the sign-in: "
            << fixture.service().requestsTo(exam_service::kPathExamStart).size();
        EXPECT_EQ(launchAlerts, 0);

        shown<OverviewPageViewController>()->StartButtonPressed();
        ASSERT_TRUE(waitUntil([this] { return shown<SplitViewController>() != nullptr; }));
        waitUntil([] { return false; }, 300);
    }

    template <typename T>
    T *shown()
    {
        return program->shown<T>();
    }

    ExamServiceFixture fixture;
    BrowserRecorder browser;
    std::unique_ptr<SignedInProgram> program = std::make_unique<SignedInProgram>();
    int launchAlerts = 0;
    int shellAlerts = 0;
    std::vector<int> terminated;
};

TEST_F(ProgramWalkthrough, SignInStartAutoRunReportAndOpen)
{
    ASSERT_NO_FATAL_FAILURE(signInAndStart());
    SplitViewController *split = shown<SplitViewController>();
    TabViewController *host = split->pageHost();

    const QStringList keys = program->delegate->allKeys();
    int examRows = 0;
    for (const QString &key : keys)
        if (ExamItem::examItemOfKey(key))
            ++examRows;
    ASSERT_GT(examRows, 3);

    // Auto run through the whole list, Pass twice then Fail, as the operator clicks; the screens
    // that judge by themselves get what they test (five fingers on the trackpad).
    split->topBar()->autoRunButton()->click();
    int screens = 0;
    while (auto *screen = qobject_cast<TestViewController *>(host->currentPage())) {
        // The battery information screen judges the battery by itself, a second after it starts;
        // the Wi-Fi screen judges the simulated Mac's Wi-Fi as soon as its refresh ends.
        const bool judgesItself = qobject_cast<BatteryViewController *>(screen)
            || screen->pageIdentifier() == ExamItem::wifi()->key();
        if (!judgesItself) {
            // A screen that first tells the operator how to work it (the display's click hint)
            // starts once its sheet is answered.
            if (!screen->isTesting() && screen->attachedSheet())
                answerSheet(*screen, 1000);
            ASSERT_TRUE(screen->isTesting()) << screen->pageIdentifier().toStdString();
            if (screen->pageIdentifier() == ExamItem::fiveFingerTouch()->key())
                platform::sim::trackpadTap(5);
            else if (!screen->passButton()->isVisibleTo(screen))
                // A screen that judges the operator's input itself (keys, clicks, the device's
                // own answer) has no Pass or Fail: it passes as the input it waits for would
                // make it (its failure moves on only at the time-out).
                screen->testPassed();
            else
                (++screens % 3 == 0 ? screen->failButton() : screen->passButton())->click();
        }
        ASSERT_TRUE(waitUntil([host, screen] { return host->currentPage() != screen; }))
            << "the auto run moves on from " << screen->pageIdentifier().toStdString();
        ASSERT_LT(screens, 40);
    }
    auto *result = qobject_cast<ResultViewController *>(host->currentPage());
    ASSERT_TRUE(result);
    EXPECT_FALSE(AutoRunControl::AutoRun()->Running());
    ASSERT_TRUE(waitUntil([result] { return result->isReportShown(); }, 30000));

    // Every exam row went up once on its own, and the full set after them.
    const auto updates = fixture.service().requestsTo(exam_service::kPathExamUpdate);
    size_t singles = 0;
    for (const auto &r : updates)
        if (r.body.value("EXAM_ITEMS", nlohmann::json::array()).size() == 1)
            ++singles;
    EXPECT_EQ(singles, size_t(examRows));

    result->openButton()->click();
    ASSERT_TRUE(fixture.waitForRequests(exam_service::kPathExamEnd, 1));
    ASSERT_TRUE(waitUntil([this] { return !browser.opened.isEmpty(); }));
    EXPECT_EQ(browser.opened.first(), result->url());
    EXPECT_EQ(shellAlerts, 0);
    EXPECT_TRUE(terminated.empty());
}

} // namespace

TEST_F(ProgramWalkthrough, PartnerEditionTradesTheMacInToTheReceiptAndGivesTheShellBack)
{
    namespace ps = partner_service;
    PartnerServiceFixture partner;
    partner.trustAlso(fixture);
    // The receipt is kept in the user's Documents folder: a home of the test's own.
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkdir("Documents"));
    partner.setEnv("HOME", home.path());
    partner.setEnv("XDG_CONFIG_HOME", home.filePath(".config"));
    platform::sim::resetStillCapture();
    qputenv("TESSIV_EDITION", "partner-brk");
    ASSERT_NO_FATAL_FAILURE(signInAndStart());
    ASSERT_TRUE(ControllCenter::shared().isPartnerEdition());
    SplitViewController *split = shown<SplitViewController>();
    // The run opens on the exterior page with the partner's visual exam.
    EXPECT_TRUE(partner.waitFor(ps::kPathVisualExam, 1));

    split->bottomPanel()->recycleButton()->click();
    RecycleTabviewController *container = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        container = qobject_cast<RecycleTabviewController *>(split->pageHost()->currentPage());
        return container != nullptr;
    }));
    const auto reach = [&](int tab) { return waitUntil([&] { return container->selectedIndex() == tab; }, 10000); };
    ASSERT_TRUE(split->sideList()->isDimmed());

    auto *store = shownPage<RecycleviewController>(container);
    ASSERT_TRUE(store);
    QTest::keyClicks(store->StoreCodeField, "S-100");
    store->StartButton->click();
    ASSERT_TRUE(reach(RecycleTabviewController::EvaluatePriceTab));
    EXPECT_EQ(program->delegate->orderID(), ps::kOrderId);

    shownPage<EvaluateViewController>(container)->NextButton->click();
    ASSERT_TRUE(reach(RecycleTabviewController::EnterPriceTab));
    auto *price = shownPage<ConfirmPriceViewController>(container);
    QTest::keyClicks(price->PriceTextField, "12000");
    price->NextButton->click();
    ASSERT_TRUE(reach(RecycleTabviewController::ComfirmResultTab));
    EXPECT_EQ(program->delegate->RecoveryPrice(), 12000);
    shownPage<ConfirmTestResultViewController>(container)->NextButton->click();
    ASSERT_TRUE(reach(RecycleTabviewController::CustomerInfoTab));

    auto *customer = shownPage<CustomerInfoViewController>(container);
    for (const auto &[field, text] : {std::pair{customer->NameTF, "Ada Lovelace"}, {customer->AddressTF, "12 Sample Lane"},
                                      {customer->IDNumberTF, "A123456789"}, {customer->PhoneTF, "0912345678"},
                                      {customer->EmailTF, "ada@example.org"}})
        QTest::keyClicks(field, text);
    customer->NextButton->click();
    ASSERT_TRUE(reach(RecycleTabviewController::SmsVerificationTab));
    // The customer's SMS comes once the profile is taken (store code, profile, SMS so far).
    ASSERT_TRUE(partner.waitFor(ps::kPathRecycleData, 3));
    auto *sms = shownPage<SMSVerificationViewController>(container);
    QTest::keyClicks(sms->SMSCodeTF, ps::kSmsCode);
    sms->NextButton->click();
    ASSERT_TRUE(reach(RecycleTabviewController::UploadIdTab));

    auto *photos = shownPage<UploadIdPhotoViewController>(container);
    photos->Shutter1->click();
    ASSERT_TRUE(waitUntil([&] { return !photos->frontIdData().isEmpty(); }));
    photos->Shutter2->click();
    ASSERT_TRUE(waitUntil([&] { return !photos->backIdData().isEmpty(); }));
    photos->NextButton->click();
    ASSERT_TRUE(reach(RecycleTabviewController::FinishTab));

    // The receipt: fetched, kept as a PDF and opened once.
    ASSERT_TRUE(waitUntil([&] { return partner.opened.size() == 1; }, 10000));
    QFile receipt(partner.opened.first().toLocalFile());
    EXPECT_TRUE(receipt.fileName().startsWith(home.filePath("Documents/"))) << receipt.fileName().toStdString();
    ASSERT_TRUE(receipt.open(QIODevice::ReadOnly));
    EXPECT_TRUE(receipt.readAll().startsWith("%PDF"));

    // What the partner heard, in order.
    std::vector<std::string> actions;
    for (const auto &body : partner.bodiesTo(ps::kPathRecycleData))
        actions.push_back(body.value("actionCode", std::string()));
    EXPECT_EQ(actions, (std::vector<std::string>{"enter_store_code", "profile", "send_sms_code", "verify_code"}));
    EXPECT_EQ(partner.bodiesTo(ps::kPathRecycleData).front().value("store_code", std::string()), "S-100");
    EXPECT_EQ(partner.service().requestsTo(ps::kPathIdCardPicture).size(), 1u);
    EXPECT_EQ(partner.service().requestsTo(ps::kPathPrintExport).size(), 1u);

    // Finish gives the shell back.
    auto *result = shownPage<RecycleResultViewController>(container);
    result->FinishButton->click();
    ASSERT_TRUE(waitUntil([&] { return split->bottomPanel()->recycleButton()->isEnabled(); }));
    EXPECT_TRUE(split->bottomPanel()->contactButton()->isEnabled());
    EXPECT_TRUE(split->bottomPanel()->warrantyButton()->isEnabled());
    EXPECT_TRUE(split->topBar()->autoRunButton()->isEnabled());
    EXPECT_FALSE(split->sideList()->isDimmed());
    EXPECT_TRUE(split->sideList()->menuTable()->isEnabled());
    EXPECT_TRUE(partner.alerts.isEmpty()) << partner.alerts.join('\n').toStdString();
    EXPECT_EQ(shellAlerts, 0);
    EXPECT_TRUE(terminated.empty());
}
