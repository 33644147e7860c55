// Resident memory of the program's own process through whole auto runs on the default simulated
// Mac against the local exam service, headless: at the overview page, after every tenth exam, at
// the result page with its report, and at the result pages of four more auto runs in the same
// process. The local exam service runs as a process of its own (as scripts/run starts it), so its
// record of every request it received is not counted, nor are the web engine's helper processes.
// Beside each figure, the heap in use (malloc), which tells the program's own objects from mapped
// libraries and the web engine's own allocator.
// Goals: under 150 MB until the result page; no growth from one run to the next.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include "app/app_delegate.h"
#include "app/launch_sequence.h"
#include "app/launch_sequence_alerts.h"
#include "app/notification_center.h"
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

namespace {

// The process's resident set, in MB.
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

double heapInUseMb()
{
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

void note(benchmark::State &state, const std::string &name)
{
    state.counters[name + "_MB"] = residentMb();
    state.counters[name + "_heap_MB"] = heapInUseMb();
}

bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void settle(int ms)
{
    runUntil([] { return false; }, ms);
}

template <typename T>
T *shown(QMainWindow &window)
{
    return qobject_cast<T *>(window.centralWidget());
}

// One auto run from the first exam to the result page's report, passing every exam as the operator
// would; notes the resident memory after every tenth exam under "<prefix>exam<N>_MB".
bool autoRun(benchmark::State &state, SplitViewController &split, const std::string &prefix)
{
    TabViewController *host = split.pageHost();
    split.topBar()->autoRunButton()->click();
    if (!runUntil([host] { return qobject_cast<TestViewController *>(host->currentPage()) != nullptr; }, 10000)) {
        state.SkipWithError("AutoRun did not show the first exam");
        return false;
    }
    int exams = 0;
    while (auto *screen = qobject_cast<TestViewController *>(host->currentPage())) {
        screen->passButton()->click();
        if (!runUntil([host, screen] { return host->currentPage() != screen; }, 30000)) {
            state.SkipWithError(("the auto run stopped at " + screen->pageIdentifier().toStdString()).c_str());
            return false;
        }
        if (++exams % 10 == 0) {
            settle(200);
            note(state, prefix + "exam" + std::to_string(exams));
        }
        if (exams > 60)
            break;
    }
    auto *result = qobject_cast<ResultViewController *>(host->currentPage());
    if (!result || !runUntil([result] { return result->isReportShown(); }, 60000)) {
        state.SkipWithError("the report did not show");
        return false;
    }
    settle(1000);
    state.counters[prefix + "exams"] = exams;
    return true;
}

void BM_ExamRunMemory(benchmark::State &state)
{
    LaunchAlerts::setResponderForTesting([](const AlertSpec &) { return LaunchAlerts::kFirstButton; });
    LaunchAlerts::setTerminatorForTesting([](int) {});
    ShellAlerts::setAnswerer([](const ShellAlerts::Alert &) {});
    for (auto _ : state) {
        auto delegate = std::make_unique<AppDelegate>();
        QMainWindow window;
        window.setCentralWidget(new LoginView);
        window.resize(1280, 800);
        window.show();
        LaunchSequence::applicationDidFinishLaunching(delegate.get(), {false, false});
        if (!runUntil([&window] { return shown<OverviewPageViewController>(window) != nullptr; }, 30000)) {
            state.SkipWithError("the sign-in did not lead to the overview page");
            return;
        }
        settle(1000);
        note(state, "overview");

        shown<OverviewPageViewController>(window)->StartButtonPressed();
        if (!runUntil([&window] { return shown<SplitViewController>(window) != nullptr; }, 10000)) {
            state.SkipWithError("Start did not open the exam list");
            return;
        }
        settle(500);
        SplitViewController *split = shown<SplitViewController>(window);
        note(state, "exam_list");

        if (!autoRun(state, *split, ""))
            return;
        note(state, "result_page");
        for (int number = 2; number <= 5; ++number) {
            const std::string run = "run" + std::to_string(number) + "_";
            if (!autoRun(state, *split, run))
                return;
            note(state, run + "result_page");
        }
        state.counters["growth_per_run_MB"] =
            (state.counters["run5_result_page_MB"] - state.counters["run2_result_page_MB"]) / 3.0;
        state.counters["heap_growth_per_run_MB"] =
            (state.counters["run5_result_page_heap_MB"] - state.counters["run2_result_page_heap_MB"]) / 3.0;
        state.counters["heap_free_held_MB"] = double(mallinfo2().fordblks) / (1024.0 * 1024.0);

        window.close();
        AppDelegate::setShared(nullptr);
    }
}
BENCHMARK(BM_ExamRunMemory)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("TESSIV_PRODUCT_NAME_BASE", "https://127.0.0.1:9/");
    if (qEnvironmentVariableIsEmpty("TESSIV_ENTRANCE_CODE"))
        qputenv("TESSIV_ENTRANCE_CODE", "b4n8c2");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // The tool stand-ins are built beside the benchmarks: <build>/tools/macos-tools.
    const QString tools =
        QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/macos-tools")).canonicalPath();
    qputenv("PATH", (tools + QLatin1Char(':')).toUtf8() + qgetenv("PATH"));

    // The local exam service as its own process; it prints "port <n>" once it listens.
    QProcess service;
    const QString ca = dir.filePath(QStringLiteral("ca.pem"));
    service.start(QCoreApplication::applicationDirPath()
                      + QStringLiteral("/../tools/exam-service/tessiv-exam-service"),
                  {QStringLiteral("--ca-out"), ca});
    QByteArray announced;
    if (!runUntil([&] {
            announced += service.readAllStandardOutput();
            return announced.contains('\n') || service.state() == QProcess::NotRunning;
        }, 10000)
        || !announced.startsWith("port ")) {
        fprintf(stderr, "the local exam service did not start\n");
        return 1;
    }
    const QByteArray base = "https://127.0.0.1:" + announced.mid(5).trimmed() + '/';
    for (const char *name : {"TESSIV_API_BASE", "TESSIV_LOGGER_BASE", "TESSIV_PORTAL_BASE"})
        qputenv(name, base);
    qputenv("TESSIV_CA_FILE", ca.toUtf8());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    service.terminate();
    service.waitForFinished(5000);
    return 0;
}
