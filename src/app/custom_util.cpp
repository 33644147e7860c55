/*
 * Gathers the program's shared helpers: localised text from strings tables in the resources, and
 * waiting on a worker thread while the main loop turns with user input held back. It also covers
 * dispatch to the main thread, running tools and shell commands, posting a notification through
 * osascript, shell escaping, MD5 digests, path checks and coloured console output. Strings tables
 * are parsed on first use and cached behind one mutex, so lookups from any thread share them.
 * Commands are run through ProcessRunner::stream or ProcessRunner::collect. A quit during a wait
 * ends all tools through ProcessRunner::endAll.
 */
#include "app/custom_util.h"

#include "app/program_end.h"

#include "platform/host.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLocale>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QTime>
#include <QWindow>

#include <cstdio>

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
        // A key with no "= value" part, or with an unreadable value, maps to itself: "OK"; gives
        // OK -> OK.
        if (i < n && text[i] == u'=') {
            ++i;
            skipSpaceAndComments();
            if (!readQuoted(&value))
                value = key;
        } else {
            value = key;
        }
        skipSpaceAndComments();
        // The semicolon is optional; without one the next key simply begins.
        if (i < n && text[i] == u';')
            ++i;
        // A repeated key keeps its last value, since insert overwrites.
        table.insert(key, value);
    }
    return table;
}

// Tables are read from the resources once each and kept; the resources never change.
const QHash<QString, QString> &loadedTable(const QString &name)
{
    // The mutex covers both the lookup and the first parse of a table. A missing or unreadable
    // resource is cached as an empty table, so its file is not retried and every key then comes
    // back as itself.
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
    // Only the first preferred language counts, matched by case-sensitive prefix in this order.
    // "zh-TW", "zh-HK" and "zh-Hant" give "hant", any other "zh-" (e.g. "zh-CN") gives "hans",
    // then "ko" and "vi" are checked; everything else gives "en". The order matters, because
    // "zh-Hant..." would otherwise be caught by "zh-".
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
    // An empty key gives an empty, non-null string. A key missing from the table comes back as
    // itself.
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
    // A text still starting with LOCALIZE means the table returned the key unchanged. For example,
    // LOCALIZE_X missing from "ko" is then looked up in "en", and one missing from "en" is looked
    // up in "hant". There are at most two lookups, so a second miss returns the key.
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
    // English, or an empty key, skips the "Localizable.<language>" table and reads the base
    // directly. The base returns the key itself when it lacks it too.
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
        // Only events from the window system (spontaneous) are held. Events the program posts
        // itself pass, as do paint, timer and other non-input events.
        return event->spontaneous() && (event->isInputEvent() || event->type() == QEvent::InputMethod);
    }
}

// Drops the user's input to the program's windows for its lifetime; painting, timers and the
// window system's close go on. An alert opened meanwhile (a new modal window) takes its input as
// it would anyway.
class InputHold final : public QObject
{
public:
    // QPointer turns null when the remembered modal window is destroyed, so it never matches a
    // later window.
    InputHold() : m_modalAtStart(QGuiApplication::modalWindow())
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputHold() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Held input is dropped unless a modal window other than the one present at the start is open.
    // For example, an alert raised during the wait gets its clicks while the main window does not.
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

// On the main thread, turns a local loop until the thread finishes; from any other thread it only
// blocks in wait and returns true. It returns false only when the loop ended with the work still
// running.
bool CustomUtil::waitTurningEvents(QThread *thread)
{
    QCoreApplication *app = QCoreApplication::instance();
    bool toldToQuit = false;
    if (app && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        // The connection is made before isFinished is checked, so a finish that falls between them
        // is caught by either the signal or the check.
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
    // Always joins the thread, even after a quit, so the return never leaves the work running.
    thread->wait();
    return !toldToQuit;
}

// Runs the block at once on the main thread, or when no application exists. Otherwise it queues
// the block to the application object and returns without waiting. An empty function does nothing.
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
    // The whole command line is a single argument to sh -c, so its quoting and escaping are up to
    // the caller (see addBackslashForCommand).
    return ShellTask{QStringLiteral("/bin/sh"), {QStringLiteral("-c"), commandLine}, {}};
}

ShellTask CustomUtil::taskWithProgram(const QString &program, const QStringList &arguments)
{
    return ShellTask{program, arguments, {}};
}

void CustomUtil::setTimeLimitCapForTesting(double seconds)
{
    ProcessRunner::setTimeLimitCapForTesting(seconds);
}

void CustomUtil::endAllTools()
{
    ProcessRunner::endAll();
}

void CustomUtil::resetEndingForTesting()
{
    ProgramEnd::resetForTesting();
}

int CustomUtil::streamOutputOfTask(const ShellTask &task, double timeout, TimeoutHandler timeoutHandler,
                                   const OutputObserver &standardOutputObserver,
                                   const OutputObserver &errorOutputObserver)
{
    return ProcessRunner::stream(task, timeout, std::move(timeoutHandler), standardOutputObserver,
                                 errorOutputObserver);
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
    return ProcessRunner::collect(task, timeout, std::move(timeoutHandler));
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
// Backslashes are doubled before quotes are escaped, so the backslashes added before quotes are
// not doubled again. For example, a"b becomes "a\"b".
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
    // osascript gets the script as one argument, so no shell parses the title or message. The run
    // is limited by kToolTimeLimit.
    runProgram(QStringLiteral("osascript"), {QStringLiteral("-e"), notificationScript(title, message, sound)},
               kToolTimeLimit);
}

// ----------------------------------------------------------------------------------------------
// Text, digest, path and console

namespace {
QString addBackslashes(const QString &text, QStringView escapeSet)
{
    QString out;
    // Reserves for the worst case, where every character is escaped.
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
    // Lowercase hex, 32 characters.
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

QString CustomUtil::helloThere()
{
    // Hashes the current minute as the locale prints it with format "m", with no leading zero. At
    // 10:07 it hashes "7", so the value changes each minute and repeats each hour.
    const QString minute = QLocale().toString(QTime::currentTime(), QStringLiteral("m"));
    return getMD5FromData(minute.toUtf8());
}

void CustomUtil::checkPath(const QString &path, PathKind kind, bool mustExist, const QString &name,
                           bool *exists)
{
    const QFileInfo info(path);
    // An empty path counts as missing.
    const bool pathExists = !path.isEmpty() && info.exists();
    const bool isFolder = pathExists && info.isDir();
    // exists is set before any throw.
    if (exists)
        *exists = pathExists;
    if (mustExist && !pathExists)
        throw RuntimeError(QStringLiteral("%1, '%2' does not exist.").arg(name, path));
    // Existence is checked first and only when mustExist is set; the kind is checked after. With
    // mustExist false, a missing path still throws "is not a directory" for the directory kind but
    // passes for the file kind.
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
    // Only a local-file URL gives a path. Any other URL gives an empty string, which counts as
    // missing.
    checkPath(url.toLocalFile(), kind, true, name, nullptr);
}

std::optional<PrintColor> printColorFromRaw(std::uint8_t raw)
{
    // Values 0 to 16 map directly onto PrintColor, and anything above is rejected.
    if (raw > 16)
        return std::nullopt;
    return PrintColor(raw);
}

QString escapeCode(PrintColor color)
{
    const int n = int(color);
    if (n == 0)
        return QStringLiteral("\x1b[0m");
    // 0 resets. Otherwise even values are bold and odd ones plain, and each pair shares a colour
    // from 30 up. For example, 1 gives ESC[0;30m, 2 gives ESC[1;30m, 3 gives ESC[0;31m and 16
    // gives ESC[1;37m.
    return QStringLiteral("\x1b[%1;%2m").arg(n % 2 == 0 ? 1 : 0).arg(30 + (n - 1) / 2);
}

namespace {
void writeTo(FILE *stream, const QString &text)
{
    // fputs stops at the first NUL, so text holding one is cut there.
    std::fputs(text.toUtf8().constData(), stream);
}
} // namespace

void CustomUtil::printErrorLine(const QString &text)
{
    // The trailing reset keeps the red from carrying into later output.
    writeTo(stderr, escapeCode(PrintColor::lightRed) + text + escapeCode(PrintColor::normal) + u'\n');
}

void CustomUtil::printError(const QString &text)
{
    writeTo(stderr, escapeCode(PrintColor::lightRed) + text + escapeCode(PrintColor::normal));
}

void CustomUtil::printLine(const QString &text)
{
    // The plain forms write a reset first, clearing any colour left by earlier output.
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
    // Prefixes each message with the calling function and its line number.
    std::fprintf(stderr, "%s [Line %d] | %s\n", function, line, message.toUtf8().constData());
}
