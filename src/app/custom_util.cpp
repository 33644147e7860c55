#include "app/custom_util.h"

#include "platform/host.h"

#include <QCoreApplication>
#include <QCryptographicHash>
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
#include <cstdio>
#include <limits>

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

void CustomUtil::waitTurningEvents(QThread *thread)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
        // A thread that ended before the connection sends no signal to wait for.
        if (!thread->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    thread->wait();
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

// How long an ended tool gets to go after the polite signal, and again after the hard one.
constexpr int kEndGraceMs = 500;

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

// How one run ended.
struct BoundedRun
{
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;
    QString startError;
};

// Runs the task and hands what it writes, read by read, to `take` (error output, output) until
// the process has ended or the deadline has passed; a process still running then is ended. Every
// wait is bounded by the deadline and happens here, on the calling thread, so the limit holds
// wherever the run is called from.
BoundedRun runBounded(const ShellTask &task, const QDeadlineTimer &deadline,
                      const std::function<void(const QByteArray &, const QByteArray &)> &take)
{
    BoundedRun run;
    // On the heap: a process that survives even the hard signal (stuck in the kernel) is left
    // behind rather than waited for by the object's destructor.
    auto process = std::make_unique<QProcess>();
    process->setProgram(task.program);
    process->setArguments(task.arguments);
    process->start(QIODevice::ReadOnly);
    if (!process->waitForStarted(-1)) {
        run.startError = process->errorString();
        return run;
    }
    run.started = true;
    auto drain = [&] { take(process->readAllStandardError(), process->readAllStandardOutput()); };
    while (process->state() != QProcess::NotRunning && !deadline.hasExpired()) {
        if (process->waitForReadyRead(remainingMs(deadline)))
            drain();
        else if (process->state() != QProcess::NotRunning)
            process->waitForFinished(remainingMs(deadline)); // its output has closed: wait for its end
    }
    run.timedOut = process->state() != QProcess::NotRunning;
    if (run.timedOut) {
        process->terminate();
        if (!process->waitForFinished(kEndGraceMs)) {
            process->kill();
            if (!process->waitForFinished(kEndGraceMs)) {
                tessivConsoleLine(Q_FUNC_INFO, __LINE__,
                                  QStringLiteral("%1 did not end when killed; left behind").arg(task.program));
                (void)process.release();
            }
        }
        return run;
    }
    drain();
    run.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    return run;
}

// Calls `work` to its end. On the application's main thread the work runs on a thread of its own
// while this thread turns its event loop, so the windows keep painting and the program keeps
// answering the system while a tool runs. User input waits until the work is done: no click can
// start anything in the middle of the caller's steps. When the program is asked to quit the loop
// ends early and the wait goes on without it, bounded by the work's own time limit.
void runTurningEvents(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    QThread *thread = QThread::create(work);
    thread->start();
    CustomUtil::waitTurningEvents(thread);
    delete thread;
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

} // namespace

void CustomUtil::setTimeLimitCapForTesting(double seconds)
{
    g_timeLimitCap = seconds;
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
    runTurningEvents([&] {
        run = runBounded(task, deadline, [&](const QByteArray &errorBytes, const QByteArray &outputBytes) {
            pass(errDecoder, errorBytes, errorOutputObserver);
            pass(outDecoder, outputBytes, standardOutputObserver);
        });
    });
    if (run.timedOut)
        callTimeoutHandler(std::move(timeoutHandler));
    return run.timedOut ? -1 : run.exitCode;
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
    const QDeadlineTimer deadline = deadlineFor(timeout);
    QByteArray output;
    QByteArray errorOutput;
    BoundedRun run;
    runTurningEvents([&] {
        run = runBounded(task, deadline, [&](const QByteArray &errorBytes, const QByteArray &outputBytes) {
            errorOutput += errorBytes;
            output += outputBytes;
        });
    });
    CommandResult result;
    result.started = run.started;
    if (run.timedOut) {
        // A tool that did not answer in time gave no answer: nothing of what it wrote is kept.
        result.timedOut = true;
        callTimeoutHandler(std::move(timeoutHandler));
        return result;
    }
    if (!run.started) {
        result.errorOutput = run.startError;
        return result;
    }
    result.exitCode = run.exitCode;
    result.output = decodeWhole(output);
    result.errorOutput = decodeWhole(errorOutput);
    return result;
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
