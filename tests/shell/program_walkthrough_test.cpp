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
#include "app/custom_util.h"
#include "tradein/customer_info_view_controller.h"
#include "tradein/machine_summary_panel.h"
#include "tradein/price_pages.h"
#include "tradein/recycle_result_view_controller.h"
#include "tradein/recycle_tabview_controller.h"
#include "tradein/recycle_view_controller.h"
#include "tradein/sms_verification_view_controller.h"
#include "tradein/upload_id_photo_view_controller.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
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
    ASSERT_TRUE(waitUntil([result] { return result->isReportShown(); }));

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

TEST_F(ProgramWalkthrough, PartnerEditionTradesTheMacInToTheReceiptTwiceOneCustomerAtATime)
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

    struct Customer
    {
        const char *storeCode, *price, *name, *address, *id, *phone, *email, *remark;
    };
    // The receipts under the one name the stand-in suggests: each trade-in's kept beside the last.
    const QStringList receipts{home.filePath("Documents/PDF/receipt-P70001.pdf"),
                               home.filePath("Documents/PDF/receipt-P70001 (2).pdf")};
    qsizetype tradeIns = 0;
    // One trade-in from the Sell button to Finish; every page the customer fills meets it empty.
    const auto tradeIn = [&](const Customer &c) {
        split->bottomPanel()->recycleButton()->click();
        RecycleTabviewController *container = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            container = qobject_cast<RecycleTabviewController *>(split->pageHost()->currentPage());
            return container != nullptr;
        }));
        const auto reach = [&](int tab) { return waitUntil([&] { return container->selectedIndex() == tab; }); };
        ASSERT_TRUE(split->sideList()->isDimmed());

        auto *store = shownPage<RecycleviewController>(container);
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->StoreCodeField->text().isEmpty());
        QTest::keyClicks(store->StoreCodeField, c.storeCode);
        store->StartButton->click();
        ASSERT_TRUE(reach(RecycleTabviewController::EvaluatePriceTab));
        EXPECT_EQ(program->delegate->orderID(), ps::kOrderId);
        // The exterior as the partner recorded it (charger and box supplied, light signs of use).
        auto *summary = shownPage<EvaluateViewController>(container);
        ASSERT_TRUE(waitUntil([&] {
            return summary->summary->ExteriorStatusLabel->text() == CustomUtil::localizedString("passedExterior");
        }));

        summary->NextButton->click();
        ASSERT_TRUE(reach(RecycleTabviewController::EnterPriceTab));
        auto *price = shownPage<ConfirmPriceViewController>(container);
        EXPECT_TRUE(price->PriceTextField->text().isEmpty());
        EXPECT_FALSE(price->NextButton->isEnabled());
        QTest::keyClicks(price->PriceTextField, c.price);
        price->NextButton->click();
        ASSERT_TRUE(reach(RecycleTabviewController::ComfirmResultTab));
        EXPECT_EQ(program->delegate->RecoveryPrice(), QString(c.price).toDouble());
        auto *confirm = shownPage<ConfirmTestResultViewController>(container);
        EXPECT_EQ(confirm->ResultInfoArray.mid(2),
                  (QStringList{CustomUtil::localizedString("DisplayConditionOK"),
                               CustomUtil::localizedString("ExteriorCondition74"),
                               CustomUtil::localizedString("HasChargerAndBox")}));
        confirm->NextButton->click();
        ASSERT_TRUE(reach(RecycleTabviewController::CustomerInfoTab));

        auto *customer = shownPage<CustomerInfoViewController>(container);
        for (const auto &[field, text] :
             {std::pair{customer->NameTF, c.name}, {customer->AddressTF, c.address}, {customer->IDNumberTF, c.id},
              {customer->PhoneTF, c.phone}, {customer->EmailTF, c.email}, {customer->RemarkTF, c.remark}}) {
            EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();
            QTest::keyClicks(field, text);
        }
        customer->NextButton->click();
        ASSERT_TRUE(reach(RecycleTabviewController::SmsVerificationTab));
        auto *sms = shownPage<SMSVerificationViewController>(container);
        EXPECT_TRUE(sms->SMSCodeTF->text().isEmpty());
        EXPECT_FALSE(sms->NextButton->isEnabled());
        EXPECT_TRUE(sms->phoneNumberLabel->text().endsWith(c.phone)) << sms->phoneNumberLabel->text().toStdString();
        // The customer reads the code once the partner has sent it: Next waits for that.
        QTest::keyClicks(sms->SMSCodeTF, ps::kSmsCode);
        ASSERT_TRUE(waitUntil([&] { return sms->NextButton->isEnabled(); }));
        sms->NextButton->click();
        ASSERT_TRUE(reach(RecycleTabviewController::UploadIdTab));

        auto *photos = shownPage<UploadIdPhotoViewController>(container);
        EXPECT_TRUE(photos->frontIdData().isEmpty() && photos->backIdData().isEmpty());
        // The page starts its camera once it has appeared, a turn of the event loop after the
        // page switch: a shutter pressed before that takes nothing. The live picture in the front
        // panel says the camera runs; after the front picture it moves to the back panel.
        ASSERT_TRUE(waitUntil([&] { return photos->livePanel() == photos->preview1; }));
        photos->Shutter1->click();
        ASSERT_TRUE(waitUntil([&] { return !photos->frontIdData().isEmpty(); }));
        EXPECT_EQ(photos->livePanel(), photos->preview2);
        photos->Shutter2->click();
        ASSERT_TRUE(waitUntil([&] { return !photos->backIdData().isEmpty(); }));
        photos->NextButton->click();
        ASSERT_TRUE(reach(RecycleTabviewController::FinishTab));

        // The receipt: fetched, kept as a PDF under the name the download suggests (numbered when
        // an earlier one has it), opened once.
        const qsizetype opened = partner.opened.size();
        ASSERT_TRUE(waitUntil([&] { return partner.opened.size() == opened + 1; }));
        QFile receipt(partner.opened.last().toLocalFile());
        EXPECT_EQ(receipt.fileName(), receipts.value(tradeIns++));
        ASSERT_TRUE(receipt.open(QIODevice::ReadOnly));
        EXPECT_TRUE(receipt.readAll().startsWith("%PDF"));

        // Finish gives the shell back, on the first row's page.
        shownPage<RecycleResultViewController>(container)->FinishButton->click();
        ASSERT_TRUE(waitUntil([&] { return !split->sideList()->isDimmed(); }));
        EXPECT_TRUE(split->bottomPanel()->recycleButton()->isEnabled());
        EXPECT_TRUE(split->bottomPanel()->contactButton()->isEnabled());
        EXPECT_TRUE(split->bottomPanel()->warrantyButton()->isEnabled());
        EXPECT_TRUE(split->topBar()->autoRunButton()->isEnabled());
        EXPECT_TRUE(split->sideList()->menuTable()->isEnabled());
        EXPECT_TRUE(waitUntil([&] {
            auto *page = qobject_cast<PageViewController *>(split->pageHost()->currentPage());
            return page && page->pageIdentifier() == ViewItemKey::exteriorAndAccessory();
        }));
    };

    const Customer first{"S-100", "12000", "Ada Lovelace", "12 Sample Lane", "A123456789", "0912345678",
                         "ada@example.org", "first remark"};
    const Customer second{"S-200", "9000", "Grace Hopper", "34 Other Road", "B987654321", "0987654321",
                          "grace@example.org", "second remark"};
    ASSERT_NO_FATAL_FAILURE(tradeIn(first));
    std::vector<std::string> actions;
    for (const auto &body : partner.bodiesTo(ps::kPathRecycleData))
        actions.push_back(body.value("actionCode", std::string()));
    EXPECT_EQ(actions, (std::vector<std::string>{"enter_store_code", "profile", "send_sms_code", "verify_code"}));
    EXPECT_EQ(partner.service().requestsTo(ps::kPathIdCardPicture).size(), 1u);
    EXPECT_EQ(partner.service().requestsTo(ps::kPathPrintExport).size(), 1u);

    // The second customer: the partner hears of the second customer only.
    partner.service().clearRequests();
    ASSERT_NO_FATAL_FAILURE(tradeIn(second));
    const auto bodies = partner.bodiesTo(ps::kPathRecycleData);
    ASSERT_EQ(bodies.size(), 4u);
    EXPECT_EQ(bodies.at(0).value("store_code", std::string()), "S-200");
    EXPECT_EQ(bodies.at(1), nlohmann::json({{"actionCode", "profile"}, {"username", "Grace Hopper"}, {"phone", "0987654321"},
                                            {"gender", "M"}, {"birth", ""}, {"email", "grace@example.org"},
                                            {"address", "34 Other Road"}, {"ssn", "B987654321"}}));
    for (const auto &request : partner.service().requests())
        for (const char *earlier : {first.name, first.address, first.id, first.phone, first.email, "S-100"})
            EXPECT_EQ(request.rawBody.find(earlier), std::string::npos) << request.path << ": " << earlier;
    EXPECT_EQ(partner.service().requestsTo(ps::kPathIdCardPicture).size(), 1u);
    for (const QString &receipt : receipts)
        EXPECT_TRUE(QFileInfo(receipt).isFile()) << receipt.toStdString();
    EXPECT_TRUE(partner.alerts.isEmpty()) << partner.alerts.join('\n').toStdString();
    EXPECT_EQ(shellAlerts, 0);
    EXPECT_TRUE(terminated.empty());
}
