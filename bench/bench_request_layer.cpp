// Cost of one numbered request through the request layer against the local exam service on
// loopback (fresh client, TLS handshake, form encoding, acceptance, main-thread dispatch), next to
// a bare POST on a fresh client of its own (the same new TLS connection, nothing else) and on one
// reused client (no handshake). The first difference is what the layer adds to each request; the
// last benchmark times that addition without the network: the form body, the two log lines (their
// text, redaction and the log queue) and the judging of the reply. The network benchmarks run for
// a wall time, as their thread mostly waits.
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "exam_service.h"
#include "service/custom_api.h"
#include "service/form_encoding.h"
#include "service/quenvo_log_sender.h"
#include "service/service_config.h"

namespace {

exam_service::ExamService *g_service = nullptr;

const QVariantMap kParameters{
    {"EXAM_TOKEN", "token"},
    {"RESULT", QVariantMap{{"1001", 1}, {"1002", 0}}},
    {"EXAM_EXTRAS", QVariantList{QVariantMap{{"EXTRA_ID", 84}, {"RESULT", "93"}}}},
};

void BM_NumberedRequest(benchmark::State &state)
{
    QObject target;
    for (auto _ : state) {
        bool done = false;
        CustomAPI::postToServerWithType(14, kParameters, &target,
                                        [&done](const QVariant &, const QVariant &) {
                                            done = true;
                                        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QuenvoLogSender::sharedInstance().removeAllLogs();
    }
}
BENCHMARK(BM_NumberedRequest)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// One form POST on `manager`, waited for; nothing of the request layer.
void barePost(QNetworkAccessManager &manager, const QByteArray &body)
{
    QNetworkRequest request(QUrl(ServiceConfig::apiBase() + "api/app/exam/update"));
    request.setSslConfiguration(ServiceConfig::sslConfiguration());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply *reply = manager.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    benchmark::DoNotOptimize(reply->readAll());
    delete reply;
}

void BM_BarePostOnReusedClient(benchmark::State &state)
{
    QNetworkAccessManager manager;
    for (auto _ : state)
        barePost(manager, QByteArray("EXAM_TOKEN=token"));
}
BENCHMARK(BM_BarePostOnReusedClient)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_BarePostOnFreshClient(benchmark::State &state)
{
    for (auto _ : state) {
        QNetworkAccessManager manager;
        barePost(manager, FormEncoding::encode(kParameters));
    }
}
BENCHMARK(BM_BarePostOnFreshClient)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The layer's own work for one request and its reply, as the numbered request does it.
void BM_LayerWorkWithoutNetwork(benchmark::State &state)
{
    const QByteArray replyBody = R"({"RESULT":0,"MESSAGE":"ok"})";
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormEncoding::encode(kParameters));
        const quint64 number = CustomAPI::getAPIIndex();
        QuenvoLogSender::sharedInstance().addLog(
            QStringLiteral("Calling API (%1): %2\nparam: %3")
                .arg(number)
                .arg(ServiceConfig::apiBase() + "api/app/exam/update", FormEncoding::describe(kParameters)),
            1u);
        const ApiOutcome outcome = CustomAPI::replyFromBody(replyBody);
        QuenvoLogSender::sharedInstance().addLog(
            QStringLiteral("API succeeded (%1): %2").arg(number).arg(FormEncoding::describe(outcome.reply)), 1u);
        QuenvoLogSender::sharedInstance().removeAllLogs();
    }
}
BENCHMARK(BM_LayerWorkWithoutNetwork)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    exam_service::ExamService service;
    service.start();
    g_service = &service;
    QTemporaryDir dir;
    const QString ca = dir.filePath("ca.pem");
    service.writeCaFile(ca.toStdString());
    qputenv("TESSIV_API_BASE", QByteArray::fromStdString(service.baseUrl()));
    qputenv("TESSIV_CA_FILE", ca.toUtf8());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    service.stop();
    return 0;
}
