// The program's own launch, measured from outside: the real program (build/src/tessiv) started as a
// process on an X server of the benchmark's own (Xvfb, no window manager), against the local exam
// service in this process, on the default simulated Mac and the Apple-silicon ones. From the moment
// the process is started it times the main window ("Tessiv") being mapped, the sign-in request
// arriving at the service (the service notes when each request arrived) and the overview page
// loading (its "Overview did load" log line, with the time the program stamped on it, reaching the
// service in a log upload). From the map until that upload arrived it pings the window every few
// milliseconds (the window manager's _NET_WM_PING, which the program answers on its main thread)
// and keeps the longest wait for an answer: the longest time the launch held the main thread, when
// the window neither painted nor answered. Beside each launch a bare Qt window (this executable with
// --bare-window) is started and pinged the same way for as long, on the same busy machine: what
// the toolkit and the X server cost alone. It also counts the system-tool processes the launch
// starts. The simulated SMC answers at a real controller's pace, so the key scan costs what it
// would on a Mac.
// A second set times the sign-in with every tool answering 0, 0.5, 1 and 1.5 s late, on the default
// Mac and on an Apple-silicon one.
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <xcb/xcb.h>

#include "exam_service.h"
#include "local_exam_service.h"

namespace {

using Clock = std::chrono::steady_clock;

exam_service::ExamService *g_service = nullptr;
QTemporaryDir *g_dir = nullptr;
QString g_display;
QString g_countFile;
QString g_toolPath; // the counting wrappers, then the tool stand-ins

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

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
    g_toolPath = wrapperDir + QLatin1Char(':') + toolDir;
}

int toolRuns()
{
    QFile file(g_countFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(file.readAll().count('\n'));
}

// An X server of our own: Xvfb picks a free display number and writes it to standard output.
class XServer
{
public:
    bool start()
    {
        // Its messages would fill a pipe that nobody reads, and then the server would stop.
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"),
                         // No reset when the last client leaves: the next launch would find no
                         // server for a moment.
                         QStringLiteral("-noreset")});
        if (!m_process.waitForStarted(10000))
            return false;
        QByteArray number;
        const QDeadlineTimer ready(30000);
        while (!number.contains('\n') && m_process.state() == QProcess::Running && !ready.hasExpired()) {
            m_process.waitForReadyRead(100);
            number += m_process.readAllStandardOutput();
        }
        bool ok = false;
        const int display = number.trimmed().toInt(&ok);
        if (!ok)
            return false;
        g_display = QStringLiteral(":%1").arg(display);
        return true;
    }
    ~XServer()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

// What one launch showed.
struct LaunchTimes
{
    QString error; // empty when the launch reached the sign-in
    double windowMs = 0;
    double signInMs = 0;
    double overviewMs = 0; // when the program logged the overview page's load
    double watchedMs = 0;  // from the start to the last answered ping
    double firstAnswerMs = 0; // from the start to the first answered ping
    double longestStallMs = 0;
    int pings = 0;
};

// Watches the X server for the program's window and pings it.
class WindowWatcher
{
public:
    WindowWatcher()
    {
        m_connection = xcb_connect(g_display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(m_connection) != 0)
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // Maps of top-level windows; the answers to pings go to the root window too.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_protocols = atom("WM_PROTOCOLS");
        m_ping = atom("_NET_WM_PING");
        xcb_flush(m_connection);
    }
    ~WindowWatcher() { xcb_disconnect(m_connection); }
    bool ok() const { return error() == 0; }
    int error() const { return xcb_connection_has_error(m_connection); }
    int fd() const { return xcb_get_file_descriptor(m_connection); }

    // Handles what arrived: the main window's map, answers to pings.
    void drain(LaunchTimes &times, Clock::time_point started)
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            const Clock::time_point now = Clock::now();
            switch (event->response_type & 0x7f) {
            case XCB_MAP_NOTIFY: {
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (!m_window && map->event == m_root && !map->override_redirect && isMainWindow(map->window)) {
                    m_window = map->window;
                    times.windowMs = msBetween(started, now);
                }
                break;
            }
            case XCB_CLIENT_MESSAGE: {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                if (m_pingOut && message->type == m_protocols && message->data.data32[0] == m_ping
                    && message->data.data32[2] == m_window && message->data.data32[3] == m_pingNumber) {
                    times.longestStallMs = std::max(times.longestStallMs, msBetween(m_pingSent, now));
                    if (m_pingNumber == 1)
                        times.firstAnswerMs = msBetween(m_processStarted, now);
                    m_pingOut = false;
                    ++times.pings;
                }
                break;
            }
            default:
                break;
            }
            free(event);
        }
    }
    bool windowMapped() const { return m_window != 0; }
    // The first ping's wait counts from the process's start: until it is answered the program had
    // not yet shown a window that paints and answers.
    void waitFromProcessStart(Clock::time_point started) { m_processStarted = started; }
    bool pingOut() const { return m_pingOut; }
    // Sends the next ping (when `sendNew`) once the last one is answered and a few milliseconds
    // have passed.
    void pingWhenDue(LaunchTimes &times, bool sendNew)
    {
        const Clock::time_point now = Clock::now();
        if (!m_window)
            return;
        if (m_pingOut) {
            times.longestStallMs = std::max(times.longestStallMs, msBetween(m_pingSent, now));
            return;
        }
        if (!sendNew || now - m_pingSent < std::chrono::milliseconds(5))
            return;
        xcb_client_message_event_t message;
        std::memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = m_window;
        message.type = m_protocols;
        message.data.data32[0] = m_ping;
        message.data.data32[1] = XCB_CURRENT_TIME;
        message.data.data32[2] = m_window;
        message.data.data32[3] = ++m_pingNumber;
        xcb_send_event(m_connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
        xcb_flush(m_connection);
        m_pingSent = m_pingNumber == 1 && m_processStarted != Clock::time_point{} ? m_processStarted : now;
        m_pingOut = true;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    }
    bool isMainWindow(xcb_window_t window)
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr);
        bool main = false;
        if (reply) {
            const QByteArray name(static_cast<const char *>(xcb_get_property_value(reply)),
                                  xcb_get_property_value_length(reply));
            main = name == "Tessiv";
            free(reply);
        }
        return main;
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_ping = XCB_ATOM_NONE;
    uint32_t m_pingNumber = 0;
    bool m_pingOut = false;
    Clock::time_point m_pingSent{};
    Clock::time_point m_processStarted{};
};

// Ends a process this benchmark started, politely first.
void endProcess(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// An environment whose Qt programs open their windows on our X server.
QProcessEnvironment onOurXServer(QProcessEnvironment env)
{
    env.insert(QStringLiteral("DISPLAY"), g_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("XAUTHORITY"));
    return env;
}

// Looks through the log uploads that reached the service for the overview page's load line and
// notes, from the time the program stamped on it (local time, to the millisecond), when it came.
class OverviewWatch
{
public:
    explicit OverviewWatch(QDateTime startedAt) : m_startedAt(std::move(startedAt)) {}

    bool loaded(LaunchTimes &times)
    {
        // The uploads carry the whole log; looked through every few milliseconds, each once.
        const Clock::time_point now = Clock::now();
        if (m_loaded || now - m_lastLook < std::chrono::milliseconds(10))
            return m_loaded;
        m_lastLook = now;
        const auto uploads = g_service->requestsTo(exam_service::kPathUploadLog);
        for (; m_seen < uploads.size() && !m_loaded; ++m_seen) {
            const nlohmann::json &records = uploads[m_seen].body["DATA"];
            if (!records.is_array())
                continue;
            for (const nlohmann::json &record : records) {
                if (record.value("MESSAGE", std::string()) != "Overview did load")
                    continue;
                const QDateTime at = QDateTime::fromString(
                    QString::fromStdString(record.value("TIME", std::string())), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
                times.overviewMs = double(m_startedAt.msecsTo(at));
                m_loaded = true;
                break;
            }
        }
        return m_loaded;
    }

private:
    QDateTime m_startedAt;
    size_t m_seen = 0;
    bool m_loaded = false;
    Clock::time_point m_lastLook{};
};

LaunchTimes launchOnce(const QString &profile)
{
    LaunchTimes times;
    g_service->clearRequests();
    QFile::remove(g_countFile);
    WindowWatcher watcher;
    if (!watcher.ok()) {
        times.error = QStringLiteral("no connection to the X server (%1)").arg(watcher.error());
        return times;
    }
    QProcessEnvironment env = onOurXServer(QProcessEnvironment::systemEnvironment());
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("TESSIV_MACHINE"), profile);
    env.insert(QStringLiteral("TESSIV_CONTROL_PANEL"), QStringLiteral("0"));
    // The simulated controller at a real one's pace, about 0.36 ms an exchange.
    env.insert(QStringLiteral("TESSIV_SIM_SMC_EXCHANGE_US"), QStringLiteral("360"));
    env.insert(QStringLiteral("PATH"), g_toolPath + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    const QString base = QString::fromStdString(g_service->baseUrl());
    env.insert(QStringLiteral("TESSIV_PRODUCT_NAME_BASE"), base);
    env.insert(QStringLiteral("TESSIV_WARRANTY_BASE"), base + QStringLiteral("warranty/"));
    env.insert(QStringLiteral("TESSIV_HELP_URL"), base + QStringLiteral("help/"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), g_dir->path());

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/tessiv");
    const Clock::time_point started = Clock::now();
    watcher.waitFromProcessStart(started);
    OverviewWatch overview(QDateTime::currentDateTime());
    program.start(path, {});
    if (!program.waitForStarted(10000)) {
        times.error = QStringLiteral("the program did not start: ") + program.errorString();
        return times;
    }
    const Clock::time_point deadline = started + std::chrono::seconds(60);
    bool signedIn = false;
    while (Clock::now() < deadline && program.state() == QProcess::Running) {
        watcher.drain(times, started);
        if (!signedIn) {
            const auto signIns = g_service->requestsTo(exam_service::kPathExamStart);
            if (!signIns.empty()) {
                signedIn = true;
                times.signInMs = msBetween(started, signIns.front().received);
            }
        }
        const bool overviewLoaded = overview.loaded(times);
        // Done once the overview's load arrived and the last ping is answered.
        if (overviewLoaded && watcher.windowMapped() && !watcher.pingOut())
            break;
        // After that no new ping goes out; the one out still counts while it waits.
        watcher.pingWhenDue(times, !overviewLoaded);
        pollfd wait{watcher.fd(), POLLIN, 0};
        poll(&wait, 1, 1);
    }
    times.watchedMs = msBetween(started, Clock::now());
    if (!watcher.windowMapped())
        times.error = QStringLiteral("the main window was never mapped");
    else if (!signedIn)
        times.error = QStringLiteral("no sign-in request reached the service");
    else if (!overview.loaded(times))
        times.error = QStringLiteral("the overview page never loaded");
    else if (watcher.pingOut())
        times.error = QStringLiteral("the last ping was never answered");
    endProcess(program);
    return times;
}

// The bare window: this executable started with --bare-window, on our X server, mapped and then
// pinged as the program is, from its map for `watchMs`.
constexpr const char *kBareWindowArgument = "--bare-window";

LaunchTimes watchBareWindow(double watchMs)
{
    LaunchTimes times;
    WindowWatcher watcher;
    if (!watcher.ok()) {
        times.error = QStringLiteral("no connection to the X server (%1)").arg(watcher.error());
        return times;
    }
    QProcess window;
    window.setProcessEnvironment(onOurXServer(QProcessEnvironment::systemEnvironment()));
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window.setStandardOutputFile(QProcess::nullDevice());
    const Clock::time_point started = Clock::now();
    watcher.waitFromProcessStart(started);
    window.start(QCoreApplication::applicationFilePath(), {QLatin1String(kBareWindowArgument)});
    if (!window.waitForStarted(10000)) {
        times.error = QStringLiteral("the bare window did not start: ") + window.errorString();
        return times;
    }
    const Clock::time_point deadline = started + std::chrono::seconds(60);
    Clock::time_point mapped{};
    while (Clock::now() < deadline && window.state() == QProcess::Running) {
        watcher.drain(times, started);
        if (watcher.windowMapped() && mapped == Clock::time_point{})
            mapped = Clock::now();
        const bool watched = watcher.windowMapped() && msBetween(mapped, Clock::now()) >= watchMs;
        if (watched && !watcher.pingOut())
            break;
        watcher.pingWhenDue(times, !watched);
        pollfd wait{watcher.fd(), POLLIN, 0};
        poll(&wait, 1, 1);
    }
    times.watchedMs = msBetween(started, Clock::now());
    if (!watcher.windowMapped())
        times.error = QStringLiteral("the bare window was never mapped");
    else if (watcher.pingOut())
        times.error = QStringLiteral("the bare window's last ping was never answered");
    endProcess(window);
    return times;
}

// What the bare window is: a main window titled as the program's, filling the screen's usable
// area as the program's does, with nothing in it.
int runBareWindow(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tessiv"));
    window.setGeometry(QApplication::primaryScreen()->availableGeometry());
    window.show();
    return QApplication::exec();
}

// The figures of the launch to the overview beside the bare window's, added up over the
// iterations; `add` once per launch, `report` at the end.
struct OverviewFigures
{
    double overviewMs = 0;
    double bareLongestStallMs = 0;
    double bareWindowMs = 0;
    double firstAnswerMs = 0;
    double bareFirstAnswerMs = 0;

    // Watches the bare window for as long as the launch was watched after its window's map; an
    // error when the bare window failed.
    QString add(const LaunchTimes &launch)
    {
        const LaunchTimes bare = watchBareWindow(launch.watchedMs - launch.windowMs);
        if (!bare.error.isEmpty())
            return bare.error;
        overviewMs += launch.overviewMs;
        bareLongestStallMs = std::max(bareLongestStallMs, bare.longestStallMs);
        bareWindowMs += bare.windowMs;
        firstAnswerMs += launch.firstAnswerMs;
        bareFirstAnswerMs += bare.firstAnswerMs;
        return {};
    }
    void report(benchmark::State &state) const
    {
        const double n = double(state.iterations());
        state.counters["overview_ms"] = overviewMs / n;
        state.counters["bare_longest_stall_ms"] = bareLongestStallMs;
        state.counters["bare_window_ms"] = bareWindowMs / n;
        state.counters["first_answer_ms"] = firstAnswerMs / n;
        state.counters["bare_first_answer_ms"] = bareFirstAnswerMs / n;
    }
};

void BM_LaunchToSignIn(benchmark::State &state, const char *profile)
{
    LaunchTimes total;
    OverviewFigures overview;
    int tools = 0;
    for (auto _ : state) {
        const LaunchTimes times = launchOnce(QString::fromLatin1(profile));
        const QString error = times.error.isEmpty() ? overview.add(times) : times.error;
        if (!error.isEmpty()) {
            static std::string message; // the report reads it after the benchmark returns
            message = error.toStdString();
            state.SkipWithError(message.c_str());
            return;
        }
        state.SetIterationTime(times.signInMs / 1000.0);
        total.windowMs += times.windowMs;
        total.signInMs += times.signInMs;
        total.longestStallMs = std::max(total.longestStallMs, times.longestStallMs);
        total.pings += times.pings;
        tools += toolRuns();
    }
    const double n = double(state.iterations());
    state.counters["window_ms"] = total.windowMs / n;
    state.counters["signin_received_ms"] = total.signInMs / n;
    state.counters["longest_stall_ms"] = total.longestStallMs;
    state.counters["pings"] = total.pings / n;
    state.counters["tool_processes"] = tools / n;
    overview.report(state);
}

// Sign-in with every system tool taking the same time to answer (the stand-ins'
// TESSIV_TOOL_DELAY_MS; a real system_profiler takes 0.2-1 s): the launch runs its tools side by
// side, and the SMC key scan beside them, so a step of delay costs at most one step, not one per
// tool, and less where the scan takes as long as the tools: on the Apple-silicon notebook
// (1.7-1.9 s of scan) nothing up to 1.5 s.
void BM_SignInPerToolDelay(benchmark::State &state, const char *profile)
{
    const QByteArray delay = QByteArray::number(state.range(0));
    if (state.range(0) > 0)
        qputenv("TESSIV_TOOL_DELAY_MS", delay);
    double signInMs = 0;
    int tools = 0;
    for (auto _ : state) {
        const LaunchTimes times = launchOnce(QString::fromLatin1(profile));
        if (!times.error.isEmpty()) {
            static std::string error; // the report reads it after the benchmark returns
            error = times.error.toStdString();
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(times.signInMs / 1000.0);
        signInMs += times.signInMs;
        tools += toolRuns();
    }
    qunsetenv("TESSIV_TOOL_DELAY_MS");
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["tool_delay_ms"] = double(state.range(0));
    state.counters["signin_received_ms"] = signInMs / n;
    state.counters["tool_processes"] = tools / n;
}

void registerToolDelayBenchmarks()
{
    for (const char *profile : {"mbp15-intel-touchbar", "mba-m2"})
        benchmark::RegisterBenchmark((std::string("BM_SignInPerToolDelay/") + profile).c_str(),
                                     BM_SignInPerToolDelay, profile)
            ->Arg(0)
            ->Arg(500)
            ->Arg(1000)
            ->Arg(1500)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(3)
            ->Unit(benchmark::kMillisecond);
}

double minOf(const std::vector<double> &v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
double maxOf(const std::vector<double> &v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], kBareWindowArgument) == 0)
        return runBareWindow(argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    g_countFile = dir.filePath(QStringLiteral("tool-runs"));
    // The tool stand-ins are built beside the benchmarks: <build>/tools/macos-tools.
    installCountingTools(dir.path(), QDir(QCoreApplication::applicationDirPath()
                                          + QStringLiteral("/../tools/macos-tools")).canonicalPath());
    XServer xserver;
    if (!xserver.start()) {
        fprintf(stderr, "bench_launch: Xvfb did not start\n");
        return 1;
    }
    // The service here and the program take the same entrance code, so that the sign-in is
    // accepted and the launch goes on to the overview.
    if (qEnvironmentVariableIsEmpty("TESSIV_ENTRANCE_CODE"))
        qputenv("TESSIV_ENTRANCE_CODE", "b4n8c2");
    exam_service::ExamService service;
    startLocalExamService(service, dir);
    g_service = &service;

    // One launch each time (the first of a profile is the cold one), at least five times; each
    // launch is followed by the bare window.
    for (const char *profile : {"mbp15-intel-touchbar", "mbp18-apple-silicon", "mba-m2", "macmini-m4"})
        benchmark::RegisterBenchmark((std::string("BM_LaunchToSignIn/") + profile).c_str(), BM_LaunchToSignIn, profile)
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(5)
            ->Unit(benchmark::kMillisecond)
            ->ComputeStatistics("min", minOf)
            ->ComputeStatistics("max", maxOf);
    registerToolDelayBenchmarks();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    service.stop();
    return 0;
}
