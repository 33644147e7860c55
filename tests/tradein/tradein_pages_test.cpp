// The trade-in pages made directly and run against the local partner service over HTTPS.
#include "tradein_fixture.h"

#include "support/permissions_apply.h"
#include "support/qstring_printer.h"

#include "app/custom_util.h"
#include "app/launch_sequence_alerts.h"
#include "platform/computer_device_trials.h"
#include "platform/sim_control.h"
#include "platform/sim_still_capture.h"
#include "service/service_config.h"
#include "shell/verified_page_view.h"
#include "tradein/cosmetics_view_controllers.h"
#include "tradein/customer_info_view_controller.h"
#include "tradein/partner_request.h"
#include "tradein/partner_web_pages.h"
#include "tradein/machine_summary_panel.h"
#include "tradein/price_pages.h"
#include "tradein/receipt_file.h"
#include "tradein/recycle_result_view_controller.h"
#include "tradein/exterior_result.h"
#include "tradein/recycle_tabview_controller.h"
#include "tradein/recycle_view_controller.h"
#include "tradein/sms_verification_view_controller.h"
#include "tradein/tradein_rules.h"
#include "tradein/upload_id_photo_view_controller.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QImage>
#include <QPalette>
#include <QProcess>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QTextDocument>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSslSocket>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <tuple>
#include <QWebEngineView>

#include <algorithm>
#include <sys/stat.h>
#include <cmath>
#include <optional>
#include <tuple>

using partner_service::Answer;
using partner_service::PartnerService;
using nlohmann::json;
namespace ps = partner_service;

namespace {

QString said(const char *key)
{
    return CustomUtil::langStr(QLatin1String(key));
}

// "The reason given: ..." with the partner's words set apart from ours by a first-strong isolate.
QString reasonGiven(const QString &words)
{
    return said("LOCALIZE_PARTNER_INFO_REASON").arg(QChar(0x2068) + words + QChar(0x2069));
}

// The message of an alert about the receipt of the ended trade-in of `order`.
QString ofEnded(qint64 order, const QString &message)
{
    return said("LOCALIZE_TRADEIN_ENDED_ORDER").arg(QString::number(order), message);
}

// The standard answer of `path`, `ms` late (the receipt download's is its PDF document).
Answer late(const char *path, int ms)
{
    Answer answer = path == std::string(partner_service::kPathPrintExport)
                        ? PartnerService::receipt("receipt-P70001.pdf", PartnerService::receiptPdf("P70001"))
                        : Answer::delayed(0);
    answer.delayMs = ms;
    return answer;
}

template <typename Page>
void show(Page &page)
{
    page.loadViewIfNeeded();
    page.viewWillAppear();
    page.viewDidAppear();
}

// A home folder of the test's own holding the given folders, where the user's Documents and
// Downloads folders are looked up while it lives.
class UserHome
{
public:
    UserHome(PartnerServiceFixture &partner, const QStringList &folders)
    {
        for (const QString &folder : folders)
            QDir(m_dir.path()).mkdir(folder);
        partner.setEnv("HOME", m_dir.path());
        partner.setEnv("XDG_CONFIG_HOME", m_dir.filePath(".config"));
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// The trade-in container as the main window shows it, with its pages by kind.
class ShownContainer
{
public:
    ShownContainer()
    {
        container.viewWillAppear();
        container.viewDidAppear();
    }
    template <typename Page>
    Page *page(int tab) const
    {
        return static_cast<Page *>(container.pageAt(tab));
    }
    // Ends the trade-in under way and begins the next one, with its order made at the partner.
    void nextTradeIn(AppDelegate &delegate)
    {
        container.endTradeIn();
        container.viewWillAppear();
        container.viewDidAppear();
        delegate.setOrderID(partner_service::kOrderId);
        delegate.setUserID(partner_service::kUserId);
    }
    // Asks for a page as the pages do, and waits until it shows.
    bool reach(int tab)
    {
        TradeInLook::postTab(tab);
        return waitUntil([&] { return container.selectedIndex() == tab; }, 10000);
    }

    RecycleTabviewController container;
};

} // namespace

// ---- Container ----

TEST_F(TradeInPages, ContainerSwitchesLaterInPostOrderAndIgnoresTheShownPage)
{
    RecycleTabviewController container;
    container.viewWillAppear();
    container.viewDidAppear();
    EXPECT_EQ(container.selectedIndex(), 0);
    EXPECT_TRUE(container.pageAt(0)->isViewLoaded());
    EXPECT_FALSE(container.pageAt(3)->isViewLoaded());

    TradeInLook::postTab(3);
    EXPECT_EQ(container.selectedIndex(), 0); // the poster returns first
    until([&] { return container.selectedIndex() == 3; });
    EXPECT_EQ(container.selectedIndex(), 3);
    auto *confirm = static_cast<ConfirmTestResultViewController *>(container.pageAt(3));
    EXPECT_EQ(confirm->ResultTitleArray.size(), 5);

    confirm->ResultTitleArray.clear();
    TradeInLook::postTab(3); // the shown page: no appearance, no refresh
    settle();
    EXPECT_TRUE(confirm->ResultTitleArray.isEmpty());

    NotificationCenter::defaultCenter().post("RecycleTabUpdated"); // no "tab": page 0
    until([&] { return container.selectedIndex() == 0; });
    EXPECT_EQ(container.selectedIndex(), 0);

    TradeInLook::postTab(2);
    TradeInLook::postTab(5);
    until([&] { return container.selectedIndex() == 5; });
    EXPECT_EQ(container.selectedIndex(), 5);
    EXPECT_TRUE(container.pageAt(2)->isViewLoaded());

    TradeInLook::postTab(8);
    TradeInLook::postTab(-1);
    settle();
    EXPECT_EQ(container.selectedIndex(), 5);

    // A page's request waits its turn, and by then the page asking has been left: no switch.
    TradeInLook::postTab(4, container.pageAt(5));
    TradeInLook::postTab(6, container.pageAt(5));
    until([&] { return container.selectedIndex() == 4; });
    settle();
    EXPECT_EQ(container.selectedIndex(), 4);
}

// A trade-in's end (Finish or abandoned) leaves nothing of its customer: not on the pages, not in
// the shared state, not in a request or page switch still under way.
TEST_F(TradeInPages, EndOfATradeInForgetsItsCustomerAndDropsWhatIsUnderWay)
{
    platform::sim::resetStillCapture();
    ShownContainer shown;
    RecycleTabviewController &container = shown.container;
    // A trade-in has begun: the partner's exterior result is asked for.
    ASSERT_NE(ExteriorResultFetch::state(), ExteriorResultFetch::State::NotAsked);
    using C = RecycleTabviewController;
    auto *store = shown.page<RecycleviewController>(C::ChooseStoreTab);
    auto *summary = shown.page<EvaluateViewController>(C::EvaluatePriceTab);
    auto *price = shown.page<ConfirmPriceViewController>(C::EnterPriceTab);
    auto *confirm = shown.page<ConfirmTestResultViewController>(C::ComfirmResultTab);
    auto *customer = shown.page<CustomerInfoViewController>(C::CustomerInfoTab);
    auto *sms = shown.page<SMSVerificationViewController>(C::SmsVerificationTab);
    auto *photos = shown.page<UploadIdPhotoViewController>(C::UploadIdTab);
    auto *receipt = shown.page<RecycleResultViewController>(C::FinishTab);
    const auto reach = [&](int tab) { return shown.reach(tab); };

    // The first customer, as far as the photos.
    QTest::keyClicks(store->StoreCodeField, "S-100");
    store->StartButton->click();
    ASSERT_TRUE(until([&] { return container.selectedIndex() == RecycleTabviewController::EvaluatePriceTab; }));
    ASSERT_TRUE(reach(RecycleTabviewController::EnterPriceTab));
    QTest::keyClicks(price->PriceTextField, "12000");
    price->NextButton->click();
    ASSERT_TRUE(until([&] { return container.selectedIndex() == RecycleTabviewController::ComfirmResultTab; }));
    ASSERT_TRUE(reach(RecycleTabviewController::CustomerInfoTab));
    for (QLineEdit *field : {customer->NameTF, customer->AddressTF, customer->IDNumberTF, customer->PhoneTF,
                             customer->EmailTF, customer->RemarkTF})
        QTest::keyClicks(field, "first customer");
    customer->NextButton->click();
    ASSERT_TRUE(until([&] { return container.selectedIndex() == RecycleTabviewController::SmsVerificationTab; }));
    QTest::keyClicks(sms->SMSCodeTF, ps::kSmsCode);
    ASSERT_TRUE(until([&] { return sms->NextButton->isEnabled(); })); // once the code has been sent
    sms->NextButton->click();
    ASSERT_TRUE(until([&] { return container.selectedIndex() == RecycleTabviewController::UploadIdTab; }));
    // The camera runs once the page has appeared: the live picture in the front panel.
    ASSERT_TRUE(until([&] { return photos->livePanel() == photos->preview1; }));
    photos->Shutter1->click();
    ASSERT_TRUE(until([&] { return !photos->frontIdData().isEmpty(); }));
    ASSERT_TRUE(partner->waitFor(ps::kPathRecycleData, 4));

    // A page switch asked for just before the end is not made.
    TradeInLook::postTab(RecycleTabviewController::FinishTab);
    container.endTradeIn();
    settle();
    EXPECT_EQ(container.selectedIndex(), RecycleTabviewController::ChooseStoreTab);
    EXPECT_EQ(ExteriorResultFetch::state(), ExteriorResultFetch::State::NotAsked);
    EXPECT_FALSE(photos->isCaptureRunning());

    EXPECT_TRUE(store->StoreCodeField->text().isEmpty());
    EXPECT_TRUE(store->StartButton->isEnabled());
    EXPECT_TRUE(summary->PriceLabel->text().isEmpty());
    EXPECT_TRUE(price->PriceTextField->text().isEmpty());
    EXPECT_FALSE(price->NextButton->isEnabled());
    EXPECT_TRUE(confirm->ResultInfoArray.isEmpty());
    EXPECT_EQ(confirm->ResultTable->rowCount(), 0);
    for (QLineEdit *field : {customer->NameTF, customer->AddressTF, customer->IDNumberTF, customer->PhoneTF,
                             customer->EmailTF, customer->RemarkTF})
        EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();
    EXPECT_FALSE(customer->NextButton->isEnabled());
    EXPECT_TRUE(sms->SMSCodeTF->text().isEmpty());
    EXPECT_FALSE(sms->NextButton->isEnabled());
    EXPECT_FALSE(sms->phoneNumberLabel->text().contains("first customer"));
    EXPECT_TRUE(photos->frontIdData().isEmpty());
    EXPECT_TRUE(receipt->receiptPath().isEmpty());
    EXPECT_FALSE(delegate.orderID());
    EXPECT_FALSE(delegate.userID());
    EXPECT_FALSE(delegate.EvaluatedPrice());
    EXPECT_FALSE(delegate.RecoveryPrice());
    EXPECT_TRUE(delegate.PhoneNum().isEmpty());

    // The next customer's SMS page shows the next customer's number.
    container.viewWillAppear();
    container.viewDidAppear();
    delegate.setPhoneNum("0987654321");
    ASSERT_TRUE(reach(RecycleTabviewController::SmsVerificationTab));
    EXPECT_EQ(sms->phoneNumberLabel->text(), "Phone number: 0987654321");
}

TEST_F(TradeInPages, RequestsOfAnEndedTradeInGetNoAnswer)
{
    // The customer's profile is under way when the trade-in ends: its answer, however it comes, asks
    // for no SMS code and shows no page.
    partner->service().queueAnswers(ps::kPathRecycleData, {[] {
                                        Answer slow = PartnerService::reply({{"result", 0}});
                                        slow.delayMs = 1500;
                                        return slow;
                                    }()});
    RecycleTabviewController container;
    container.viewWillAppear();
    container.viewDidAppear();
    auto *customer = static_cast<CustomerInfoViewController *>(container.pageAt(RecycleTabviewController::CustomerInfoTab));
    customer->loadViewIfNeeded();
    for (QLineEdit *field : {customer->NameTF, customer->AddressTF, customer->IDNumberTF, customer->PhoneTF,
                             customer->EmailTF})
        QTest::keyClicks(field, "x");
    customer->NextButton->click();
    ASSERT_TRUE(partner->waitFor(ps::kPathRecycleData, 1));
    container.endTradeIn();
    settle(2500); // past the moment the profile's answer was sent
    EXPECT_EQ(partner->service().requestsTo(ps::kPathRecycleData).size(), 1u);
    EXPECT_TRUE(partner->alerts.isEmpty());
    EXPECT_TRUE(tabs.isEmpty());
}

// An answer that arrives after the operator has left its page (Previous while it was under way)
// changes no page: no page is shown, no alert is raised, no receipt is saved or opened; back on the
// page, its step can be made again.
TEST_F(TradeInPages, AnAnswerForAPageTheOperatorLeftChangesNoPage)
{
    platform::sim::resetStillCapture();
    const UserHome home(*partner, {"Documents"});
    delegate.setOrderID(ps::kOrderId);
    delegate.setUserID(ps::kUserId);
    ShownContainer shown;
    RecycleTabviewController &container = shown.container;
    using C = RecycleTabviewController;
    auto *customer = shown.page<CustomerInfoViewController>(C::CustomerInfoTab);
    auto *sms = shown.page<SMSVerificationViewController>(C::SmsVerificationTab);
    auto *photos = shown.page<UploadIdPhotoViewController>(C::UploadIdTab);
    auto *receipt = shown.page<RecycleResultViewController>(C::FinishTab);
    const auto reach = [&](int tab) { return shown.reach(tab); };
    const struct
    {
        const char *name;
        int tab;
        const char *path;
        std::function<void()> ask;        // on the shown page: the request that is answered late
        std::function<bool()> askedAgain; // back on the page: the step is made again
    } rows[] = {
        {"customer profile", C::CustomerInfoTab, ps::kPathRecycleData,
         [&] {
             for (QLineEdit *field : {customer->NameTF, customer->AddressTF, customer->IDNumberTF, customer->PhoneTF,
                                      customer->EmailTF})
                 QTest::keyClicks(field, "x");
             customer->NextButton->click();
         },
         [&] { return customer->NextButton->isEnabled(); }},
        {"SMS code", C::SmsVerificationTab, ps::kPathRecycleData,
         [&] {
             QTest::keyClicks(sms->SMSCodeTF, ps::kSmsCode);
             sms->NextButton->click();
         },
         [&] { return sms->NextButton->isEnabled(); }},
        {"ID photos", C::UploadIdTab, ps::kPathIdCardPicture,
         [&] {
             // The shutters take pictures once the page's camera runs (the live picture in the
             // front panel), a turn of the event loop after the page appeared.
             ASSERT_TRUE(until([&] { return photos->livePanel() == photos->preview1; }));
             photos->Shutter1->click();
             ASSERT_TRUE(until([&] { return !photos->frontIdData().isEmpty(); }));
             photos->Shutter2->click();
             ASSERT_TRUE(until([&] { return !photos->backIdData().isEmpty(); }));
             photos->NextButton->click();
         },
         [&] { return photos->NextButton->isEnabled() && !photos->isSpinning(); }},
        {"receipt", C::FinishTab, ps::kPathPrintCode, [] {}, // asked for as it shows
         [&] { return reach(C::FinishTab) && until([&] { return partner->opened.size() == 1; }); }},
    };
    for (const auto &row : rows) {
        partner->service().queueAnswers(row.path, {Answer::delayed(300)});
        const size_t before = partner->service().requestsTo(row.path).size();
        ASSERT_TRUE(reach(row.tab)) << row.name;
        TradeInPage *page = container.pageAt(row.tab);
        row.ask();
        ASSERT_TRUE(partner->waitFor(row.path, before + 1)) << row.name;
        page->findChild<QPushButton *>("PreviousButton")->click();
        ASSERT_TRUE(until([&] { return container.selectedIndex() == row.tab - 1; })) << row.name;
        // The page's answer has been handled or dropped once none of its clients is left.
        ASSERT_TRUE(until([&] { return page->findChildren<QNetworkAccessManager *>().isEmpty(); })) << row.name;
        settle();
        EXPECT_EQ(container.selectedIndex(), row.tab - 1) << row.name;
        EXPECT_TRUE(partner->alerts.isEmpty()) << row.name;
        EXPECT_TRUE(partner->opened.isEmpty()) << row.name;
        EXPECT_TRUE(receipt->receiptPath().isEmpty()) << row.name;
        EXPECT_TRUE(row.askedAgain()) << row.name;
    }
    // No code was asked for by the profile that was left.
    EXPECT_EQ(partner->bodiesTo(ps::kPathRecycleData).size(), 2u);
}

// The price summary and the result confirmation state the exterior result the partner holds,
// fetched when the trade-in begins; a result that could not be fetched is said to be unknown.
TEST_F(TradeInPages, PricePagesStateTheExteriorResultThePartnerHolds)
{
    const QString notFetched = said("LOCALIZE_TRADEIN_EXTERIOR_ROW_NOT_FETCHED");
    const struct
    {
        const char *name;
        std::optional<Answer> answer; // none: the standard one, charger and box supplied
        QString summary;
        QStringList rows;
    } cases[] = {
        {"standard", std::nullopt, "Exterior checked", {"Display in good condition", "Light signs of use", "Charger and box included"}},
        {"scratched, nothing supplied", PartnerService::reply({{"result", 0}, {"visual_exam", {78, 73, 86, 88}}}),
         "Exterior checked", {"Display damaged", "Like new", "No charger, no box"}},
        // Nothing was checked: the accessories are not said to be missing.
        {"empty list", PartnerService::reply({{"result", 0}, {"visual_exam", json::array()}}),
         "Exterior not checked", {"Display not checked", "Exterior not checked", "Accessories not checked"}},
        {"no list", PartnerService::reply({{"result", 0}}), "Exterior not checked",
         {"Display not checked", "Exterior not checked", "Accessories not checked"}},
        {"outage", Answer::raw(503, "{}", "application/json"), said("LOCALIZE_TRADEIN_EXTERIOR_NOT_FETCHED"),
         {notFetched, notFetched, notFetched}},
        {"dropped", Answer::dropped(), said("LOCALIZE_TRADEIN_EXTERIOR_NOT_FETCHED"), {notFetched, notFetched, notFetched}},
    };
    for (const auto &c : cases) {
        if (c.answer)
            partner->service().queueAnswers(ps::kPathVisualResult, {*c.answer});
        RecycleTabviewController container;
        container.viewWillAppear();
        container.viewDidAppear();
        auto *summary = static_cast<EvaluateViewController *>(container.pageAt(RecycleTabviewController::EvaluatePriceTab));
        auto *confirm =
            static_cast<ConfirmTestResultViewController *>(container.pageAt(RecycleTabviewController::ComfirmResultTab));
        // Shown while the answer is still on its way, the pages follow it when it comes.
        TradeInLook::postTab(RecycleTabviewController::EvaluatePriceTab);
        ASSERT_TRUE(until([&] { return summary->summary->ExteriorStatusLabel->text() == c.summary; })) << c.name;
        TradeInLook::postTab(RecycleTabviewController::ComfirmResultTab);
        ASSERT_TRUE(until([&] { return container.selectedIndex() == RecycleTabviewController::ComfirmResultTab; }));
        EXPECT_EQ(confirm->ResultInfoArray.mid(2), c.rows) << c.name;
        EXPECT_EQ(confirm->ResultTable->item(4, 1)->text(), c.rows.at(2)) << c.name;
        container.endTradeIn();
    }
    EXPECT_EQ(partner->bodiesTo(ps::kPathVisualResult).at(0), json({{"order_id", -1}}));
}

// ---- Store code ----

TEST_F(TradeInPages, StoreCodeEmptyRefusedAcceptedAndResultAsText)
{
    delegate.setExamResult({{"1001", 1}, {"1002", 0}, {"1003", -1}, {"1013", -2}});
    delegate.setOrderID(5);
    RecycleviewController page;
    show(page);
    EXPECT_EQ(page.summary->CapacityLabel->text(), "512 GB ");
    EXPECT_EQ(page.summary->CpuLabel->text(), "Intel(R) Core(TM) i7-8850H CPU @ 2.60GHz 6 cores 2.6 Ghz");
    EXPECT_EQ(page.StoreCodeLabel->text(), "Store code");
    EXPECT_EQ(page.StoreCodeLabel->buddy(), page.StoreCodeField);

    // Empty: the alert, nothing sent.
    page.StartButton->click();
    ASSERT_EQ(partner->alerts.size(), 1);
    EXPECT_TRUE(partner->alerts.first().startsWith("Invalid store code"));
    EXPECT_TRUE(partner->service().requests().empty());

    // Refused: the alert and an empty field; the earlier order stays.
    partner->service().queueAnswers(ps::kPathRecycleData, {PartnerService::reply({{"result", -1}})});
    page.StoreCodeField->setText("S-404");
    page.StartButton->click();
    EXPECT_FALSE(page.StartButton->isEnabled()); // while its request runs
    ASSERT_TRUE(until([&] { return partner->alerts.size() == 2; }));
    EXPECT_TRUE(page.StoreCodeField->text().isEmpty());
    EXPECT_TRUE(page.StartButton->isEnabled());
    EXPECT_EQ(delegate.orderID(), 5);

    // The result as text: neither accepted nor refused, the operator is told.
    partner->service().queueAnswers(ps::kPathRecycleData,
                                    {PartnerService::reply({{"result", "0"}, {"order_id", 1}, {"user_id", 2}, {"price", 3}})});
    page.StoreCodeField->setText("  ");
    page.StartButton->click();
    ASSERT_TRUE(until([&] { return partner->alerts.size() == 3; }));
    EXPECT_TRUE(partner->alerts.last().startsWith(said("LOCALIZE_PARTNER_UNREADABLE")));
    EXPECT_EQ(page.StoreCodeField->text(), "  ");
    EXPECT_EQ(delegate.orderID(), 5);

    // Accepted: order, user and price kept, the price summary asked for.
    page.StartButton->click();
    ASSERT_TRUE(until([&] { return tabs == QList<int>{1}; }));
    EXPECT_EQ(delegate.orderID(), ps::kOrderId);
    EXPECT_EQ(delegate.userID(), ps::kUserId);
    EXPECT_EQ(delegate.EvaluatedPrice(), ps::kPrice);
    EXPECT_EQ(partner->alerts.size(), 3);

    const auto requests = partner->service().requestsTo(ps::kPathRecycleData);
    ASSERT_EQ(requests.size(), 3u);
    const auto &last = requests.back();
    EXPECT_EQ(last.header("Content-Type"), "application/json");
    EXPECT_EQ(last.header("Accept"), "application/json");
    EXPECT_NE(last.rawBody.find('\n'), std::string::npos); // pretty-printed
    EXPECT_EQ(last.body, json({{"actionCode", "enter_store_code"}, {"model", "MacBookPro15,1"},
                               {"serial", "C02TRADEIN01"}, {"capacity", 512}, {"app_version", last.body["app_version"]},
                               {"ram", "16"}, {"market_name", "MacBook Pro (15-inch, 2018)"}, {"store_code", "  "},
                               {"pass", {1001}}, {"exams", {1002}}, {"undone", {1003}}, {"unsupport", {1013}}}));
    EXPECT_TRUE(last.body["app_version"].is_string());
}

TEST_F(TradeInPages, FailedRepliesSayWhatHappenedAndChangeNothing)
{
    const struct
    {
        const char *name;
        std::optional<Answer> answer; // none: nothing listens at the partner's address
        QString message;
        QString informative;
    } cases[] = {
        // An outage is told as one, with the partner's reason when it gave one.
        {"503 with the partner's message",
         Answer::raw(503, R"({"result":-1,"message":"Store S-1 is closed today"})", "application/json"),
         said("LOCALIZE_PARTNER_SERVICE_ERROR").arg(503), reasonGiven("Store S-1 is closed today")},
        {"error status", Answer::raw(500, "<html>oops</html>", "text/html"), said("LOCALIZE_PARTNER_SERVICE_ERROR").arg(500),
         said("LOCALIZE_PARTNER_INFO_SERVICE_ERROR")},
        // A no other than the store code's own refusal, with the partner's reason.
        {"result 1 with a message", PartnerService::reply({{"result", 1}, {"message", "Store S-1 is not a partner shop"}}),
         said("LOCALIZE_PARTNER_REFUSED"), reasonGiven("Store S-1 is not a partner shop")},
        {"not JSON", Answer::raw(200, "<html>busy</html>", "text/html"), said("LOCALIZE_PARTNER_UNREADABLE"),
         said("LOCALIZE_PARTNER_INFO_UNREADABLE")},
        {"JSON array", Answer::raw(200, "[0]", "application/json"), said("LOCALIZE_PARTNER_UNREADABLE"),
         said("LOCALIZE_PARTNER_INFO_UNREADABLE")},
        {"too large", Answer::oversize(9 * 1024 * 1024), said("LOCALIZE_PARTNER_UNREADABLE"),
         said("LOCALIZE_PARTNER_INFO_UNREADABLE")},
        {"dropped connection", Answer::dropped(), said("LOCALIZE_PARTNER_UNREACHABLE"), said("LOCALIZE_PARTNER_INFO_UNREACHABLE")},
        {"nobody listening", std::nullopt, said("LOCALIZE_PARTNER_UNREACHABLE"), said("LOCALIZE_PARTNER_INFO_UNREACHABLE")},
    };
    RecycleviewController page;
    show(page);
    page.StoreCodeField->setText("S-1");
    for (const auto &c : cases) {
        partner->alerts.clear();
        if (c.answer)
            partner->service().queueAnswers(ps::kPathRecycleData, {*c.answer});
        else
            qputenv("TESSIV_PARTNER_API_BASE", "https://127.0.0.1:1/");
        page.StartButton->click();
        ASSERT_TRUE(until([&] { return !partner->alerts.isEmpty(); })) << c.name;
        EXPECT_EQ(partner->alerts.first(), c.message + "|" + c.informative) << c.name;
        EXPECT_FALSE(partner->alerts.first().contains("127.0.0.1")) << c.name;
        EXPECT_TRUE(page.StartButton->isEnabled()) << c.name;
    }
    EXPECT_TRUE(tabs.isEmpty());
    EXPECT_FALSE(delegate.orderID());
}

TEST_F(TradeInPages, ThePartnersMessageIsShownAsPlainText)
{
    // The real message box, not the recorded one: the partner's words are outside text and must
    // read exactly as sent, never as markup or a link.
    LaunchAlerts::setResponderForTesting({});
    const QString words = "<a href=\"https://elsewhere.example/\">Click</a> & <b>call us</b>";
    partner->service().queueAnswers(ps::kPathRecycleData,
                                    {Answer::raw(403, json({{"message", words.toStdString()}}).dump(), "application/json")});
    QString shown;
    QTimer poll; // looks for the box once the reply has come
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        for (const QLabel *label : box->findChildren<QLabel *>()) {
            if (!label->text().contains("call us"))
                continue;
            const bool rich = label->textFormat() == Qt::RichText
                || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            QTextDocument document;
            rich ? document.setHtml(label->text()) : document.setPlainText(label->text());
            shown = document.toPlainText();
        }
        box->buttons().first()->click();
    });
    poll.start();
    RecycleviewController page;
    show(page);
    page.StoreCodeField->setText("S-1");
    page.StartButton->click();
    ASSERT_TRUE(until([&] { return !shown.isEmpty(); }));
    poll.stop();
    EXPECT_EQ(shown, reasonGiven(words));
}

TEST_F(TradeInPages, PartnerRepliesHaveADeadlineAndASizeLimit)
{
    // A byte every 50 ms (about ten seconds for the whole answer) against a limit of half a second.
    Answer dripping = Answer::dripping(50);
    dripping.padBytes = 200;
    const struct
    {
        const char *name;
        Answer answer;
        int timeoutMs;
        QString failure;
    } cases[] = {
        {"dripping", dripping, 500, CustomUtil::langStr("LOCALIZE_REQUEST_TIMED_OUT").arg(0.5)},
        {"too large", Answer::oversize(9 * 1024 * 1024), PartnerRequest::kDefaultTimeoutMs,
         CustomUtil::langStr("LOCALIZE_REQUEST_TOO_LARGE").arg(8)},
        {"too large, length not announced", Answer::oversize(9 * 1024 * 1024, true), PartnerRequest::kDefaultTimeoutMs,
         CustomUtil::langStr("LOCALIZE_REQUEST_TOO_LARGE").arg(8)},
    };
    QObject context;
    for (const auto &c : cases) {
        partner->service().queueAnswers(ps::kPathRecycleData, {c.answer});
        std::optional<PartnerReply> reply;
        PartnerRequest::postJson(PartnerRequest::apiUrl(ps::kPathRecycleData), QJsonObject{{"actionCode", "profile"}},
                                 &context, [&reply](const PartnerReply &r) { reply = r; }, c.timeoutMs);
        ASSERT_TRUE(until([&reply] { return reply.has_value(); })) << c.name;
        EXPECT_FALSE(reply->ok) << c.name;
        EXPECT_EQ(reply->failure, c.failure) << c.name;
    }
}

// ---- Price pages ----

TEST_F(TradeInPages, PriceSummaryEntryAndConfirmation)
{
    delegate.setEvaluatedPrice(12800);
    delegate.setTestCount(4);
    delegate.setCheckKeys({1, -3, 0, -3, -1, -3, -2});
    EvaluateViewController summary;
    show(summary);
    EXPECT_EQ(summary.PriceLabel->text(), "$12,800.00"); // the simulated Mac's locale is en_US
    EXPECT_EQ(summary.summary->TestStatusLabel->text(), "2 tests not passed");
    EXPECT_EQ(summary.summary->ExteriorStatusLabel->text(), "Exterior not checked");
    delegate.setCheckKeys({1, -3, 1, -3, -2, -3, -2});
    delegate.setExteriorResult({{"visual_exam", QVariantList{73}}});
    summary.viewWillAppear();
    EXPECT_EQ(summary.summary->TestStatusLabel->text(), "All tests passed");
    EXPECT_EQ(summary.summary->ExteriorStatusLabel->text(), "Exterior checked");
    summary.NextButton->click();
    summary.PreviousButton->click();
    EXPECT_EQ(tabs, (QList<int>{2, 0}));
    tabs.clear();

    ConfirmPriceViewController entry;
    show(entry);
    EXPECT_FALSE(entry.NextButton->isEnabled());
    EXPECT_TRUE(entry.PriceHintLabel->isHidden()); // nothing typed yet
    const QString priceForm = CustomUtil::langStr("LOCALIZE_TRADEIN_PRICE_FORM");
    for (const char *bad : {"1,200", "12a", "-5", "1e3"}) {
        entry.PriceTextField->setText(bad);
        EXPECT_FALSE(entry.NextButton->isEnabled()) << bad;
        EXPECT_FALSE(entry.PriceHintLabel->isHidden()) << bad;
        EXPECT_EQ(entry.PriceHintLabel->text(), priceForm) << bad;
    }
    EXPECT_TRUE(priceForm.contains("1200.50") && priceForm.contains(",")); // the form, and the comma named
    entry.PriceTextField->setText("1200.50");
    ASSERT_TRUE(entry.NextButton->isEnabled());
    EXPECT_TRUE(entry.PriceHintLabel->isHidden());
    entry.NextButton->click();
    EXPECT_EQ(delegate.RecoveryPrice(), 1200.5);
    EXPECT_EQ(tabs, QList<int>{3});

    delegate.setExamResult({{"1001", 0}, {"1002", 0}, {"1003", -1}, {"1004", -2}, {"1005", 1}});
    delegate.setExteriorResult({{"visual_exam", QVariantList{74, 76, 85}}});
    ConfirmTestResultViewController confirm;
    show(confirm);
    EXPECT_EQ(confirm.ResultInfoArray,
              (QStringList{"MacBook Pro (15-inch, 2018)", "3 tests not passed", "Display not checked",
                           "Light signs of use", "No charger, no box"}));
    EXPECT_EQ(confirm.ResultTable->rowCount(), 5);
    EXPECT_EQ(confirm.ResultTable->item(1, 0)->text(), "Exam Summary");
    EXPECT_EQ(confirm.PriceLabel->text(), "$1,200.50");
}

TEST_F(TradeInPages, PricesInTheCurrencyOfTheExaminedMacsLocale)
{
    use("imac-intel"); // ko_KR, whatever the locale of the computer running the tests
    delegate.setEvaluatedPrice(12800);
    delegate.setRecoveryPrice(12800);
    EvaluateViewController summary;
    show(summary);
    EXPECT_EQ(summary.PriceLabel->text(), QString::fromUtf8("\u20A912,800"));
    ConfirmTestResultViewController confirm;
    show(confirm);
    EXPECT_EQ(confirm.PriceLabel->text(), QString::fromUtf8("\u20A912,800"));
}

// ---- Customer details and SMS ----

TEST_F(TradeInPages, CustomerProfileThenSmsCodeAndNothingPersonalInTheLog)
{
    CustomerInfoViewController page;
    show(page);
    const QList<QPair<QLineEdit *, QString>> fields{{page.NameTF, "Ada Lovelace"},
                                                    {page.AddressTF, "12 Sample Lane"},
                                                    {page.IDNumberTF, "A123456789"},
                                                    {page.PhoneTF, "0912345678"},
                                                    {page.EmailTF, "ada@example.org"}};
    QTest::keyClicks(page.RemarkTF, "remark");
    EXPECT_FALSE(page.NextButton->isEnabled());
    for (qsizetype i = 0; i < fields.size(); ++i) {
        EXPECT_FALSE(page.NextButton->isEnabled()) << i;
        QTest::keyClicks(fields.at(i).first, fields.at(i).second);
    }
    ASSERT_TRUE(page.NextButton->isEnabled());
    fields.at(1).first->clear();
    QTest::keyClicks(fields.at(1).first, " ");
    QTest::keyClick(fields.at(1).first, Qt::Key_Backspace);
    EXPECT_FALSE(page.NextButton->isEnabled());
    QTest::keyClicks(fields.at(1).first, fields.at(1).second);

    // A refused profile: the partner's reason, no SMS asked for, the page stays.
    partner->service().queueAnswers(ps::kPathRecycleData,
                                    {PartnerService::reply({{"result", -1}, {"message", "ID number does not match"}})});
    page.NextButton->click();
    ASSERT_TRUE(until([&] { return !partner->alerts.isEmpty(); }));
    EXPECT_EQ(partner->alerts.first(), said("LOCALIZE_PARTNER_PROFILE_REFUSED") + "|"
                                           + reasonGiven("ID number does not match") + "\n"
                                           + said("LOCALIZE_PARTNER_INFO_CHECK_DETAILS"));
    settle();
    EXPECT_EQ(partner->service().requestsTo(ps::kPathRecycleData).size(), 1u);
    EXPECT_TRUE(tabs.isEmpty());
    EXPECT_TRUE(page.NextButton->isEnabled());
    partner->service().clearRequests();
    partner->alerts.clear();

    page.NextButton->click();
    EXPECT_TRUE(tabs.isEmpty()); // the SMS page waits for the partner to take the details
    ASSERT_TRUE(until([&] { return tabs == QList<int>{5}; }));
    EXPECT_EQ(delegate.PhoneNum(), "0912345678");
    ASSERT_TRUE(partner->waitFor(ps::kPathRecycleData, 2));
    const auto bodies = partner->bodiesTo(ps::kPathRecycleData);
    EXPECT_EQ(bodies.at(0), json({{"actionCode", "profile"}, {"username", "Ada Lovelace"}, {"phone", "0912345678"},
                                  {"gender", "M"}, {"birth", ""}, {"email", "ada@example.org"},
                                  {"address", "12 Sample Lane"}, {"ssn", "A123456789"}}));
    EXPECT_EQ(bodies.at(1), json({{"actionCode", "send_sms_code"}}));
    settle();
    for (const auto &[field, value] : fields)
        EXPECT_FALSE(inLog(value)) << value.toStdString();

    // A refused profile: the operator is told and no SMS is asked for.
    partner->service().clearRequests();
    partner->service().queueAnswers(ps::kPathRecycleData, {Answer::raw(503, "{}", "application/json")});
    page.NextButton->click();
    ASSERT_TRUE(until([&] { return !partner->alerts.isEmpty(); }));
    settle();
    EXPECT_EQ(partner->service().requestsTo(ps::kPathRecycleData).size(), 1u);
}

TEST_F(TradeInPages, SmsResendAfterSixtyTicksAndTheCodeCheck)
{
    delegate.setPhoneNum("0912345678");
    SMSVerificationViewController page;
    show(page);
    EXPECT_EQ(page.phoneNumberLabel->text(), "Phone number: 0912345678");
    EXPECT_FALSE(page.ResendSMSButton->isEnabled());
    TimeSeam::advance(1000);
    EXPECT_EQ(page.CountDownLabel->text(), "59");
    TimeSeam::advance(59'000);
    EXPECT_EQ(page.CountDownLabel->text(), "0");
    EXPECT_FALSE(page.ResendSMSButton->isEnabled()); // the 60th tick
    TimeSeam::advance(1000);
    EXPECT_TRUE(page.ResendSMSButton->isEnabled()); // the 61st

    page.ResendSMSButton->click();
    EXPECT_FALSE(page.ResendSMSButton->isEnabled());
    EXPECT_EQ(page.currSecond(), 60);
    // A code typed while the new one is asked for is not checked before the partner has sent it.
    EXPECT_FALSE(page.NextButton->isEnabled());
    QTest::keyClicks(page.SMSCodeTF, "111111");
    EXPECT_FALSE(page.NextButton->isEnabled());
    ASSERT_TRUE(until([&] { return page.NextButton->isEnabled(); }));
    EXPECT_EQ(partner->bodiesTo(ps::kPathRecycleData).at(0), json({{"actionCode", "send_sms_code"}}));
    TimeSeam::advance(60'000);
    EXPECT_FALSE(page.ResendSMSButton->isEnabled());

    page.NextButton->click();
    EXPECT_FALSE(page.NextButton->isEnabled()); // while its request runs
    ASSERT_TRUE(until([&] { return !partner->alerts.isEmpty(); }));
    const QString refused = CustomUtil::localizedString("SMS_Code_Error") + "|" + CustomUtil::localizedString("SMS_Retry");
    EXPECT_EQ(partner->alerts.first(), refused);
    // The partner's reason, when it gives one, follows: an expired code needs a new one.
    partner->alerts.clear();
    partner->service().queueAnswers(ps::kPathRecycleData,
                                    {PartnerService::reply({{"result", -1}, {"message", "CODE EXPIRED\x1b"}})});
    page.NextButton->click();
    ASSERT_TRUE(until([&] { return !partner->alerts.isEmpty(); }));
    EXPECT_EQ(partner->alerts.first(), refused + "\n" + reasonGiven("CODE EXPIRED"));
    EXPECT_TRUE(tabs.isEmpty());

    page.SMSCodeTF->clear();
    QTest::keyClicks(page.SMSCodeTF, QString::fromLatin1(ps::kSmsCode));
    page.NextButton->click();
    ASSERT_TRUE(until([&] { return tabs == QList<int>{6}; }));
    EXPECT_EQ(partner->bodiesTo(ps::kPathRecycleData).back(),
              json({{"actionCode", "verify_code"}, {"sms_code", ps::kSmsCode}}));
    EXPECT_FALSE(inLog(QString::fromLatin1(ps::kSmsCode)));
}

// The customer details page asks for the first code: when that request fails or is refused, no
// code is on its way, so the SMS page (shown already, or shown after the reply) offers Resend at
// once, and the operator hears why.
TEST_F(TradeInPages, FailedFirstSmsCodeNeedsNoWait)
{
    const std::tuple<const char *, Answer, const char *> failures[] = {
        {"dropped connection", Answer::dropped(), "LOCALIZE_PARTNER_UNREACHABLE"},
        {"refused", PartnerService::reply({{"result", 1}}), "LOCALIZE_PARTNER_REFUSED"},
    };
    for (const auto &[name, answer, kind] : failures) {
        for (const bool shownFirst : {true, false}) {
            partner->alerts.clear();
            CustomerInfoViewController details;
            SMSVerificationViewController sms;
            if (shownFirst)
                show(sms);
            partner->service().queueAnswers(ps::kPathRecycleData, {answer});
            details.sendSMS();
            ASSERT_TRUE(until([&] { return !partner->alerts.isEmpty(); })) << name;
            EXPECT_TRUE(partner->alerts.first().startsWith(said("LOCALIZE_PARTNER_SMS_CODE_NOT_SENT").arg(said(kind)) + "|"))
                << name;
            if (!shownFirst)
                show(sms);
            EXPECT_TRUE(sms.ResendSMSButton->isEnabled()) << name << shownFirst;
            EXPECT_EQ(sms.CountDownLabel->text(), "0") << name << shownFirst;
        }
    }
    // A code on its way still means waiting for it; a code typed meanwhile is checked only once
    // the partner has answered the request for it.
    partner->alerts.clear();
    CustomerInfoViewController details;
    details.sendSMS();
    SMSVerificationViewController sms;
    show(sms);
    QTest::keyClicks(sms.SMSCodeTF, ps::kSmsCode);
    EXPECT_FALSE(sms.NextButton->isEnabled());
    ASSERT_TRUE(until([&] { return sms.NextButton->isEnabled(); }));
    EXPECT_EQ(partner->service().requestsTo(ps::kPathRecycleData).size(), 5u);
    EXPECT_FALSE(sms.ResendSMSButton->isEnabled());
    EXPECT_TRUE(partner->alerts.isEmpty());
}

TEST_F(TradeInPages, FailedSmsResendNeedsNoNewWait)
{
    SMSVerificationViewController page;
    show(page);
    TimeSeam::advance(61'000);
    const std::tuple<const char *, Answer, QString> failures[] = {
        {"error status", Answer::raw(500, R"({"result":0})", "application/json"), said("LOCALIZE_PARTNER_SERVICE_ERROR").arg(500)},
        {"dropped connection", Answer::dropped(), said("LOCALIZE_PARTNER_UNREACHABLE")},
        {"refused", PartnerService::reply({{"result", 1}}), said("LOCALIZE_PARTNER_REFUSED")},
    };
    for (const auto &[name, answer, kind] : failures) {
        partner->alerts.clear();
        partner->service().queueAnswers(ps::kPathRecycleData, {answer});
        ASSERT_TRUE(page.ResendSMSButton->isEnabled()) << name;
        page.ResendSMSButton->click();
        EXPECT_FALSE(page.ResendSMSButton->isEnabled()) << name;
        ASSERT_TRUE(until([&] { return !partner->alerts.isEmpty(); })) << name;
        EXPECT_TRUE(partner->alerts.first().startsWith(said("LOCALIZE_PARTNER_SMS_CODE_NOT_SENT").arg(kind) + "|")) << name;
        EXPECT_TRUE(page.ResendSMSButton->isEnabled()) << name;
        EXPECT_EQ(page.CountDownLabel->text(), "0") << name;
        TimeSeam::advance(5000); // the stopped countdown does not take Resend away again
        EXPECT_TRUE(page.ResendSMSButton->isEnabled()) << name;
    }

    // A code that was sent still means waiting for it.
    partner->alerts.clear();
    page.ResendSMSButton->click();
    ASSERT_TRUE(partner->waitFor(ps::kPathRecycleData, std::size(failures) + 1));
    settle();
    EXPECT_FALSE(page.ResendSMSButton->isEnabled());
    EXPECT_TRUE(partner->alerts.isEmpty());
}

// ---- ID photos ----

TEST_F(TradeInPages, IdPhotosTakenUploadedAsDataUrlsAndWiped)
{
    platform::sim::resetStillCapture();
    delegate.setOrderID(ps::kOrderId);
    delegate.setUserID(ps::kUserId);
    UploadIdPhotoViewController page;
    show(page);
    ASSERT_TRUE(until([&] { return page.livePanel() == page.preview1; }));

    page.Shutter2->click(); // the back first
    ASSERT_TRUE(until([&] { return !page.backIdData().isEmpty(); }));
    EXPECT_EQ(page.livePanel(), nullptr);
    EXPECT_FALSE(page.NextButton->isEnabled());
    page.Shutter1->click();
    ASSERT_TRUE(until([&] { return !page.frontIdData().isEmpty(); }));
    EXPECT_TRUE(page.NextButton->isEnabled());

    // A failed shot keeps the side's photo.
    const QByteArray front = page.frontIdData();
    platform::sim::setStillShotsFail(true);
    page.Shutter1->click();
    settle();
    EXPECT_EQ(page.frontIdData(), front);
    platform::sim::setStillShotsFail(false);

    // A refused upload stops the spinner with a message; the photos stay for another try.
    partner->service().queueAnswers(ps::kPathIdCardPicture, {PartnerService::reply({{"result", 1}})});
    page.NextButton->click();
    EXPECT_TRUE(page.isSpinning());
    ASSERT_TRUE(until([&] { return !partner->alerts.isEmpty(); }));
    EXPECT_FALSE(page.isSpinning());
    EXPECT_TRUE(page.NextButton->isEnabled());
    EXPECT_FALSE(page.frontIdData().isEmpty());

    page.NextButton->click();
    ASSERT_TRUE(until([&] { return tabs == QList<int>{7}; }));
    EXPECT_TRUE(page.frontIdData().isEmpty());
    EXPECT_TRUE(page.backIdData().isEmpty());
    const json body = partner->bodiesTo(ps::kPathIdCardPicture).back();
    EXPECT_EQ(body["api_recycleId"], ps::kOrderId);
    EXPECT_EQ(body["user_id"], ps::kUserId);
    EXPECT_EQ(body["fpic_orient"], 0);
    EXPECT_EQ(body["bpic_orient"], 0);
    for (const char *side : {"front_pic", "back_pic"}) {
        const std::string url = body[side].get<std::string>();
        const std::string prefix = "data:image/jpeg;base64,";
        ASSERT_EQ(url.rfind(prefix, 0), 0u) << side;
        const QByteArray jpeg = QByteArray::fromBase64(QByteArray::fromStdString(url.substr(prefix.size())),
                                                       QByteArray::AbortOnBase64DecodingErrors);
        EXPECT_TRUE(jpeg.startsWith("\xFF\xD8")) << side;
    }
    EXPECT_EQ(body["front_pic"].get<std::string>(), TradeInRules::jpegDataUrl(front).toStdString());

    // Shown again: empty panels, the live picture in front, Next disabled.
    page.viewWillDisappear();
    show(page);
    ASSERT_TRUE(until([&] { return page.livePanel() == page.preview1; }));
    EXPECT_FALSE(page.NextButton->isEnabled());
}

TEST_F(TradeInPages, IdPhotoPreviewStaysLiveWhileThePageIsShown)
{
    // Frames paced by the test, each a picture of one colour.
    struct HandPaced
    {
        HandPaced() { platform::sim::setCameraFramesPacedByHand(true); }
        ~HandPaced()
        {
            platform::sim::setCameraFramesPacedByHand(false);
            platform::sim::setCameraPicture(QImage());
        }
    } paced;
    const auto film = [](Qt::GlobalColor colour) {
        QImage picture(640, 480, QImage::Format_ARGB32);
        picture.fill(colour);
        platform::sim::setCameraPicture(picture);
        platform::sim::deliverCameraFrame();
    };
    const auto liveColour = [](const UploadIdPhotoViewController &page) {
        const QLabel *live = page.livePanel() ? page.livePanel()->findChild<QLabel *>("livePreview") : nullptr;
        const QImage shown = live ? live->pixmap().toImage() : QImage();
        return shown.isNull() ? QColor() : shown.pixelColor(shown.width() / 2, shown.height() / 2);
    };

    UploadIdPhotoViewController page;
    show(page);
    until([&] { return page.livePanel() != nullptr; }); // the capture starts on a later turn
    ASSERT_EQ(page.livePanel(), page.preview1);
    EXPECT_TRUE(page.NoCameraLabel->isHidden());
    EXPECT_EQ(platform::sim::runningCameraStreams(), 1);
    for (const Qt::GlobalColor colour : {Qt::red, Qt::blue, Qt::green}) {
        film(colour);
        EXPECT_TRUE(until([&] { return liveColour(page) == QColor(colour); })) << QColor(colour).name().toStdString();
    }

    // Leaving the page ends the preview's stream.
    page.viewWillDisappear();
    EXPECT_EQ(platform::sim::runningCameraStreams(), 0);
    EXPECT_EQ(page.livePanel(), nullptr);
}

TEST_F(TradeInPages, IdPhotoPageWithoutACameraSaysSo)
{
    platform::sim::setDefaultCamera(std::nullopt);
    UploadIdPhotoViewController page;
    show(page);
    until([&] { return !page.NoCameraLabel->isHidden(); }); // the camera is looked for on a later turn
    EXPECT_FALSE(page.NoCameraLabel->isHidden());
    EXPECT_EQ(page.NoCameraLabel->text(),
              "This Mac has no camera available, so the ID card cannot be photographed on it.");
    EXPECT_FALSE(page.Shutter1->isEnabled());
    EXPECT_FALSE(page.Shutter2->isEnabled());
    EXPECT_EQ(page.livePanel(), nullptr);
    EXPECT_FALSE(page.NextButton->isEnabled());
}

// With this computer's camera standing in for the Mac's (TESSIV_CAMERA=real), the page names this
// computer's missing camera, and one that cannot be opened says so rather than taking nothing.
TEST_F(TradeInPages, IdPhotoPageNamesThisComputersMissingOrUnopenableCamera)
{
    using platform::sim::ComputerDeviceTrial;
    struct TrialEnd
    {
        ~TrialEnd() { platform::sim::setComputerCameraTrial(std::nullopt); }
    } trialEnd;
    const struct
    {
        ComputerDeviceTrial trial;
        QString notice;
    } cases[] = {
        {ComputerDeviceTrial::missing, CustomUtil::langStr("LOCALIZE_TRADEIN_COMPUTER_NO_CAMERA")},
        {ComputerDeviceTrial::cannotOpen, CustomUtil::langStr("LOCALIZE_TRADEIN_COMPUTER_CAMERA_CANNOT_OPEN")
                                              .arg(platform::sim::kTrialCameraName)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.trial));
        platform::sim::setComputerCameraTrial(c.trial);
        UploadIdPhotoViewController page;
        show(page);
        // The camera is looked for on a later turn; one that cannot be opened says so from its stream.
        until([&] { return !page.NoCameraLabel->isHidden() && page.NoCameraLabel->text() == c.notice; });
        EXPECT_FALSE(page.NoCameraLabel->isHidden());
        EXPECT_EQ(page.NoCameraLabel->text(), c.notice);
        EXPECT_FALSE(page.Shutter1->isEnabled());
        EXPECT_FALSE(page.Shutter2->isEnabled());
        EXPECT_FALSE(page.NextButton->isEnabled());
        page.viewWillDisappear();
    }
}

// ---- Receipt ----

TEST_F(TradeInPages, ReceiptKeptInDocumentsUnderItsSafeSuggestedNameAndOpenedOnlyWhenItIsAPdf)
{
    const UserHome home(*partner, {"Documents", "Downloads"});
    delegate.setOrderID(ps::kOrderId);
    delegate.setUserID(ps::kUserId);
    RecycleResultViewController page;

    partner->service().setAnswer(ps::kPathPrintExport, PartnerService::receipt("../../../../tmp/evil.sh\";x=\"y"));
    show(page);
    ASSERT_TRUE(until([&] { return partner->opened.size() == 1; }));
    settle();
    ASSERT_EQ(partner->opened.size(), 1);
    const QString path = partner->opened.first().toLocalFile();
    EXPECT_EQ(path, home.path() + "/Documents/PDF/evil.sh.pdf"); // the base name of the suggestion, made a PDF
    EXPECT_EQ(page.RecycleProcessCompleteLabel->text(), "The trade-in is complete.");
    EXPECT_EQ(path, page.receiptPath());
    EXPECT_EQ(page.ReceiptStatusLabel->text(), "The receipt is saved at " + path + ".");
    EXPECT_FALSE(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("%PDF"));
    EXPECT_FALSE(QFileInfo::exists("/tmp/evil.sh"));
    EXPECT_EQ(partner->bodiesTo(ps::kPathPrintCode).at(0), json({{"order_id", ps::kOrderId}, {"user_id", ps::kUserId}}));
    EXPECT_EQ(partner->service().requestsTo(ps::kPathPrintExport).at(0).rawBody, "print_code=P70001");

    // Opened again on request.
    ASSERT_TRUE(page.OpenReceiptButton->isEnabled());
    page.OpenReceiptButton->click();
    EXPECT_EQ(partner->opened, (QList<QUrl>{QUrl::fromLocalFile(path), QUrl::fromLocalFile(path)}));

    // Not a PDF, a dropped download, a print code as text: a message and Retry, nothing opened.
    const std::pair<const char *, std::function<void()>> failures[] = {
        {"not a PDF", [&] { partner->service().setAnswer(ps::kPathPrintExport, PartnerService::receipt("r.pdf", "<html>")); }},
        {"dropped", [&] { partner->service().setAnswer(ps::kPathPrintExport, Answer::dropped()); }},
        {"code as text", [&] { partner->service().setAnswer(ps::kPathPrintCode,
                                                            PartnerService::reply({{"result", "0"}, {"print_code", "P1"}})); }},
    };
    const char *kinds[] = {"LOCALIZE_PARTNER_UNREADABLE", "LOCALIZE_PARTNER_UNREACHABLE", "LOCALIZE_PARTNER_UNREADABLE"};
    for (size_t i = 0; i < std::size(failures); ++i) {
        const auto &[name, script] = failures[i];
        partner->alerts.clear();
        script();
        page.viewWillAppear();
        EXPECT_TRUE(page.RetryButton->isHidden()) << name;
        EXPECT_EQ(page.ReceiptStatusLabel->text(), said("LOCALIZE_TRADEIN_RECEIPT_FETCHING")) << name;
        ASSERT_TRUE(until([&] { return !partner->alerts.isEmpty(); })) << name;
        EXPECT_TRUE(partner->alerts.first().startsWith(said("LOCALIZE_TRADEIN_RECEIPT_NOT_FETCHED").arg(said(kinds[i])) + "|"))
            << name;
        EXPECT_FALSE(page.RetryButton->isHidden()) << name;
        EXPECT_EQ(page.ReceiptStatusLabel->text(), "The receipt could not be fetched. Press Retry to try again.") << name;
    }
    settle();
    EXPECT_EQ(partner->opened.size(), 2);

    page.FinishButton->click();
    EXPECT_TRUE(posted.contains("RecycleComplete"));
}

TEST_F(TradeInPages, ReceiptRetryRepeatsOnlyTheStepThatFailed)
{
    const UserHome home(*partner, {"Documents"});
    delegate.setOrderID(ps::kOrderId);
    delegate.setUserID(ps::kUserId);
    RecycleResultViewController page;

    // The print code failed: Retry asks for it again, then downloads.
    partner->service().queueAnswers(ps::kPathPrintCode, {Answer::raw(500, "{}", "application/json")});
    show(page);
    ASSERT_TRUE(until([&] { return !page.RetryButton->isHidden(); }));
    EXPECT_TRUE(partner->service().requestsTo(ps::kPathPrintExport).empty());
    page.RetryButton->click();
    EXPECT_TRUE(page.RetryButton->isHidden());
    EXPECT_EQ(page.ReceiptStatusLabel->text(), said("LOCALIZE_TRADEIN_RECEIPT_FETCHING"));
    ASSERT_TRUE(until([&] { return partner->opened.size() == 1; }));
    EXPECT_EQ(partner->service().requestsTo(ps::kPathPrintCode).size(), 2u);

    // The download failed: Retry downloads the same code again, without a new print code.
    partner->service().queueAnswers(ps::kPathPrintExport, {Answer::dropped()});
    page.viewWillAppear();
    ASSERT_TRUE(until([&] { return !page.RetryButton->isHidden(); }));
    page.RetryButton->click();
    EXPECT_EQ(page.ReceiptStatusLabel->text(), said("LOCALIZE_TRADEIN_RECEIPT_FETCHING")); // the download runs
    ASSERT_TRUE(until([&] { return partner->opened.size() == 2; }));
    EXPECT_EQ(partner->service().requestsTo(ps::kPathPrintCode).size(), 3u);
    const auto exports = partner->service().requestsTo(ps::kPathPrintExport);
    ASSERT_EQ(exports.size(), 3u);
    EXPECT_EQ(exports.at(2).rawBody, "print_code=P70001");
    EXPECT_TRUE(page.RetryButton->isHidden());
}

TEST_F(TradeInPages, ReceiptInTheHomeFolderWithoutDocumentsOrDownloads)
{
    const UserHome home(*partner, {});
    delegate.setOrderID(ps::kOrderId);
    delegate.setUserID(ps::kUserId);
    RecycleResultViewController page;
    show(page);
    ASSERT_TRUE(until([&] { return partner->opened.size() == 1; }));
    EXPECT_EQ(page.receiptPath(), home.path() + "/receipt-P70001.pdf");
    EXPECT_TRUE(page.RetryButton->isHidden());
}

TEST_F(TradeInPages, ReceiptInDownloadsWithoutDocumentsAndAFailedOpeningSaysSo)
{
    const UserHome home(*partner, {"Downloads"});
    delegate.setOrderID(ps::kOrderId);
    delegate.setUserID(ps::kUserId);
    int openings = 0;
    // No viewer opens the receipt, except at the second try.
    LaunchAlerts::setFallibleUrlOpenerForTesting([&](const QUrl &) { return ++openings == 2; });
    RecycleResultViewController page;
    show(page);
    const QString path = home.path() + "/Downloads/receipt-P70001.pdf";
    // The opener's answer comes after the opening, as a real opener's exit does.
    const QString notOpened = "The receipt could not be opened automatically. It is saved at " + path
        + ": open it with a PDF viewer.";
    ASSERT_TRUE(until([&] { return page.ReceiptStatusLabel->text() == notOpened; }))
        << page.ReceiptStatusLabel->text().toStdString();
    EXPECT_EQ(openings, 1);
    EXPECT_EQ(page.receiptPath(), path);
    EXPECT_TRUE(page.RetryButton->isHidden());
    EXPECT_TRUE(partner->alerts.isEmpty()); // the opening of its own is told on the page
    page.OpenReceiptButton->click();
    EXPECT_EQ(openings, 2);
    EXPECT_EQ(page.ReceiptStatusLabel->text(), "The receipt is saved at " + path + ".");
    settle();
    EXPECT_EQ(page.ReceiptStatusLabel->text(), "The receipt is saved at " + path + ".");
    // Open Receipt with no viewer: the operator's press is answered, and the path stays shown.
    page.OpenReceiptButton->click();
    EXPECT_EQ(openings, 3);
    ASSERT_TRUE(until([&] { return !partner->alerts.isEmpty(); }));
    EXPECT_EQ(partner->alerts, QStringList{said("LOCALIZE_TRADEIN_RECEIPT_NO_VIEWER") + "|"
                                           + said("LOCALIZE_TRADEIN_RECEIPT_NO_VIEWER_INFO").arg(path)});
    EXPECT_TRUE(page.ReceiptStatusLabel->text().contains(path));
}

// Open Receipt hands the file to this computer's opener: when there is none, and when there is one
// that fails, the operator is told where the receipt is; an opener that succeeds is not questioned.
TEST_F(TradeInPages, OpenReceiptSaysSoWhenNoViewerOpensIt)
{
    const UserHome home(*partner, {"Documents"});
    delegate.setOrderID(ps::kOrderId);
    delegate.setUserID(ps::kUserId);
    QTemporaryDir bin;
    const QString opens = home.path() + "/opened";
    const struct
    {
        const char *name;
        const char *script; // the opener on PATH; none when null
        bool opened;
    } openers[] = {
        {"an opener that fails", "#!/bin/sh\necho \"$1\" >> '%1'\nexit 4\n", false},
        {"an opener that succeeds", "#!/bin/sh\necho \"$1\" >> '%1'\nexit 0\n", true},
        {"no opener at all", nullptr, false},
    };
    RecycleResultViewController page;
    show(page);
    ASSERT_TRUE(until([&] { return partner->opened.size() == 1; }));
    const QString path = page.receiptPath();
    LaunchAlerts::setFallibleUrlOpenerForTesting({}); // from here on, the computer's own opener
    partner->setEnv("PATH", bin.path());
    for (const auto &o : openers) {
        QFile::remove(bin.filePath("xdg-open"));
        QFile::remove(opens);
        if (o.script) {
            QFile opener(bin.filePath("xdg-open"));
            ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
            opener.write(QString::fromLatin1(o.script).arg(opens).toUtf8());
            opener.close();
            opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        partner->alerts.clear();
        page.OpenReceiptButton->click();
        // The opener's end is told when its launcher goes.
        ASSERT_TRUE(until([&] { return qApp->findChildren<QProcess *>(Qt::FindDirectChildrenOnly).isEmpty(); }))
            << o.name;
        settle();
        if (o.opened) {
            EXPECT_TRUE(partner->alerts.isEmpty()) << o.name;
            EXPECT_EQ(page.ReceiptStatusLabel->text(), "The receipt is saved at " + path + ".") << o.name;
        } else {
            EXPECT_EQ(partner->alerts, QStringList{said("LOCALIZE_TRADEIN_RECEIPT_NO_VIEWER") + "|"
                                                   + said("LOCALIZE_TRADEIN_RECEIPT_NO_VIEWER_INFO").arg(path)}) << o.name;
            EXPECT_EQ(page.ReceiptStatusLabel->text(), "The receipt could not be opened automatically. It is saved at "
                                                           + path + ": open it with a PDF viewer.") << o.name;
        }
        if (o.script) { // it was given the receipt that was written
            QFile told(opens);
            ASSERT_TRUE(told.open(QIODevice::ReadOnly));
            EXPECT_EQ(QUrl(QString::fromUtf8(told.readAll().trimmed())).toLocalFile(), path) << o.name;
        }
    }
}

// A receipt never replaces a file: the last customer's receipt of the same name, the user's own
// file, a link planted under its name all stay, and the receipt takes the first free numbered name,
// which the page shows and opens. A PDF folder that is a link is passed over.
TEST_F(TradeInPages, ReceiptNeverReplacesAFile)
{
    const UserHome home(*partner, {"Documents", "Downloads"});
    delegate.setOrderID(ps::kOrderId);
    delegate.setUserID(ps::kUserId);
    const QString folder = home.path() + "/Documents/PDF";
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto write = [](const QString &path, const QByteArray &data) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    };
    const auto contents = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ASSERT_TRUE(write(folder + "/important.pdf", "the user's own"));
    ASSERT_TRUE(QFile::link(home.path() + "/outside.pdf", folder + "/linked.pdf"));

    RecycleResultViewController page;
    const auto receive = [&](const std::string &suggested, const std::string &body) {
        partner->service().setAnswer(ps::kPathPrintExport, PartnerService::receipt(suggested, body));
        const qsizetype before = partner->opened.size();
        page.viewWillAppear();
        return until([&] { return partner->opened.size() == before + 1; });
    };
    const struct
    {
        std::string suggested, body;
        QString path;
    } receipts[] = {
        {"receipt-P70001.pdf", "%PDF first customer", folder + "/receipt-P70001.pdf"},
        {"receipt-P70001.pdf", "%PDF second customer", folder + "/receipt-P70001 (2).pdf"},
        {"receipt-P70001.pdf", "%PDF third customer", folder + "/receipt-P70001 (3).pdf"},
        {"important.pdf", "%PDF important", folder + "/important (2).pdf"},
        {"linked.pdf", "%PDF linked", folder + "/linked (2).pdf"},
    };
    for (const auto &r : receipts) {
        ASSERT_TRUE(receive(r.suggested, r.body)) << r.suggested;
        EXPECT_EQ(page.receiptPath(), r.path);
        EXPECT_EQ(partner->opened.last().toLocalFile(), r.path);
        EXPECT_EQ(page.ReceiptStatusLabel->text(), "The receipt is saved at " + r.path + ".");
    }
    for (const auto &r : receipts)
        EXPECT_EQ(contents(r.path), QByteArray::fromStdString(r.body)) << r.path.toStdString();
    EXPECT_EQ(contents(folder + "/important.pdf"), "the user's own");
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/outside.pdf"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System).size(), 7);

    // Documents/PDF a link to another folder: the receipt goes to Downloads, nothing where it leads.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QDir(home.path()).mkdir("elsewhere"));
    ASSERT_TRUE(QFile::link(home.path() + "/elsewhere", folder));
    ASSERT_TRUE(receive("receipt-P70001.pdf", "%PDF fourth customer"));
    EXPECT_EQ(page.receiptPath(), home.path() + "/Downloads/receipt-P70001.pdf");
    EXPECT_TRUE(QDir(home.path() + "/elsewhere").isEmpty());
}

// A receipt fetched but not saved after one that was: nothing is left to open, and the page and the
// alert say it was not saved and why. A Documents/PDF that cannot be written is passed over, and the
// page says where the receipt went.
TEST_F(TradeInPages, AReceiptNotSavedAfterASavedOneLeavesNothingToOpen)
{
    const UserHome home(*partner, {"Documents"});
    delegate.setOrderID(ps::kOrderId);
    delegate.setUserID(ps::kUserId);
    const QString folder = home.path() + "/Documents/PDF";
    RecycleResultViewController page;
    show(page);
    ASSERT_TRUE(until([&] { return partner->opened.size() == 1; }));
    EXPECT_EQ(page.receiptPath(), folder + "/receipt-P70001.pdf");
    EXPECT_TRUE(page.OpenReceiptButton->isEnabled());

    // Every other name in the folder taken: the next receipt (after another upload) is not saved.
    for (int n = 2; n <= ReceiptFile::kMaxNames; ++n) {
        QFile taken(folder + "/" + ReceiptFile::numberedName("receipt-P70001.pdf", n));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    }
    page.viewWillAppear();
    ASSERT_TRUE(until([&] { return !partner->alerts.isEmpty(); }));
    // The name itself and the numbered names (2) to (1000) were tried.
    const QString why = said("LOCALIZE_TRADEIN_RECEIPT_NAMES_TAKEN").arg(folder).arg(999);
    EXPECT_TRUE(why.contains("the name itself and 999 numbered names")) << why.toStdString();
    EXPECT_EQ(partner->alerts, QStringList{said("LOCALIZE_TRADEIN_RECEIPT_NOT_SAVED") + "|" + why});
    EXPECT_EQ(page.ReceiptStatusLabel->text(), said("LOCALIZE_TRADEIN_RECEIPT_NOT_SAVED") + " " + why);
    EXPECT_TRUE(page.receiptPath().isEmpty());
    EXPECT_FALSE(page.OpenReceiptButton->isEnabled());
    EXPECT_FALSE(page.RetryButton->isHidden());
    EXPECT_EQ(partner->opened.size(), 1);

    // Retry once a name is free again: saved, offered and opened.
    ASSERT_TRUE(QFile::remove(folder + "/receipt-P70001 (7).pdf"));
    page.RetryButton->click();
    ASSERT_TRUE(until([&] { return partner->opened.size() == 2; }));
    EXPECT_EQ(page.receiptPath(), folder + "/receipt-P70001 (7).pdf");
    EXPECT_TRUE(page.OpenReceiptButton->isEnabled());

    // Documents/PDF read-only (with free names): passed over for the next folder, which the page names.
    for (int n = 2; n <= ReceiptFile::kMaxNames; ++n)
        QFile::remove(folder + "/" + ReceiptFile::numberedName("receipt-P70001.pdf", n));
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    {
        const PermissionsApply permissions; // also for root
        page.viewWillAppear();
        EXPECT_FALSE(page.OpenReceiptButton->isEnabled()); // the earlier receipt is not offered meanwhile
        ASSERT_TRUE(until([&] { return partner->opened.size() == 3; }));
    }
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    EXPECT_EQ(page.receiptPath(), home.path() + "/receipt-P70001.pdf");
    EXPECT_EQ(page.ReceiptStatusLabel->text(), "The receipt is saved at " + home.path() + "/receipt-P70001.pdf.");
    EXPECT_EQ(partner->alerts.size(), 1);
}

// The receipt belongs to the trade-in: one still on its way when the trade-in ends (by Finish, also
// when the shell is given back before the trade-in's end is handled, or abandoned) is kept by the
// same rules and opened when it arrives, while the page already waits for the next customer.
// Abandoned before its print code came, nothing more is sent; Previous drops it as before.
TEST_F(TradeInPages, AReceiptOnItsWayWhenTheTradeInEndsIsStillKeptAndOpened)
{
    const UserHome home(*partner, {"Documents", "Downloads"});
    const QString folder = home.path() + "/Documents/PDF";
    ShownContainer shown;
    RecycleTabviewController &container = shown.container;
    using C = RecycleTabviewController;
    auto *page = shown.page<RecycleResultViewController>(C::FinishTab);
    const auto finish = [&] { page->FinishButton->click(); };
    const auto abandon = [] { NotificationCenter::defaultCenter().post("RecycleAbandoned"); };
    const struct
    {
        const char *name;
        const char *late; // the step answered late
        std::function<void()> leave;
        bool kept;
    } rows[] = {
        {"Finish", ps::kPathPrintExport, finish, true},
        {"Finish, the shell given back first", ps::kPathPrintExport,
         [&] {
             container.viewWillDisappear();
             finish();
         },
         true},
        {"abandoned", ps::kPathPrintExport, abandon, true},
        {"Finish before the print code came", ps::kPathPrintCode, finish, true},
        {"abandoned before the print code came", ps::kPathPrintCode, abandon, false},
        {"Previous", ps::kPathPrintExport, [&] { page->PreviousButton->click(); }, false},
    };
    int saved = 0;
    for (const auto &row : rows) {
        partner->alerts.clear();
        partner->opened.clear();
        partner->service().clearRequests();
        // A trade-in of its own, as far as the receipt page.
        shown.nextTradeIn(delegate);
        partner->service().queueAnswers(row.late, {late(row.late, 700)});
        ASSERT_TRUE(shown.reach(C::FinishTab)) << row.name;
        ASSERT_TRUE(partner->waitFor(row.late, 1)) << row.name;
        EXPECT_EQ(page->ReceiptStatusLabel->text(), said("LOCALIZE_TRADEIN_RECEIPT_FETCHING")) << row.name;
        row.leave();
        settle(1500); // past the late answer, and the download it may lead to
        EXPECT_TRUE(partner->alerts.isEmpty()) << row.name << ": " << partner->alerts.join(" / ").toStdString();
        EXPECT_TRUE(page->receiptPath().isEmpty()) << row.name;
        EXPECT_FALSE(page->OpenReceiptButton->isEnabled()) << row.name;
        if (!row.kept) {
            EXPECT_TRUE(partner->opened.isEmpty()) << row.name;
            EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), saved) << row.name;
            if (row.late == std::string(ps::kPathPrintCode)) { // nothing more went to the partner
                EXPECT_TRUE(partner->service().requestsTo(ps::kPathPrintExport).empty()) << row.name;
            }
            continue;
        }
        // Kept as any receipt is: a new file of its own in the first folder, only its owner's, opened.
        ++saved;
        ASSERT_EQ(partner->opened.size(), 1) << row.name;
        const QString path = partner->opened.first().toLocalFile();
        EXPECT_EQ(path, folder + "/" + ReceiptFile::numberedName("receipt-P70001.pdf", saved)) << row.name;
        struct stat status {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << row.name;
        EXPECT_TRUE(S_ISREG(status.st_mode)) << row.name;
        EXPECT_EQ(status.st_mode & 07777, 0600u) << row.name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << row.name;
        EXPECT_TRUE(file.readAll().startsWith("%PDF")) << row.name;
        // The page already belongs to the next customer.
        EXPECT_TRUE(page->ReceiptStatusLabel->text().isEmpty()) << row.name;
        EXPECT_EQ(container.selectedIndex(), C::ChooseStoreTab) << row.name;
    }
}

// A receipt that arrives once its trade-in has ended and cannot be saved: the alert says it was not
// saved and why, naming the folder, and offers Retry, since no page does any more; the receipt is
// held until the alert is closed. Without Retry it is not kept, and nothing is left behind.
TEST_F(TradeInPages, AReceiptArrivingAfterTheEndThatCannotBeSavedIsToldAndCanBeSavedAgain)
{
    const UserHome home(*partner, {"Documents"});
    const QString folder = home.path() + "/Documents/PDF";
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int n = 1; n <= ReceiptFile::kMaxNames; ++n) {
        QFile taken(folder + "/" + ReceiptFile::numberedName("receipt-P70001.pdf", n));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    }
    QStringList alerts;
    std::function<int()> answer;
    LaunchAlerts::setResponderForTesting([&](const AlertSpec &alert) {
        alerts << alert.message + "|" + alert.informative + "|" + alert.buttons.join(",");
        return answer();
    });
    ShownContainer shown;
    using C = RecycleTabviewController;
    auto *page = shown.page<RecycleResultViewController>(C::FinishTab);
    const QString said_ = ofEnded(ps::kOrderId, said("LOCALIZE_TRADEIN_RECEIPT_NOT_SAVED")) + "|"
                          + said("LOCALIZE_TRADEIN_RECEIPT_NAMES_TAKEN").arg(folder).arg(999) + "\n"
                          + said("LOCALIZE_TRADEIN_RECEIPT_LAST_CHANCE") + "|" + said("LOCALIZE_COMMON_RETRY") + ","
                          + said("LOCALIZE_COMMON_CANCEL");
    for (const bool retried : {true, false}) {
        alerts.clear();
        partner->opened.clear();
        shown.nextTradeIn(delegate);
        partner->service().queueAnswers(ps::kPathPrintExport, {late(ps::kPathPrintExport, 500)});
        ASSERT_TRUE(shown.reach(C::FinishTab));
        ASSERT_TRUE(partner->waitFor(ps::kPathPrintExport, retried ? 1 : 2));
        page->FinishButton->click();
        // Retry once a name has been made free; or Cancel.
        answer = [&] {
            if (!retried)
                return LaunchAlerts::kFirstButton + 1;
            if (alerts.size() == 1)
                QFile::remove(folder + "/receipt-P70001 (7).pdf");
            return LaunchAlerts::kFirstButton;
        };
        ASSERT_TRUE(until([&] { return !alerts.isEmpty(); })) << retried;
        if (retried)
            until([&] { return !partner->opened.isEmpty(); });
        settle();
        EXPECT_EQ(alerts, QStringList{said_}) << retried;
        if (retried) {
            EXPECT_EQ(partner->opened, QList<QUrl>{QUrl::fromLocalFile(folder + "/receipt-P70001 (7).pdf")});
            QFile file(folder + "/receipt-P70001 (7).pdf");
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_TRUE(file.readAll().startsWith("%PDF"));
        } else {
            EXPECT_TRUE(partner->opened.isEmpty());
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), ReceiptFile::kMaxNames);
        EXPECT_TRUE(page->ReceiptStatusLabel->text().isEmpty()) << retried;
    }
}

// A request whose answer can come when another page is shown (the SMS code asked for by the
// customer details page or by Resend, then Previous; the receipt after the trade-in's end; a
// cosmetic mark, the operator gone to another exam) says what it was about when it fails, wherever
// its alert is shown.
TEST_F(TradeInPages, ALateFailureSaysWhatItWasAbout)
{
    const UserHome home(*partner, {"Documents"});
    ShownContainer shown;
    RecycleTabviewController &container = shown.container;
    using C = RecycleTabviewController;
    auto *customer = shown.page<CustomerInfoViewController>(C::CustomerInfoTab);
    auto *sms = shown.page<SMSVerificationViewController>(C::SmsVerificationTab);
    auto *receipt = shown.page<RecycleResultViewController>(C::FinishTab);
    BRKCosmeticsViewController cosmetics;
    const auto lateError = [](int ms) {
        Answer answer = Answer::raw(503, R"({"message":"busy"})", "application/json");
        answer.delayMs = ms;
        return answer;
    };
    const QString failed = said("LOCALIZE_PARTNER_SERVICE_ERROR").arg(503);
    const QString why = "|" + reasonGiven("busy");
    // The receipt page shown with the answer of `path` late, then Finish.
    const auto receiptThenFinish = [&](const char *path, const Answer &answer) {
        partner->service().queueAnswers(path, {answer});
        ASSERT_TRUE(shown.reach(C::FinishTab));
        ASSERT_TRUE(partner->waitFor(path, 1));
        receipt->FinishButton->click();
    };
    const struct
    {
        const char *name;
        std::function<void()> act; // sends the request that fails late, then leaves its page
        QString alert;
        bool fetchedAgain = false; // the alert's Retry fetches the receipt, which is opened
    } rows[] = {
        {"the first SMS code, then Previous",
         [&] {
             ASSERT_TRUE(shown.reach(C::CustomerInfoTab));
             for (QLineEdit *field : {customer->NameTF, customer->AddressTF, customer->IDNumberTF,
                                      customer->PhoneTF, customer->EmailTF})
                 QTest::keyClicks(field, "x");
             partner->service().queueAnswers(ps::kPathRecycleData, {PartnerService::reply({{"result", 0}}), lateError(600)});
             customer->NextButton->click();
             ASSERT_TRUE(until([&] { return container.selectedIndex() == C::SmsVerificationTab; }));
             ASSERT_TRUE(partner->waitFor(ps::kPathRecycleData, 2));
             sms->PreviousButton->click();
         },
         said("LOCALIZE_PARTNER_SMS_CODE_NOT_SENT").arg(failed) + why},
        {"Resend, then Previous",
         [&] {
             ASSERT_TRUE(shown.reach(C::SmsVerificationTab));
             TimeSeam::advance(61'000);
             ASSERT_TRUE(sms->ResendSMSButton->isEnabled());
             partner->service().queueAnswers(ps::kPathRecycleData, {lateError(600)});
             sms->ResendSMSButton->click();
             ASSERT_TRUE(partner->waitFor(ps::kPathRecycleData, 1));
             sms->PreviousButton->click();
         },
         said("LOCALIZE_PARTNER_SMS_CODE_NOT_SENT").arg(failed) + why},
        // Retried (the alert's first button), the receipt is fetched again and opened.
        {"the receipt, then Finish", [&] { receiptThenFinish(ps::kPathPrintExport, lateError(600)); },
         ofEnded(ps::kOrderId, said("LOCALIZE_TRADEIN_RECEIPT_NOT_FETCHED").arg(failed)) + why + "\n"
             + said("LOCALIZE_TRADEIN_RECEIPT_FETCH_AGAIN"),
         true},
        {"the receipt's print code, then Finish", [&] { receiptThenFinish(ps::kPathPrintCode, lateError(600)); },
         ofEnded(ps::kOrderId, said("LOCALIZE_TRADEIN_RECEIPT_NOT_FETCHED").arg(failed)) + why + "\n"
             + said("LOCALIZE_TRADEIN_RECEIPT_FETCH_AGAIN"),
         true},
        {"a receipt no application opens, then Finish",
         [&] {
             LaunchAlerts::setFallibleUrlOpenerForTesting([](const QUrl &) { return false; });
             receiptThenFinish(ps::kPathPrintExport, late(ps::kPathPrintExport, 600));
         },
         ofEnded(ps::kOrderId, said("LOCALIZE_TRADEIN_RECEIPT_NO_VIEWER")) + "|"
             // The third receipt kept: the two rows before kept theirs on Retry.
             + said("LOCALIZE_TRADEIN_RECEIPT_NO_VIEWER_INFO")
                   .arg(home.path() + "/Documents/PDF/" + ReceiptFile::numberedName("receipt-P70001.pdf", 3))},
        {"a cosmetic mark",
         [&] {
             partner->service().queueAnswers(ps::kPathRankCustom, {lateError(300)});
             cosmetics.toggles.at(11)->click();
         },
         said("LOCALIZE_GRADING_MARK_NOT_RECORDED").arg(said("LOCALIZE_GRADING_SERVICE_ERROR").arg(503), "屏裂") + why
             + "\n" + said("LOCALIZE_PARTNER_INFO_MARK_KEPT")},
    };
    for (const auto &row : rows) {
        partner->alerts.clear();
        partner->opened.clear();
        partner->service().clearRequests();
        shown.nextTradeIn(delegate);
        row.act();
        ASSERT_TRUE(until([&] { return !partner->alerts.isEmpty(); })) << row.name;
        if (row.fetchedAgain) {
            ASSERT_TRUE(until([&] { return partner->opened.size() == 1; })) << row.name;
        }
        settle();
        EXPECT_EQ(partner->alerts, QStringList{row.alert}) << row.name;
    }
}

// Trade-in A ends (Finish or Abandon) while its receipt is on its way, and the next customer's
// trade-in B reaches its receipt page, B's receipt saved and shown; then A's fetch fails. The
// alert over B's page names A's order, not B's, and offers what can still be done: after Finish,
// Retry fetches A's receipt again from the step that failed (its print code for A's order, or the
// download of A's print code), saves it and opens it, and a receipt that could not be saved is
// saved again; abandoned, nothing more goes to the partner and the alert says where the receipt
// is had, while a receipt that arrived can still be saved again. B's page stays B's throughout.
TEST_F(TradeInPages, AnEndedTradeInsLateReceiptAlertNamesItsOrderAndOffersWhatCanStillBeDone)
{
    const UserHome home(*partner, {"Documents"});
    const QString folder = home.path() + "/Documents/PDF";
    ASSERT_TRUE(QDir().mkpath(folder));
    // Every name of the receipt of the print code "PSAVE" is taken: it is not saved until one is freed.
    for (int n = 1; n <= ReceiptFile::kMaxNames; ++n) {
        QFile taken(folder + "/" + ReceiptFile::numberedName("receipt-PSAVE.pdf", n));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    }
    ShownContainer shown;
    using C = RecycleTabviewController;
    auto *page = shown.page<RecycleResultViewController>(C::FinishTab);
    constexpr qint64 kOrderA = 70002;
    const auto held = [](Answer answer) {
        answer.held = true;
        return answer;
    };
    const Answer error500 = Answer::raw(500, "{}", "application/json");
    const Answer busy500 = Answer::raw(500, R"({"message":"busy"})", "application/json");

    constexpr int kRetry = LaunchAlerts::kFirstButton, kCancel = LaunchAlerts::kFirstButton + 1;
    const QString notFetched = said("LOCALIZE_TRADEIN_RECEIPT_NOT_FETCHED").arg(said("LOCALIZE_PARTNER_SERVICE_ERROR").arg(500));
    const QString retryCancel = "|" + said("LOCALIZE_COMMON_RETRY") + "," + said("LOCALIZE_COMMON_CANCEL");
    const QString fetchAgain = ofEnded(kOrderA, notFetched) + "|" + said("LOCALIZE_PARTNER_INFO_SERVICE_ERROR") + "\n"
                               + said("LOCALIZE_TRADEIN_RECEIPT_FETCH_AGAIN") + retryCancel;
    const QString saveAgain = ofEnded(kOrderA, said("LOCALIZE_TRADEIN_RECEIPT_NOT_SAVED")) + "|"
                              + said("LOCALIZE_TRADEIN_RECEIPT_NAMES_TAKEN").arg(folder).arg(ReceiptFile::kNumberedNames)
                              + "\n" + said("LOCALIZE_TRADEIN_RECEIPT_LAST_CHANCE") + retryCancel;
    const QString fromPortal = ofEnded(kOrderA, notFetched) + "|" + said("LOCALIZE_TRADEIN_RECEIPT_FROM_PORTAL") + "|"
                               + said("LOCALIZE_COMMON_OK");
    const struct
    {
        const char *name;
        bool finished;       // else abandoned
        const char *failing; // the request that fails late; null: the receipt arrives, its save fails
        Answer failure;
        std::vector<Answer> again; // the answers to the alert's Retry, in order
        std::vector<int> answers;  // the buttons pressed, alert by alert
        QStringList alerts;
        int printCodesAfter; // A's requests once its failure came
        int exportsAfter;
        const char *kept; // A's receipt saved and opened under this name
    } rows[] = {
        {"Finish, its print code failing", true, ps::kPathPrintCode, error500,
         {PartnerService::reply({{"result", 0}, {"print_code", "P70002"}})}, {kRetry}, {fetchAgain}, 1, 1,
         "receipt-P70002.pdf"},
        {"Finish, its download failing", true, ps::kPathPrintExport, error500, {}, {kRetry}, {fetchAgain}, 0, 1,
         "receipt-P70002 (2).pdf"},
        {"Finish, its download failing, again on Retry, then Cancel", true, ps::kPathPrintExport, error500, {error500},
         {kRetry, kCancel}, {fetchAgain, fetchAgain}, 0, 1, nullptr},
        {"Finish, its save failing", true, nullptr, {}, {}, {kRetry}, {saveAgain}, 0, 0, "receipt-PSAVE (7).pdf"},
        {"abandoned, its download failing", false, ps::kPathPrintExport, error500, {}, {kRetry}, {fromPortal}, 0, 0,
         nullptr},
        {"abandoned, its print code failing with a reason", false, ps::kPathPrintCode, busy500, {}, {kRetry},
         {ofEnded(kOrderA, notFetched) + "|" + reasonGiven("busy") + "\n" + said("LOCALIZE_TRADEIN_RECEIPT_FROM_PORTAL")
          + "|" + said("LOCALIZE_COMMON_OK")},
         0, 0, nullptr},
        {"abandoned, its save failing", false, nullptr, {}, {}, {kRetry}, {saveAgain}, 0, 0, "receipt-PSAVE (8).pdf"},
    };
    for (const auto &row : rows) {
        const bool saveFails = row.failing == nullptr;
        const std::string code = saveFails ? "PSAVE" : "P70002";
        QStringList alerts;
        LaunchAlerts::setResponderForTesting([&](const AlertSpec &alert) {
            alerts << alert.message + "|" + alert.informative + "|" + alert.buttons.join(",");
            // A receipt held for Retry finds a free name.
            if (saveFails && row.kept)
                QFile::remove(folder + "/" + row.kept);
            return alerts.size() <= int(row.answers.size()) ? row.answers.at(alerts.size() - 1) : kCancel;
        });
        partner->opened.clear();
        partner->service().clearRequests();

        // A, as far as its receipt page, with the step that fails (or the receipt) held back; then it ends.
        shown.nextTradeIn(delegate);
        delegate.setOrderID(kOrderA);
        const char *heldPath = row.failing ? row.failing : ps::kPathPrintExport;
        if (saveFails || row.failing != std::string(ps::kPathPrintCode))
            partner->service().queueAnswers(ps::kPathPrintCode, {PartnerService::reply({{"result", 0}, {"print_code", code}})});
        partner->service().queueAnswers(heldPath, {held(saveFails ? PartnerService::receipt("receipt-PSAVE.pdf",
                                                                                          PartnerService::receiptPdf(code))
                                                                  : row.failure)});
        ASSERT_TRUE(shown.reach(C::FinishTab)) << row.name;
        ASSERT_TRUE(partner->waitFor(heldPath, 1)) << row.name;
        if (row.finished)
            page->FinishButton->click();
        else
            NotificationCenter::defaultCenter().post("RecycleAbandoned");

        // B, the next customer, on its receipt page with its receipt saved.
        shown.nextTradeIn(delegate);
        ASSERT_TRUE(shown.reach(C::FinishTab)) << row.name;
        ASSERT_TRUE(until([&] { return partner->opened.size() == 1; })) << row.name;
        const QString bReceipt = page->receiptPath();
        ASSERT_EQ(partner->opened.first(), QUrl::fromLocalFile(bReceipt)) << row.name;
        const QString bSays = page->ReceiptStatusLabel->text();
        EXPECT_EQ(bSays, "The receipt is saved at " + bReceipt + ".") << row.name;

        // A's failure comes.
        partner->service().clearRequests();
        if (!row.again.empty())
            partner->service().queueAnswers(row.failing, row.again);
        partner->service().releaseHeld();
        ASSERT_TRUE(until([&] { return alerts.size() >= row.alerts.size(); })) << row.name;
        if (row.kept) {
            ASSERT_TRUE(until([&] { return partner->opened.size() == 2; })) << row.name;
        }
        settle(300); // nothing more comes
        EXPECT_EQ(alerts, row.alerts) << row.name;

        // What went to the partner for A after its failure: A's order, A's print code.
        const std::vector<json> printCodes = partner->bodiesTo(ps::kPathPrintCode);
        ASSERT_EQ(int(printCodes.size()), row.printCodesAfter) << row.name;
        for (const json &body : printCodes)
            EXPECT_EQ(body, json({{"order_id", kOrderA}, {"user_id", ps::kUserId}})) << row.name;
        const auto exports = partner->service().requestsTo(ps::kPathPrintExport);
        ASSERT_EQ(int(exports.size()), row.exportsAfter) << row.name;
        for (const auto &request : exports)
            EXPECT_EQ(request.rawBody, "print_code=" + code) << row.name;
        if (row.kept) {
            const QString path = folder + "/" + row.kept;
            EXPECT_EQ(partner->opened, (QList<QUrl>{QUrl::fromLocalFile(bReceipt), QUrl::fromLocalFile(path)})) << row.name;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << row.name;
            EXPECT_EQ(file.readAll(), QByteArray::fromStdString(PartnerService::receiptPdf(code))) << row.name;
        } else {
            EXPECT_EQ(partner->opened.size(), 1) << row.name;
        }
        // B's page is still B's.
        EXPECT_EQ(page->receiptPath(), bReceipt) << row.name;
        EXPECT_EQ(page->ReceiptStatusLabel->text(), bSays) << row.name;
        EXPECT_TRUE(page->RetryButton->isHidden()) << row.name;
        EXPECT_TRUE(page->OpenReceiptButton->isEnabled()) << row.name;
    }
}

// ---- Cosmetics ----

TEST_F(TradeInPages, BrkGradingEntryPerToggle)
{
    BRKCosmeticsViewController page;
    page.viewWillAppear();
    QPushButton *cracked = page.toggles.at(11);
    ASSERT_EQ(cracked->text(), "屏裂");
    cracked->click();
    EXPECT_FALSE(cracked->isEnabled());
    ASSERT_TRUE(partner->waitFor(ps::kPathRankCustom, 1));
    ASSERT_TRUE(until([&] { return cracked->isEnabled(); }));
    cracked->click();
    ASSERT_TRUE(partner->waitFor(ps::kPathRankCustom, 2));
    ASSERT_TRUE(until([&] { return cracked->isEnabled(); }));
    const auto bodies = partner->bodiesTo(ps::kPathRankCustom);
    const json expected = {{"EXAM_TOKEN", "token-26"}, {"IMEI", "C02TRADEIN01"}, {"RANKS", {{{"RANK", "Fail"}, {"TYPE", "屏裂"}}}}};
    EXPECT_EQ(bodies.at(0), expected);
    json pass = expected;
    pass["RANKS"][0]["RANK"] = "Pass";
    EXPECT_EQ(bodies.at(1), pass);
    EXPECT_EQ(bodies.size(), 2u); // untouched toggles send nothing

    // A grade the grading service did not take: the toggle keeps its mark, and the alert says so,
    // with the service's reason (its MESSAGE, in the maker's upper case) when it gave one.
    partner->service().queueAnswers(ps::kPathRankCustom, {Answer::raw(500, "{}", "application/json"),
                                                          Answer::raw(500, R"({"RESULT":-1,"MESSAGE":"Token expired"})",
                                                                      "application/json")});
    cracked->click();
    ASSERT_TRUE(until([&] { return !partner->alerts.isEmpty(); }));
    EXPECT_TRUE(cracked->isChecked());
    const QString notRecorded = said("LOCALIZE_GRADING_MARK_NOT_RECORDED")
                                    .arg(said("LOCALIZE_GRADING_SERVICE_ERROR").arg(500), "屏裂");
    EXPECT_EQ(partner->alerts.first(), notRecorded + "|" + said("LOCALIZE_PARTNER_INFO_SERVICE_ERROR") + "\n"
                                           + said("LOCALIZE_PARTNER_INFO_MARK_KEPT"));
    partner->alerts.clear();
    cracked->click();
    ASSERT_TRUE(until([&] { return !partner->alerts.isEmpty(); }));
    EXPECT_EQ(partner->alerts.first(), notRecorded + "|" + reasonGiven("Token expired") + "\n"
                                           + said("LOCALIZE_PARTNER_INFO_MARK_KEPT"));
}

TEST_F(TradeInPages, TavloChoicesThresholdsRowMarkAndAutoRunEnd)
{
    delegate.setAllKeys({"Keyboard", "separator", "TavloCosmetics", "separator", "ContactPage"});
    delegate.setCheckKeys({1, -3, -1, -3, -1});
    const auto rowMark = [&] { return delegate.checkKeys().at(2); };
    TavloRecycleCosmeticsViewController page;
    page.viewWillAppear();
    EXPECT_FALSE(page.SendButton->isEnabled());

    page.boxOfCode("1000")->click();
    page.boxOfCode("1001")->click();
    EXPECT_EQ(page.chosenCodes(), QStringList{"1001"});
    page.boxOfCode("1020")->click(); // warns, and keeps the answer
    ASSERT_EQ(partner->alerts.size(), 1);
    EXPECT_TRUE(partner->alerts.first().startsWith("Apple ID still signed in"));
    page.boxOfCode("1019")->click();
    for (const char *code : {"1015", "1017", "20", "17", "1032", "1034"})
        page.boxOfCode(code)->click();
    EXPECT_TRUE(page.SendButton->isEnabled());
    EXPECT_FALSE(page.sendLooksReady()); // 6 answers
    page.boxOfCode("8")->click();
    EXPECT_FALSE(page.sendLooksReady()); // 7
    page.SendButton->click();
    EXPECT_EQ(rowMark(), -1);

    page.boxOfCode("8")->click(); // off again
    page.boxOfCode("16")->click();
    page.boxOfCode("512")->click();
    EXPECT_TRUE(page.sendLooksReady()); // 8
    posted.clear();
    page.SendButton->click();
    EXPECT_EQ(rowMark(), 1);
    EXPECT_EQ(delegate.TavloCosmeticArray().value_or(QVariantList()),
              (QVariantList{1001, 1015, 1017, 1019, 20, 17, 1032, 1034, 16, 512}));
    EXPECT_FALSE(posted.contains("tabUpdated")); // no trade-in container in this host

    // A new page shows the stored answers again; shown under auto-run it ends the run.
    AutoRunControl::AutoRun()->setRunning(true);
    TavloRecycleCosmeticsViewController again;
    again.viewWillAppear();
    EXPECT_TRUE(AutoRunControl::AutoRun()->Complete());
    EXPECT_TRUE(posted.contains("AutoRunComplete"));
    EXPECT_EQ(again.chosenCodes(), page.chosenCodes());
    EXPECT_TRUE(again.sendLooksReady());

    again.boxOfCode("20")->click(); // off: 7 answers left
    again.viewWillDisappear();
    EXPECT_EQ(rowMark(), -1);
}

namespace {

// WCAG contrast ratio of two colours.
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How far a widget's text stands out: the contrast between its commonest colour (the background)
// and the pixel farthest from it (the strokes of the letters).
double textContrast(QWidget *widget)
{
    // Taken from the window, so the widget is seen over what really lies behind it.
    QWidget *window = widget->window();
    const QImage image = window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), background = it.key();
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(QColor(background), QColor(it.key())));
    return best;
}

} // namespace

TEST_F(TradeInPages, TavloAnswersReadOnLightAndDarkWindows)
{
    QPalette light;
    light.setColor(QPalette::Window, QColor(239, 239, 239));
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Highlight, QColor(48, 140, 198));
    light.setColor(QPalette::HighlightedText, Qt::white);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, QColor(235, 235, 235));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    const QPalette before = QApplication::palette();
    for (const auto &[name, palette] : {std::pair{"light", light}, std::pair{"dark", dark}}) {
        QApplication::setPalette(palette);
        TavloRecycleCosmeticsViewController page;
        page.resize(1000, 800);
        page.show();
        page.viewWillAppear();
        QPushButton *box = page.boxOfCode("1000");
        EXPECT_GE(textContrast(box), 4.5) << name << ", not chosen";
        box->click();
        EXPECT_GE(textContrast(box), 4.5) << name << ", chosen";
    }
    QApplication::setPalette(before);
}

// ---- Words ----

TEST_F(TradeInPages, ShownTextsAreInTheMacsLanguage)
{
    // The questionnaires' side-list rows have a title in every language, never their key.
    for (const char *language : {"en", "hans", "hant", "ko", "vi"})
        for (const char *key : {"BRKCosmetics", "TavloCosmetics"}) {
            const QString title = CustomUtil::localizedStringForTable(key, language);
            EXPECT_FALSE(title.isEmpty() || title == key) << language << " " << key;
        }

    // The Traditional Chinese Mac mini: captions in its language, and a frequency the Mac did not
    // give leaves no unit behind.
    use("macmini-m4");
    deviceInfo.setProperty("sysProcessorName", QStringLiteral("Apple M4"));
    deviceInfo.setProperty("sysProcessorCount", 10);
    deviceInfo.setProperty("sysProcessorSpeed", QString());
    MachineSummaryPanel panel;
    panel.fill();
    const auto caption = [](QWidget *field) {
        auto *form = qobject_cast<QFormLayout *>(field->parentWidget()->layout()->itemAt(0)->layout());
        auto *label = form ? qobject_cast<QLabel *>(form->labelForField(field)) : nullptr;
        return label ? label->text() : QString();
    };
    EXPECT_EQ(caption(panel.ModelLabel), QString::fromUtf8("型號"));
    EXPECT_EQ(caption(panel.CapacityLabel), QString::fromUtf8("儲存容量"));
    EXPECT_EQ(caption(panel.SerialLabel), QString::fromUtf8("序號"));
    EXPECT_EQ(caption(panel.RamLabel), QString::fromUtf8("記憶體"));
    EXPECT_EQ(caption(panel.CpuLabel), QString::fromUtf8("處理器"));
    EXPECT_EQ(panel.CpuLabel->text(), "Apple M4 10 cores");
    CustomerInfoViewController customer;
    auto *form = customer.findChild<QFormLayout *>();
    ASSERT_TRUE(form);
    EXPECT_EQ(qobject_cast<QLabel *>(form->labelForField(customer.NameTF))->text(), QString::fromUtf8("姓名"));

    // The partner's exterior page is asked for in the Mac's languages, and comes in the first.
    ExteriorAndAccessoryViewController exterior;
    exterior.resize(800, 600);
    exterior.viewWillAppear();
    ASSERT_TRUE(partner->waitFor(ps::kPathVisualExam, 1));
    EXPECT_EQ(partner->service().requestsTo(ps::kPathVisualExam).at(0).header("Accept-Language"),
              "zh-Hant-TW, en-US;q=0.9");
    ASSERT_TRUE(until([&] { return exterior.pageView()->isPageShown(); }));
    QString title;
    qobject_cast<QWebEngineView *>(exterior.pageView()->webView())->page()->runJavaScript("document.title", [&](const QVariant &v) { title = v.toString(); });
    ASSERT_TRUE(until([&] { return !title.isEmpty(); }));
    EXPECT_EQ(title, QString::fromUtf8("外觀與配件"));
    exterior.viewWillDisappear();
}

// ---- Partner web pages ----

TEST_F(TradeInPages, WebPageNavigationTable)
{
    struct Case { QString url; bool allowed; };
    const QString brand = QString::fromLatin1(ps::kBrandDomain);
    const Case cases[] = {
        {partner->baseUrl() + "banner/app/prices", true},
        {"https://" + brand + "/notebooks", false},
        {partner->baseUrl() + "go?to=https://" + brand + "/x", false},
        {"https://elsewhere.example/", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PartnerWebPage::acceptNavigationRequest(QUrl(c.url)), c.allowed)
            << c.url.toStdString();
    ASSERT_EQ(partner->opened.size(), 2);
    EXPECT_EQ(partner->opened.at(0), QUrl("https://" + brand + "/notebooks"));
}

TEST_F(TradeInPages, WebPagesFetchTheirPartnerPagesAtEveryVisit)
{
    EvaluateWebViewController evaluate;
    evaluate.resize(800, 600);
    evaluate.viewWillAppear();
    ASSERT_TRUE(partner->waitFor(ps::kPathBanner, 1));
    ASSERT_TRUE(until([&] { return evaluate.pageView()->isPageShown(); }));
    posted.clear();
    evaluate.viewWillDisappear();
    EXPECT_TRUE(posted.contains("EvaluatePageDisappeared"));
    evaluate.viewWillAppear();
    ASSERT_TRUE(partner->waitFor(ps::kPathBanner, 2));
    EXPECT_EQ(partner->service().requestsTo(ps::kPathBanner).at(1).method, "GET");

    ExteriorAndAccessoryViewController exterior;
    exterior.resize(800, 600);
    exterior.viewWillAppear();
    ASSERT_TRUE(until([&] { return exterior.pageView()->isPageShown(); }));
    // Relative links resolve on the partner's visual exam address.
    QString guide;
    qobject_cast<QWebEngineView *>(exterior.pageView()->webView())->page()->runJavaScript("document.getElementById('guide').href",
                                                           [&](const QVariant &v) { guide = v.toString(); });
    ASSERT_TRUE(until([&] { return !guide.isEmpty(); }));
    EXPECT_EQ(guide, partner->baseUrl() + "app/notebook/visual/guide");
    exterior.viewWillDisappear();
    partner->service().setAnswer(ps::kPathVisualExam, Answer::raw(502, "bad gateway", "text/plain"));
    exterior.viewWillAppear();
    ASSERT_TRUE(until([&] { return exterior.pageView()->isFailureShown(); }));
    EXPECT_EQ(partner->service().requestsTo(ps::kPathVisualExam).size(), 2u);

    // Every visit also fetches the partner's visual exam result.
    ASSERT_TRUE(partner->waitFor(ps::kPathVisualResult, 2));
    EXPECT_EQ(partner->bodiesTo(ps::kPathVisualResult).at(0), json({{"order_id", -1}}));
    delegate.setOrderID(ps::kOrderId);
    exterior.storeExteriorResult();
    ASSERT_TRUE(until([&] { return !delegate.ExteriorResult().isEmpty(); }));
    // An order known by then changes nothing: the request never names one.
    EXPECT_EQ(partner->bodiesTo(ps::kPathVisualResult).at(2), json({{"order_id", -1}}));
    EXPECT_EQ(delegate.ExteriorResult().value("visual_exam").toList().size(), 5);
}

TEST_F(TradeInPages, LinksInsideThePartnersPagesTrustTheSameCa)
{
    // The first load comes through the program's own TLS; a link followed inside the page goes
    // through the web engine, which must take the same extra CA.
    EvaluateWebViewController evaluate;
    evaluate.resize(800, 600);
    evaluate.viewWillAppear();
    ASSERT_TRUE(until([&] { return evaluate.pageView()->isPageShown(); }));
    qobject_cast<QWebEngineView *>(evaluate.pageView()->webView())->page()->runJavaScript(
        "document.getElementById('local').click()");
    EXPECT_TRUE(partner->waitFor("banner/app/prices", 1));

    // Only an unknown authority is forgiven, and only for a chain to that CA naming the host.
    const QUrl local(partner->baseUrl());
    QSslSocket socket;
    socket.setSslConfiguration(ServiceConfig::sslConfiguration());
    socket.connectToHostEncrypted(local.host(), quint16(local.port()));
    ASSERT_TRUE(socket.waitForEncrypted(10000));
    const QList<QSslCertificate> partnerChain = socket.peerCertificateChain();
    ASSERT_FALSE(partnerChain.isEmpty());
    EXPECT_TRUE(PartnerWebPage::acceptsUnknownAuthority(local, partnerChain));
    EXPECT_FALSE(PartnerWebPage::acceptsUnknownAuthority(QUrl("https://evil.test/"), partnerChain));
}

// ---- Local partner service ----

TEST_F(TradeInPages, PartnerServiceResetTakesARequestWithoutABody)
{
    // As `curl -X POST .../_control/reset` sends it: no body, no length.
    partner->service().setAnswer(ps::kPathPrintCode, PartnerService::reply({{"result", 1}}));
    const QUrl base(partner->baseUrl());
    QSslSocket socket;
    socket.setSslConfiguration(ServiceConfig::sslConfiguration());
    socket.connectToHostEncrypted(base.host(), quint16(base.port()));
    ASSERT_TRUE(socket.waitForEncrypted(10000));
    socket.write("POST /_control/reset HTTP/1.1\r\nHost: " + base.host().toLatin1() + "\r\n\r\n");
    QByteArray answer;
    while (!answer.contains("\r\n\r\n") && socket.waitForReadyRead(20000))
        answer += socket.readAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
    // The scripted answer is forgotten: the standard print code comes back.
    QObject context;
    std::optional<PartnerReply> reply;
    PartnerRequest::postJson(PartnerRequest::apiUrl(ps::kPathPrintCode), QJsonObject{}, &context,
                             [&reply](const PartnerReply &r) { reply = r; });
    ASSERT_TRUE(until([&reply] { return reply.has_value(); }));
    EXPECT_EQ(TradeInRules::printCodeOf(reply->object), QString::fromLatin1(ps::kPrintCode));
}
