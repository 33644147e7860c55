// Resident memory of the program's own process through three whole auto runs in one process, run
// as an operator runs the program: the program's own start (main window, launch, sign-in) on the
// xcb platform of an X server of the benchmark's own (Xvfb, 1920x1080, as scripts/run gives it),
// on the default simulated Mac against the local exam service. Every exam is answered as the
// operator would (the screen's prompt, then Pass, the input the screen waits for, or the pixel
// window's secondary clicks) up to the result page with its report; the resident set is sampled
// at every exam. The local exam service runs as a process of its own (as scripts/run starts it),
// so its record of every request it received is not counted, nor are the web engine's helper
// processes. Beside each figure, the heap in use (malloc), which tells the program's own objects
// from mapped libraries and the web engine's own allocator.
// Goals: at most 150 MB before the result page (the peak the kernel saw, "before_result_peak");
// a second and a third run add at most 1 MB each at the result page ("run2_added", "run3_added").
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <memory>

#include "app/exam_item.h"
#include "app/heap_release.h"
#include "app/launch_sequence.h"
#include "app/launch_sequence_alerts.h"
#include "app/main_window_controller.h"
#include "app/shared_gl_context.h"
#include "exams/media/display_view_controller.h"
#include "exams/media/screen_test_window_controller.h"
#include "exams/power/battery_view_controller.h"
#include "platform/sim_control.h"
#include "shell/overview_page_view_controller.h"
#include "shell/result_view_controller.h"
#include "shell/shell_alerts.h"
#include "shell/split_view_controller.h"
#include "shell/tab_view_controller.h"
#include "shell/test_view_controller.h"
#include "shell/top_view_controller.h"
#include "support/xvfb_server.h"

namespace {

// A field of /proc/self/status ("VmRSS", "VmHWM"), in MB.
double statusMb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

double residentMb()
{
    return statusMb("VmRSS");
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

// Turns an event loop of its own, as the program's does, until `done` (checked every 10 ms) or
// the time limit. `action`, when given, runs on the loop's first turn, as what the operator does
// runs in the program's event loop: work that a call from outside any event loop leaves for later
// (a closed dialog's deletion) would wait for ever and count as memory the program keeps.
bool runUntil(const std::function<bool()> &done, int timeoutMs, const std::function<void()> &action = {})
{
    if (!action && done())
        return true;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    if (action)
        QTimer::singleShot(0, &loop, action);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(10);
    loop.exec();
    return done();
}

// What the operator does, run in an event loop.
void act(const std::function<void()> &action)
{
    bool ran = false;
    runUntil([&ran] { return ran; }, 60000, [&] {
        action();
        ran = true;
    });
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

// The operator's answer to a screen's prompt: its first button (OK).
bool answerSheet(TestViewController &screen)
{
    QMessageBox *sheet = screen.attachedSheet();
    if (!sheet)
        return false;
    for (QAbstractButton *button : sheet->buttons())
        if (button->property("sheetResponse").toInt() == 1000) {
            act([button] { button->click(); });
            return true;
        }
    return false;
}

// Passes the current exam as the operator would.
void passExam(TestViewController &screen)
{
    const QString key = screen.pageIdentifier();
    // These judge by themselves: the battery information a second after it starts, the Wi-Fi
    // screen as soon as it has read the simulated Mac's network.
    if (qobject_cast<BatteryViewController *>(&screen) || key == ExamItem::wifi()->key())
        return;
    // A screen that first tells how it is worked starts once its prompt is answered.
    if (!screen.isTesting())
        answerSheet(screen);
    if (auto *display = qobject_cast<DisplayViewController *>(&screen)) {
        // The pixel window: a secondary click ends the white stage, a second one the black stage.
        if (ScreenTestWindowController *window = display->screenTestWindowController()) {
            act([window] { window->rightMouseDown(); });
            settle(100);
            act([window] { window->rightMouseDown(); });
        }
    } else if (key == ExamItem::fiveFingerTouch()->key()) {
        act([] { platform::sim::trackpadTap(5); });
    } else if (screen.passButton()->isVisibleTo(&screen)) {
        act([&screen] { screen.passButton()->click(); });
    } else {
        // A screen with no Pass judges the input it waits for (keys, clicks, the device's own
        // answer): it passes as that input would make it.
        act([&screen] { screen.testPassed(); });
    }
}

struct RunFigures
{
    int exams = 0;
    double peakExamMb = 0;         // the highest resident set sampled at an exam
    std::string peakExam;          // the exam it was sampled at
    double beforeResultPeakMb = 0; // the kernel's peak resident set as the result page appears
};

// One auto run from the first exam to the result page's report, sampling the resident set at
// every exam once it is shown; the kernel's peak covers what happens between the samples.
bool autoRun(benchmark::State &state, SplitViewController &split, RunFigures &figures)
{
    TabViewController *host = split.pageHost();
    act([&split] { split.topBar()->autoRunButton()->click(); });
    if (!runUntil([host] { return qobject_cast<TestViewController *>(host->currentPage()) != nullptr; }, 10000)) {
        state.SkipWithError("AutoRun did not show the first exam");
        return false;
    }
    while (auto *screen = qobject_cast<TestViewController *>(host->currentPage())) {
        const std::string key = screen->pageIdentifier().toStdString();
        if (++figures.exams > 80) {
            state.SkipWithError("the auto run does not end");
            return false;
        }
        settle(150);
        const double mb = residentMb();
        if (mb > figures.peakExamMb) {
            figures.peakExamMb = mb;
            figures.peakExam = key;
        }
        if (host->currentPage() != screen)
            continue; // it judged itself
        passExam(*screen);
        if (!runUntil([host, screen] { return host->currentPage() != screen; }, 30000)) {
            state.SkipWithError(("the auto run stopped at " + key).c_str());
            return false;
        }
    }
    figures.beforeResultPeakMb = statusMb("VmHWM");
    auto *result = qobject_cast<ResultViewController *>(host->currentPage());
    if (!result || !runUntil([result] { return result->isReportShown(); }, 60000)) {
        state.SkipWithError("the report did not show");
        return false;
    }
    settle(1000);
    return true;
}

void BM_ExamRunMemory(benchmark::State &state)
{
    LaunchAlerts::setResponderForTesting([](const AlertSpec &) { return LaunchAlerts::kFirstButton; });
    LaunchAlerts::setTerminatorForTesting([](int) {});
    ShellAlerts::setAnswerer([](const ShellAlerts::Alert &) {});
    for (auto _ : state) {
        // The program's own start, as main() makes it.
        std::unique_ptr<QMainWindow> window;
        act([&window] { window.reset(LaunchSequence::startApplication()); });
        WindowController windowController(window.get());
        if (!runUntil([&window] { return shown<OverviewPageViewController>(*window) != nullptr; }, 60000)) {
            state.SkipWithError("the sign-in did not lead to the overview page");
            return;
        }
        settle(1000);
        note(state, "overview");

        act([&window] { shown<OverviewPageViewController>(*window)->StartButtonPressed(); });
        if (!runUntil([&window] { return shown<SplitViewController>(*window) != nullptr; }, 10000)) {
            state.SkipWithError("Start did not open the exam list");
            return;
        }
        settle(500);
        SplitViewController *split = shown<SplitViewController>(*window);
        note(state, "exam_list");

        RunFigures first;
        if (!autoRun(state, *split, first))
            return;
        note(state, "result_page");
        state.counters["exams"] = first.exams;
        state.counters["peak_at_an_exam_MB"] = first.peakExamMb;
        state.counters["before_result_peak_MB"] = first.beforeResultPeakMb;
        state.SetLabel("highest at " + first.peakExam);
        for (int number = 2; number <= 3; ++number) {
            RunFigures again;
            if (!autoRun(state, *split, again))
                return;
            note(state, "run" + std::to_string(number) + "_result_page");
        }
        state.counters["run2_added_MB"] = state.counters["run2_result_page_MB"] - state.counters["result_page_MB"];
        state.counters["run3_added_MB"] =
            state.counters["run3_result_page_MB"] - state.counters["run2_result_page_MB"];
        state.counters["run2_heap_added_MB"] =
            state.counters["run2_result_page_heap_MB"] - state.counters["result_page_heap_MB"];
        state.counters["run3_heap_added_MB"] =
            state.counters["run3_result_page_heap_MB"] - state.counters["run2_result_page_heap_MB"];
        state.counters["heap_free_held_MB"] = double(mallinfo2().fordblks) / (1024.0 * 1024.0);
        window->close();
    }
}
BENCHMARK(BM_ExamRunMemory)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // As main() starts the program.
    HeapRelease::limitArenas();
    // An X server of the benchmark's own, the size scripts/run gives the program.
    QProcess xvfb;
    QString why;
    const int display = startXvfb(xvfb, QStringLiteral("1920x1080"), &why);
    if (display < 0) {
        fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    qputenv("DISPLAY", QByteArray(":") + QByteArray::number(display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("XAUTHORITY");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("TESSIV_PRODUCT_NAME_BASE", "https://127.0.0.1:9/");
    if (qEnvironmentVariableIsEmpty("TESSIV_ENTRANCE_CODE"))
        qputenv("TESSIV_ENTRANCE_CODE", "b4n8c2");
    SharedGlContext::defer();
    int status = 0;
    {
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
            status = 1;
        } else {
            const QByteArray base = "https://127.0.0.1:" + announced.mid(5).trimmed() + '/';
            for (const char *name : {"TESSIV_API_BASE", "TESSIV_LOGGER_BASE", "TESSIV_PORTAL_BASE"})
                qputenv(name, base);
            qputenv("TESSIV_CA_FILE", ca.toUtf8());

            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
        service.terminate();
        service.waitForFinished(5000);
    }
    stopXvfb(xvfb);
    return status;
}
