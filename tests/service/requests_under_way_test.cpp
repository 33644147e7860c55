// Requests still under way at the program's end are dropped with their clients, whoever started
// them: the request layer's own clients, which have no parent, and those of a context.
#include <QCoreApplication>
#include <QJsonObject>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "service/custom_api.h"
#include "service/quenvo_server_util.h"
#include "probes/product_name.h"
#include "service/requests_under_way.h"
#include "support/exam_service_fixture.h"
#include "support/product_name_server.h"
#include "tradein/partner_request.h"

using exam_service::Answer;

TEST(RequestsUnderWay, TheEndDropsEveryClientWithARequestUnderWayAndNoAnswerArrives)
{
    ExamServiceFixture fixture;
    RequestsUnderWay::dropAll(); // what earlier tests left
    // Both answers come late, well within the test's wait below.
    fixture.service().setAnswer(exam_service::kPathExamUpdate, Answer::delayed(800));
    fixture.service().setAnswer("partner/slow", Answer::delayed(800));

    int answered = 0;
    QObject target;
    CustomAPI::postToServerWithType(ServerAPITypeExamUpdate, {{QStringLiteral("a"), 1}}, &target,
                                    [&answered](const QVariant &, const QVariant &) { ++answered; }, QVariant());
    // A context the application owns, as the exterior result's fetch has.
    auto *context = new QObject(QCoreApplication::instance());
    PartnerRequest::postJson(QUrl(fixture.baseUrl() + QStringLiteral("partner/slow")), QJsonObject{}, context,
                             [&answered](const PartnerReply &) { ++answered; }, 10'000);
    ASSERT_TRUE(fixture.waitForRequests(exam_service::kPathExamUpdate, 1));
    ASSERT_TRUE(fixture.waitForRequests("partner/slow", 1));

    EXPECT_EQ(RequestsUnderWay::dropAll(), 2);
    EXPECT_TRUE(context->children().isEmpty()) << "the context still holds its client";
    waitUntil([] { return false; }, 1500);
    EXPECT_EQ(answered, 0) << "a dropped request was answered";
    EXPECT_EQ(RequestsUnderWay::dropAll(), 0);
    delete context;
}

// A request waited for on a thread of its own (its own client and event loop) is ended with its
// thread by the program's last steps, whichever request it waits for: the request layer's blocking
// post (the crash report's path) and a look-up run as the launch runs it (the product name, its
// reply dripping). Each reply would take far longer than the end waits: the threads are gone at
// once, not at their requests' deadlines, and none runs on into the application's teardown.
TEST(RequestsUnderWay, TheEndEndsTheThreadsThatWaitForTheirOwnRequests)
{
    ExamServiceFixture fixture;
    fixture.service().setAnswer(exam_service::kPathExamUpdate, Answer::delayed(15'000));
    ProductNameServer names;
    names.setReply(QByteArray(100, ' ') + "{}");
    names.setDripMs(500);
    const QByteArray previous = qgetenv("TESSIV_PRODUCT_NAME_BASE");
    qputenv("TESSIV_PRODUCT_NAME_BASE", names.baseUrl().toUtf8());

    std::atomic<int> done{0};
    const QString update = fixture.baseUrl() + QLatin1String(exam_service::kPathExamUpdate);
    std::thread poster([&done, update] {
        CustomAPI::postSync(update, {{QStringLiteral("a"), 1}});
        ++done;
    });
    QThread *lookUp = QThread::create([&done] {
        ProductName::lookUp(QStringLiteral("C02XK0AAJG5J"));
        ++done;
    });
    RequestsUnderWay::noteRequestThread(lookUp);
    lookUp->start();
    ASSERT_TRUE(fixture.waitForRequests(exam_service::kPathExamUpdate, 1));
    ASSERT_TRUE(waitUntil([&names] { return !names.queries().isEmpty(); }));

    EXPECT_TRUE(RequestsUnderWay::endRequestThreads(10'000)) << "a request thread still waits for its reply";
    poster.join();
    EXPECT_TRUE(lookUp->wait(10'000));
    EXPECT_EQ(done.load(), 2);
    delete lookUp;
    qputenv("TESSIV_PRODUCT_NAME_BASE", previous);
    if (previous.isNull())
        qunsetenv("TESSIV_PRODUCT_NAME_BASE");
}
