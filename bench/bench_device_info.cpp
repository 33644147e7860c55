// Collecting the full device information on the default simulated Mac: wall time, and how many
// tool processes one collection starts (each report should run once).
#include "probes/get_info.h"
#include "qt_bench_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

// Runs the event loop until both background readers have delivered (bounded).
void waitForReaders(getInfo &info)
{
    QEventLoop loop;
    const auto quitWhenDone = [&] {
        if (info.productNameLookUpDone() && info.displayListDone())
            loop.quit();
    };
    QObject::connect(&info, &getInfo::productNameLookUpFinished, &loop, quitWhenDone);
    QObject::connect(&info, &getInfo::displayListFinished, &loop, quitWhenDone);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!(info.productNameLookUpDone() && info.displayListDone()))
        loop.exec();
}

qsizetype linesIn(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().count('\n');
}

void BM_CollectDeviceInfo(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString toolLog = dir.filePath("tools.log");
    qputenv("TESSIV_TOOL_LOG", toolLog.toUtf8());
    const QString tools = QDir(QCoreApplication::applicationDirPath() + "/../tools/macos-tools").absolutePath();
    qputenv("PATH", tools.toUtf8() + ':' + qgetenv("PATH"));
    // The product-name service answers "connection refused" at once: a loopback port just freed.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    qputenv("TESSIV_PRODUCT_NAME_BASE", QStringLiteral("http://127.0.0.1:%1/").arg(port).toUtf8());

    qsizetype collections = 0;
    for (auto _ : state) {
        getInfo info;
        waitForReaders(info);
        benchmark::DoNotOptimize(info.graphicCardModelName());
        ++collections;
    }
    const qsizetype processes = linesIn(toolLog);
    state.counters["processes"] = benchmark::Counter(double(processes) / double(collections ? collections : 1));
    if (processes != 2 * collections)
        state.SkipWithError("each collection should run the hardware and the display report once");
}
BENCHMARK(BM_CollectDeviceInfo)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}
