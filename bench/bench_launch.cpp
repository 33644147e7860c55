// From program start to the sign-in request sent, on the default simulated Mac against the local
// exam service: time until the window is on screen, until the sign-in leaves, how long the launch
// holds the main thread, and how many system-tool processes it starts.
// Goals: the window within 0.5 s, the sign-in within 1.5 s.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QWindow>
#include <benchmark/benchmark.h>

#include "app/app_delegate.h"
#include "app/launch_sequence.h"
#include "app/launch_sequence_alerts.h"
#include "app/notification_center.h"
#include "exam_service.h"
#include "local_exam_service.h"
#include "service/quenvo_log_sender.h"
#include "service/sign_in_view.h"

namespace {

exam_service::ExamService *g_service = nullptr;
QString g_countFile;

// Wrappers before the tool stand-ins on PATH, each noting one line per run.
void installCountingTools(const QString &wrapperDir, const QString &toolDir)
{
    for (const char *tool : {"system_profiler", "ioreg", "diskutil", "osascript"}) {
        QFile script(QDir(wrapperDir).filePath(QLatin1String(tool)));
        script.open(QIODevice::WriteOnly);
        script.write(QStringLiteral("#!/bin/sh\necho %1 >> '%2'\nexec '%3/%1' \"$@\"\n")
                         .arg(QLatin1String(tool), g_countFile, toolDir)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", (wrapperDir + QLatin1Char(':') + toolDir + QLatin1Char(':')).toUtf8() + qgetenv("PATH"));
}

int toolRuns()
{
    QFile file(g_countFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(file.readAll().count('\n'));
}

void BM_LaunchToSignIn(benchmark::State &state)
{
    LaunchAlerts::setResponderForTesting([](const AlertSpec &) { return LaunchAlerts::kFirstButton; });
    LoginView::setOverviewFactory([] { return new QWidget; });
    double windowMs = 0, signInMs = 0, blockedMs = 0, tools = 0;
    for (auto _ : state) {
        QFile::remove(g_countFile);
        NotificationCenter::defaultCenter().reset();
        LoginView::resetForTesting();
        LoginView::setOverviewFactory([] { return new QWidget; });
        QElapsedTimer clock;
        clock.start();

        auto delegate = std::make_unique<AppDelegate>();
        auto window = std::make_unique<QMainWindow>();
        auto *login = new LoginView;
        bool sent = false;
        QObject::connect(login, &LoginView::signInSent, [&sent] { sent = true; });
        window->setCentralWidget(login);
        window->show();
        while (!window->windowHandle() || !window->windowHandle()->isExposed())
            QCoreApplication::processEvents();
        windowMs += double(clock.nsecsElapsed()) / 1e6;

        QElapsedTimer blocked;
        blocked.start();
        LaunchSequence::applicationDidFinishLaunching(delegate.get(), {false, false});
        blockedMs += double(blocked.nsecsElapsed()) / 1e6;
        while (!sent)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        signInMs += double(clock.nsecsElapsed()) / 1e6;
        tools += toolRuns();

        g_service->waitForRequests(exam_service::kPathExamStart, 1, std::chrono::seconds(10));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        window.reset();
        delegate.reset();
        AppDelegate::setShared(nullptr);
        QuenvoLogSender::sharedInstance().removeAllLogs();
        g_service->clearRequests();
    }
    const double n = double(state.iterations());
    state.counters["window_ms"] = windowMs / n;
    state.counters["signin_sent_ms"] = signInMs / n;
    state.counters["main_blocked_ms"] = blockedMs / n;
    state.counters["tool_processes"] = tools / n;
}
BENCHMARK(BM_LaunchToSignIn)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TESSIV_PRODUCT_NAME_BASE", "https://127.0.0.1:9/");
    if (qEnvironmentVariableIsEmpty("TESSIV_ENTRANCE_CODE"))
        qputenv("TESSIV_ENTRANCE_CODE", "b4n8c2");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    g_countFile = dir.filePath(QStringLiteral("tool-runs"));
    // The tool stand-ins are built beside the benchmarks: <build>/tools/macos-tools.
    installCountingTools(dir.path(), QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/macos-tools")).canonicalPath());

    exam_service::ExamService service;
    startLocalExamService(service, dir);
    g_service = &service;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    service.stop();
    return 0;
}
