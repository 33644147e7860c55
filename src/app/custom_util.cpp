#include "app/custom_util.h"

#include "platform/host.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMetaObject>
#include <QMutex>
#include <QStringDecoder>
#include <QThread>
#include <QTime>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <limits>

#include <sys/types.h>
#include <unistd.h>

// ----------------------------------------------------------------------------------------------
// Strings tables

namespace {

// Parses the text of a strings table: lines of "key" = "value"; with \" \\ \n \t escapes and
// comments in /* */ or after //.
QHash<QString, QString> parseStringsTable(const QString &text)
{
    QHash<QString, QString> table;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipSpaceAndComments = [&] {
        while (i < n) {
            if (text[i].isSpace()) {
                ++i;
            } else if (text[i] == u'/' && i + 1 < n && text[i + 1] == u'*') {
                const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
                i = end < 0 ? n : end + 2;
            } else if (text[i] == u'/' && i + 1 < n && text[i + 1] == u'/') {
                const qsizetype end = text.indexOf(u'\n', i);
                i = end < 0 ? n : end + 1;
            } else {
                break;
            }
        }
    };
    auto readQuoted = [&](QString *out) -> bool {
        if (i >= n || text[i] != u'"')
            return false;
        ++i;
        QString value;
        while (i < n && text[i] != u'"') {
            QChar c = text[i++];
            if (c == u'\\' && i < n) {
                const QChar e = text[i++];
                if (e == u'n')
                    c = u'\n';
                else if (e == u't')
                    c = u'\t';
                else if (e == u'r')
                    c = u'\r';
                else
                    c = e;
            }
            value.append(c);
        }
        if (i >= n)
            return false;
        ++i; // closing quote
        *out = value;
        return true;
    };
    while (true) {
        skipSpaceAndComments();
        if (i >= n)
            break;
        QString key;
        QString value;
        if (!readQuoted(&key)) {
            // Unreadable line: skip to the next statement.
            const qsizetype end = text.indexOf(u';', i);
            i = end < 0 ? n : end + 1;
            continue;
        }
        skipSpaceAndComments();
        if (i < n && text[i] == u'=') {
            ++i;
            skipSpaceAndComments();
            if (!readQuoted(&value))
                value = key;
        } else {
            value = key;
        }
        skipSpaceAndComments();
        if (i < n && text[i] == u';')
            ++i;
        table.insert(key, value);
    }
    return table;
}

// Tables are read from the resources once each and kept; the resources never change.
const QHash<QString, QString> &loadedTable(const QString &name)
{
    static QMutex mutex;
    static QHash<QString, QHash<QString, QString>> tables;
    QMutexLocker lock(&mutex);
    auto it = tables.find(name);
    if (it == tables.end()) {
        QHash<QString, QString> parsed;
        QFile file(QStringLiteral(":/strings/%1.strings").arg(name));
        if (file.open(QIODevice::ReadOnly))
            parsed = parseStringsTable(QString::fromUtf8(file.readAll()));
        it = tables.insert(name, parsed);
    }
    return it.value();
}

} // namespace

QString CustomUtil::tableForLanguages(const QStringList &preferredLanguages)
{
    if (preferredLanguages.isEmpty())
        return QStringLiteral("en");
    const QString &first = preferredLanguages.first();
    auto starts = [&first](const char *prefix) {
        return first.startsWith(QLatin1String(prefix), Qt::CaseSensitive);
    };
    if (starts("zh-TW") || starts("zh-HK") || starts("zh-Hant"))
        return QStringLiteral("hant");
    if (starts("zh-Hans") || starts("zh-"))
        return QStringLiteral("hans");
    if (starts("ko"))
        return QStringLiteral("ko");
    if (starts("vi"))
        return QStringLiteral("vi");
    return QStringLiteral("en");
}

QString CustomUtil::stringFromTable(const QString &key, const QString &table)
{
    if (key.isEmpty())
        return QString("");
    return loadedTable(table).value(key, key);
}

QString CustomUtil::langStr(const QString &key)
{
    if (key.isEmpty())
        return QString("");
    return lookUpWithFallback(key, tableForLanguages(platform::host().preferredLanguages()),
                              &CustomUtil::stringFromTable);
}

QString CustomUtil::lookUpWithFallback(const QString &key, const QString &table, const TableLookup &lookup)
{
    const QString text = lookup(key, table);
    if (!text.startsWith(QLatin1String("LOCALIZE")))
        return text;
    const QString fallback = table == QLatin1String("en") ? QStringLiteral("hant") : QStringLiteral("en");
    return lookup(key, fallback);
}

QString CustomUtil::localizedString(const QString &key)
{
    return localizedStringForTable(key, tableForLanguages(platform::host().preferredLanguages()));
}

QString CustomUtil::localizedStringForTable(const QString &key, const QString &language)
{
    // The default table has one translation per language beside its English base, as a bundle
    // has one per localisation folder; a key the translation lacks comes from the base.
    const QString base = QStringLiteral("Localizable");
    if (!key.isEmpty() && language != QLatin1String("en")) {
        const QHash<QString, QString> &translated = loadedTable(base + u'.' + language);
        const auto it = translated.constFind(key);
        if (it != translated.constEnd())
            return it.value();
    }
    return stringFromTable(key, base);
}

// ----------------------------------------------------------------------------------------------
// Main-thread dispatch

namespace {

// Whether the user's input event is held back while the main thread waits for work. A release
// passes: without its press it does nothing, and nothing stays pressed. Shortcuts come from key
// presses and are held with them.
bool isHeldInput(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletRelease:
        return false;
    case QEvent::Shortcut:
        return true;
    default:
        return event->spontaneous() && (event->isInputEvent() || event->type() == QEvent::InputMethod);
    }
}

// Drops the user's input to the program's windows for its lifetime; painting, timers and the
// window system's close go on. An alert opened meanwhile (a new modal window) takes its input as
// it would anyway.
class InputHold final : public QObject
{
public:
    InputHold() : m_modalAtStart(QGuiApplication::modalWindow())
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputHold() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!isHeldInput(event))
            return false;
        const QWindow *modal = QGuiApplication::modalWindow();
        return !(modal && modal != m_modalAtStart);
    }

private:
    QPointer<QWindow> m_modalAtStart;
};

} // namespace

bool CustomUtil::waitTurningEvents(QThread *thread)
{
    QCoreApplication *app = QCoreApplication::instance();
    bool toldToQuit = false;
    if (app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
        // A thread that ended before the connection sends no signal to wait for.
        if (!thread->isFinished()) {
            const InputHold hold;
            loop.exec();
        }
        // The loop ends before the work only when the application was told to quit (or had been:
        // then it does not turn at all). No tool outlives the program, nor holds its end up.
        if (!thread->isFinished()) {
            toldToQuit = true;
            endAllTools();
        }
    }
    thread->wait();
    return !toldToQuit;
}

void CustomUtil::runOnMainThread(std::function<void()> block)
{
    if (!block)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        block();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
}

// ----------------------------------------------------------------------------------------------
// Shell commands

ShellTask CustomUtil::shellTaskWithCommand(const QString &commandLine)
{
    return ShellTask{QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine}};
}

ShellTask CustomUtil::taskWithProgram(const QString &program, const QStringList &arguments)
{
    return ShellTask{program, arguments};
}

namespace {

// How long an ended tool's process group gets to go after the polite signal, and the tool again
// after the hard one.
constexpr int kEndGraceMs = 500;
// How often a reader waiting for its tool looks whether the program is ending.
constexpr int kEndCheckMs = 50;

std::atomic<double> g_timeLimitCap{0};

// The time limit as a deadline; none for zero or below. The test cap shortens positive limits.
QDeadlineTimer deadlineFor(double timeout)
{
    if (timeout <= 0)
        return QDeadlineTimer(QDeadlineTimer::Forever);
    const double cap = g_timeLimitCap.load();
    const double seconds = cap > 0 ? qMin(timeout, cap) : timeout;
    return QDeadlineTimer(qint64(qMin(seconds * 1000.0, double(std::numeric_limits<qint64>::max() / 2))));
}

int remainingMs(const QDeadlineTimer &deadline)
{
    if (deadline.isForever())
        return -1;
    return int(qBound(qint64(0), deadline.remainingTime(), qint64(std::numeric_limits<int>::max())));
}

// One wait of a reader: until the deadline, but never longer than the ending check allows.
int sliceMs(const QDeadlineTimer &deadline)
{
    const int remaining = remainingMs(deadline);
    return remaining < 0 ? kEndCheckMs : qMin(remaining, kEndCheckMs);
}

// The runs whose tools are running, so that the program's end reaches every one.
struct RunControl
{
    std::atomic<bool> endNow{false};
};

QMutex g_runsLock;
QList<RunControl *> g_runs;
bool g_ending = false; // under g_runsLock

// Enrols a run for its lifetime; refused (false) once the program is ending.
class RunEnrolment
{
public:
    explicit RunEnrolment(RunControl &control) : m_control(control)
    {
        QMutexLocker lock(&g_runsLock);
        m_enrolled = !g_ending;
        if (m_enrolled)
            g_runs.append(&m_control);
    }
    ~RunEnrolment()
    {
        QMutexLocker lock(&g_runsLock);
        g_runs.removeOne(&m_control);
    }
    bool enrolled() const { return m_enrolled; }

private:
    RunControl &m_control;
    bool m_enrolled = false;
};

// How one run ended.
struct BoundedRun
{
    bool started = false;
    bool timedOut = false;
    bool endedAtQuit = false;
    int exitCode = -1;
    QString startError;
};

bool groupAlive(pid_t group)
{
    return ::kill(-group, 0) == 0 || errno == EPERM;
}

// Ends a tool and everything it started: its process group gets SIGTERM, and what is left of it
// after the grace SIGKILL. Returns once the tool itself is gone; false when even the hard signal
// did not end it (a process stuck in the kernel).
bool endProcessGroup(QProcess &process, pid_t group)
{
    // A group that cannot be signalled (the tool had no group of its own yet): the tool alone.
    if (::kill(-group, SIGTERM) != 0)
        process.terminate();
    const QDeadlineTimer grace(kEndGraceMs);
    process.waitForFinished(remainingMs(grace));
    while (!grace.hasExpired() && groupAlive(group))
        QThread::msleep(10);
    if (::kill(-group, SIGKILL) != 0 && process.state() != QProcess::NotRunning)
        process.kill();
    return process.state() == QProcess::NotRunning || process.waitForFinished(kEndGraceMs);
}

// Runs the task and hands what it writes, read by read, to `take` (error output, output) until
// the process has ended, the deadline has passed or the program ends; a process still running
// then is ended with its whole process group. Every wait is bounded and happens here, on the
// calling thread, so the limit holds wherever the run is called from.
BoundedRun runBounded(const ShellTask &task, const QDeadlineTimer &deadline, RunControl &control,
                      const std::function<void(const QByteArray &, const QByteArray &)> &take)
{
    BoundedRun run;
    const RunEnrolment enrolment(control);
    if (!enrolment.enrolled() || control.endNow) {
        run.endedAtQuit = true;
        run.startError = QStringLiteral("not started: the program is ending");
        return run;
    }
    // On the heap: a process that survives even the hard signal (stuck in the kernel) is left
    // behind rather than waited for by the object's destructor.
    auto process = std::make_unique<QProcess>();
    process->setProgram(task.program);
    process->setArguments(task.arguments);
    // The tool leads a process group of its own (the shell and the tool under it, and whatever
    // they start), so that its end reaches all of it.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->start(QIODevice::ReadOnly);
    if (!process->waitForStarted(-1)) {
        run.startError = process->errorString();
        return run;
    }
    run.started = true;
    const auto group = pid_t(process->processId());
    auto drain = [&] { take(process->readAllStandardError(), process->readAllStandardOutput()); };
    while (process->state() != QProcess::NotRunning && !deadline.hasExpired() && !control.endNow) {
        if (process->waitForReadyRead(sliceMs(deadline)))
            drain();
        else if (process->state() != QProcess::NotRunning)
            process->waitForFinished(sliceMs(deadline)); // its output may have closed: wait for its end
    }
    if (process->state() != QProcess::NotRunning) {
        run.endedAtQuit = control.endNow;
        run.timedOut = !run.endedAtQuit;
        if (!endProcessGroup(*process, group)) {
            tessivConsoleLine(Q_FUNC_INFO, __LINE__,
                              QStringLiteral("%1 did not end when killed; left behind").arg(task.program));
            (void)process.release();
        }
        return run;
    }
    drain();
    run.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    return run;
}

// Calls `work` to its end. On the application's main thread the work runs on a thread of its own
// while this thread turns its event loop (waitTurningEvents), so the windows keep painting and the
// program keeps answering the system while a tool runs, and a close of the window ends the tool.
void runTurningEvents(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    const std::unique_ptr<QThread> thread(QThread::create(work));
    thread->start();
    CustomUtil::waitTurningEvents(thread.get());
}

void callTimeoutHandler(CustomUtil::TimeoutHandler handler)
{
    if (handler)
        CustomUtil::runOnMainThread(std::move(handler));
}

QString decodeWhole(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QString("");
    return text;
}

// A collected run: what the tool wrote, whole, and how it ended.
struct CollectedRun
{
    BoundedRun run;
    QByteArray output;
    QByteArray errorOutput;
};

CollectedRun collectBounded(const ShellTask &task, const QDeadlineTimer &deadline, RunControl &control)
{
    CollectedRun collected;
    collected.run = runBounded(task, deadline, control, [&](const QByteArray &errorBytes, const QByteArray &outputBytes) {
        collected.errorOutput += errorBytes;
        collected.output += outputBytes;
    });
    return collected;
}

CommandResult commandResult(const CollectedRun &collected, CustomUtil::TimeoutHandler timeoutHandler)
{
    const BoundedRun &run = collected.run;
    CommandResult result;
    result.started = run.started;
    result.endedAtQuit = run.endedAtQuit;
    if (run.timedOut) {
        // A tool that did not answer in time gave no answer: nothing of what it wrote is kept.
        result.timedOut = true;
        callTimeoutHandler(std::move(timeoutHandler));
        return result;
    }
    if (run.endedAtQuit)
        return result;
    if (!run.started) {
        result.errorOutput = run.startError;
        return result;
    }
    result.exitCode = run.exitCode;
    result.output = decodeWhole(collected.output);
    result.errorOutput = decodeWhole(collected.errorOutput);
    return result;
}

} // namespace

// An early run: its own thread, and its result once that thread has ended.
struct EarlyToolRuns::Run
{
    ShellTask task;
    RunControl control;
    std::unique_ptr<QThread> thread;
    CollectedRun collected;
};

namespace {
// The early runs not yet taken.
QMutex g_earlyLock;
QList<std::weak_ptr<EarlyToolRuns::Run>> g_earlyRuns;

std::shared_ptr<EarlyToolRuns::Run> takeEarlyRun(const ShellTask &task)
{
    QMutexLocker lock(&g_earlyLock);
    for (qsizetype i = 0; i < g_earlyRuns.size(); ++i) {
        std::shared_ptr<EarlyToolRuns::Run> run = g_earlyRuns.at(i).lock();
        if (run && run->task == task) {
            g_earlyRuns.removeAt(i);
            return run;
        }
    }
    return nullptr;
}
} // namespace

void EarlyToolRuns::start(const ShellTask &task, double timeout)
{
    auto run = std::make_shared<Run>();
    run->task = task;
    const QDeadlineTimer deadline = deadlineFor(timeout);
    Run *raw = run.get();
    run->thread.reset(QThread::create(
        [raw, deadline] { raw->collected = collectBounded(raw->task, deadline, raw->control); }));
    run->thread->start();
    m_runs.append(run);
    QMutexLocker lock(&g_earlyLock);
    g_earlyRuns.append(run);
}

EarlyToolRuns::~EarlyToolRuns()
{
    {
        QMutexLocker lock(&g_earlyLock);
        g_earlyRuns.removeIf([](const std::weak_ptr<Run> &run) { return run.expired(); });
        for (const std::shared_ptr<Run> &run : std::as_const(m_runs))
            g_earlyRuns.removeIf([&run](const std::weak_ptr<Run> &early) { return early.lock() == run; });
    }
    // The runs nobody took: their tools are ended, all at once, then waited for.
    for (const std::shared_ptr<Run> &run : std::as_const(m_runs))
        run->control.endNow = true;
    for (const std::shared_ptr<Run> &run : std::as_const(m_runs))
        run->thread->wait();
}

void CustomUtil::setTimeLimitCapForTesting(double seconds)
{
    g_timeLimitCap = seconds;
}

void CustomUtil::endAllTools()
{
    QMutexLocker lock(&g_runsLock);
    g_ending = true;
    for (RunControl *run : std::as_const(g_runs))
        run->endNow = true;
}

bool CustomUtil::isEnding()
{
    QMutexLocker lock(&g_runsLock);
    return g_ending;
}

void CustomUtil::resetEndingForTesting()
{
    QMutexLocker lock(&g_runsLock);
    g_ending = false;
}

int CustomUtil::streamOutputOfTask(const ShellTask &task, double timeout, TimeoutHandler timeoutHandler,
                                   const OutputObserver &standardOutputObserver,
                                   const OutputObserver &errorOutputObserver)
{
    const QDeadlineTimer deadline = deadlineFor(timeout);
    QStringDecoder outDecoder(QStringDecoder::Utf8);
    QStringDecoder errDecoder(QStringDecoder::Utf8);
    auto pass = [](QStringDecoder &decoder, const QByteArray &bytes, const OutputObserver &observer) {
        if (bytes.isEmpty())
            return;
        const QString text = decoder.decode(bytes);
        if (!text.isEmpty() && observer)
            observer(text);
    };
    BoundedRun run;
    RunControl control;
    runTurningEvents([&] {
        run = runBounded(task, deadline, control, [&](const QByteArray &errorBytes, const QByteArray &outputBytes) {
            pass(errDecoder, errorBytes, errorOutputObserver);
            pass(outDecoder, outputBytes, standardOutputObserver);
        });
    });
    if (run.timedOut)
        callTimeoutHandler(std::move(timeoutHandler));
    return run.timedOut || run.endedAtQuit ? -1 : run.exitCode;
}

int CustomUtil::runAndWaitCommand(const QString &commandLine, const OutputObserver &standardOutputObserver,
                                  const OutputObserver &errorOutputObserver)
{
    return streamOutputOfTask(shellTaskWithCommand(commandLine), 0, {}, standardOutputObserver,
                              errorOutputObserver);
}

CommandResult CustomUtil::collectOutputOfTask(const ShellTask &task, double timeout,
                                              TimeoutHandler timeoutHandler)
{
    if (const std::shared_ptr<EarlyToolRuns::Run> early = takeEarlyRun(task)) {
        // Started ahead by the caller's sequence: wait for it as for a run of our own.
        waitTurningEvents(early->thread.get());
        return commandResult(early->collected, std::move(timeoutHandler));
    }
    const QDeadlineTimer deadline = deadlineFor(timeout);
    CollectedRun collected;
    RunControl control;
    runTurningEvents([&] { collected = collectBounded(task, deadline, control); });
    return commandResult(collected, std::move(timeoutHandler));
}

CommandResult CustomUtil::runShellCommand(const QString &commandLine, double timeout,
                                          TimeoutHandler timeoutHandler)
{
    return collectOutputOfTask(shellTaskWithCommand(commandLine), timeout, std::move(timeoutHandler));
}

CommandResult CustomUtil::runProgram(const QString &program, const QStringList &arguments, double timeout,
                                     TimeoutHandler timeoutHandler)
{
    return collectOutputOfTask(taskWithProgram(program, arguments), timeout, std::move(timeoutHandler));
}

namespace {
QString appleScriptLiteral(const QString &text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}
} // namespace

QString CustomUtil::notificationScript(const QString &title, const QString &message, bool sound)
{
    QString script = QStringLiteral("display notification ") + appleScriptLiteral(message)
                     + QStringLiteral(" with title ") + appleScriptLiteral(title);
    if (sound)
        script += QStringLiteral(" sound name \"\"");
    return script;
}

void CustomUtil::showNotification(const QString &title, const QString &message, bool sound)
{
    runProgram(QStringLiteral("osascript"), {QStringLiteral("-e"), notificationScript(title, message, sound)},
               kToolTimeLimit);
}

// ----------------------------------------------------------------------------------------------
// Text, digest, path and console

namespace {
QString addBackslashes(const QString &text, QStringView escapeSet)
{
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        if (escapeSet.contains(c))
            out.append(u'\\');
        out.append(c);
    }
    return out;
}
} // namespace

QString CustomUtil::addBackslashForCommand(const QString &text)
{
    return addBackslashes(text, u"\\ ()'\"!$&*;|?");
}

QString CustomUtil::addBackslashForCommandSearch(const QString &text)
{
    return addBackslashes(text, u"\\ ()'\"!$&;|");
}

QString CustomUtil::getMD5FromData(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QString CustomUtil::helloThere()
{
    const QString minute = QLocale().toString(QTime::currentTime(), QStringLiteral("m"));
    return getMD5FromData(minute.toUtf8());
}

void CustomUtil::checkPath(const QString &path, PathKind kind, bool mustExist, const QString &name,
                           bool *exists)
{
    const QFileInfo info(path);
    const bool pathExists = !path.isEmpty() && info.exists();
    const bool isFolder = pathExists && info.isDir();
    if (exists)
        *exists = pathExists;
    if (mustExist && !pathExists)
        throw RuntimeError(QStringLiteral("%1, '%2' does not exist.").arg(name, path));
    if (kind == PathKind::directory && !isFolder)
        throw RuntimeError(QStringLiteral("%1, '%2' is not a directory.").arg(name, path));
    if (kind == PathKind::file && isFolder)
        throw RuntimeError(QStringLiteral("%1, '%2' is not a file.").arg(name, path));
}

void CustomUtil::checkPath(const QString &path, PathKind kind, const QString &name)
{
    checkPath(path, kind, true, name, nullptr);
}

void CustomUtil::checkFileURL(const QUrl &url, PathKind kind, const QString &name)
{
    checkPath(url.toLocalFile(), kind, true, name, nullptr);
}

std::optional<PrintColor> printColorFromRaw(std::uint8_t raw)
{
    if (raw > 16)
        return std::nullopt;
    return PrintColor(raw);
}

QString escapeCode(PrintColor color)
{
    const int n = int(color);
    if (n == 0)
        return QStringLiteral("\x1b[0m");
    return QStringLiteral("\x1b[%1;%2m").arg(n % 2 == 0 ? 1 : 0).arg(30 + (n - 1) / 2);
}

namespace {
void writeTo(FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
}
} // namespace

void CustomUtil::printErrorLine(const QString &text)
{
    writeTo(stderr, escapeCode(PrintColor::lightRed) + text + escapeCode(PrintColor::normal) + u'\n');
}

void CustomUtil::printError(const QString &text)
{
    writeTo(stderr, escapeCode(PrintColor::lightRed) + text + escapeCode(PrintColor::normal));
}

void CustomUtil::printLine(const QString &text)
{
    writeTo(stdout, escapeCode(PrintColor::normal) + text + u'\n');
}

void CustomUtil::printText(const QString &text)
{
    writeTo(stdout, escapeCode(PrintColor::normal) + text);
}

void CustomUtil::printLine(const QString &text, PrintColor color)
{
    writeTo(stdout, escapeCode(color) + text + escapeCode(PrintColor::normal) + u'\n');
}

void CustomUtil::printText(const QString &text, PrintColor color)
{
    writeTo(stdout, escapeCode(color) + text + escapeCode(PrintColor::normal));
}

void tessivConsoleLine(const char *function, int line, const QString &message)
{
    std::fprintf(stderr, "%s [Line %d] | %s\n", function, line, message.toUtf8().constData());
}
