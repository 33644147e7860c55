// Cost of one numbered request through the request layer against the local exam service on
// loopback (fresh client, TLS handshake, form encoding, acceptance, main-thread dispatch), next to
// a bare POST on one reused client: the difference is the layer's overhead per request.
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "exam_service.h"
#include "service/custom_api.h"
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
BENCHMARK(BM_NumberedRequest)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BarePostOnReusedClient(benchmark::State &state)
{
    QNetworkAccessManager manager;
    const QUrl url(ServiceConfig::apiBase() + "api/app/exam/update");
    for (auto _ : state) {
        QNetworkRequest request(url);
        request.setSslConfiguration(ServiceConfig::sslConfiguration());
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *reply = manager.post(request, QByteArray("EXAM_TOKEN=token"));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        benchmark::DoNotOptimize(reply->readAll());
        delete reply;
    }
}
BENCHMARK(BM_BarePostOnReusedClient)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
