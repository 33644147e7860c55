// Requests still under way at the program's end are dropped with their clients, whoever started
// them: the request layer's own clients, which have no parent, and those of a context.
#include <QCoreApplication>
#include <QJsonObject>
#include <QUrl>
#include <gtest/gtest.h>

#include "service/custom_api.h"
#include "service/quenvo_server_util.h"
#include "service/requests_under_way.h"
#include "support/exam_service_fixture.h"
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
