#pragma once
// Shared utilities: localised texts, main-thread dispatch, shell command runners, escaping,
// digests, path checks and coloured console output.
#include "app/process_runner.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// The error the path checks raise; its text form is the full message.
class RuntimeError : public std::runtime_error
{
public:
    explicit RuntimeError(const QString &description)
        : std::runtime_error(description.toStdString()), m_description(description) {}
    const QString &description() const { return m_description; }

private:
    QString m_description;
};

// The 17 ANSI console colours.
enum class PrintColor : std::uint8_t {
    normal = 0, black, darkGray, red, lightRed, green, lightGreen, orange, yellow, blue,
    lightBlue, purple, lightPurple, cyan, lightCyan, lightGray, white
};
std::optional<PrintColor> printColorFromRaw(std::uint8_t raw);
// The select-graphic-rendition sequence of a colour, escape character included.
QString escapeCode(PrintColor color);

class CustomUtil
{
public:
    // ---- Localised texts ----
    // The text of a "LOCALIZE_" key in the table chosen by the first preferred language, falling
    // back to a second table when the text found still begins with "LOCALIZE".
    static QString langStr(const QString &key);
    // The table ("hant", "hans", "ko", "vi" or "en") for a list of preferred languages.
    static QString tableForLanguages(const QStringList &preferredLanguages);
    // The text of a key in one named table, or the key itself when the table lacks it.
    static QString stringFromTable(const QString &key, const QString &table);
    // The look-up with its fallback: the key in `table`, and once more in the fallback table when
    // the text still begins with "LOCALIZE" ("hant" after "en", "en" after any other).
    using TableLookup = std::function<QString(const QString &key, const QString &table)>;
    static QString lookUpWithFallback(const QString &key, const QString &table, const TableLookup &lookup);
    // The text of a key of the default strings table (the "ALERT_", "API_ERROR_" and status texts).
    // It follows the first preferred language, as the "LOCALIZE_" texts do.
    static QString localizedString(const QString &key);
    // The same text in the default table's translation for one language table ("en": the base).
    static QString localizedStringForTable(const QString &key, const QString &language);

    // ---- Main-thread dispatch ----
    // On the main thread: runs the block before returning. Elsewhere: queues it on the main
    // thread and returns at once.
    static void runOnMainThread(std::function<void()> block);
    // Waits until the started `thread` has finished. On the main thread the event loop turns
    // meanwhile, so the windows keep painting and answering, while the user's input to them is
    // held back (dropped): no click or key starts anything in the middle of the caller's steps.
    // The window system's close still arrives. When the program is told to quit meanwhile, every
    // tool run is ended (endAllTools) and the wait goes on without the event loop; false then.
    static bool waitTurningEvents(QThread *thread);

    // ---- Shell commands ----
    // They run through the process runner (app/process_runner.h).
    using OutputObserver = ProcessRunner::OutputObserver;
    using TimeoutHandler = ProcessRunner::TimeoutHandler;
    // The time limit, in seconds, of a tool call that has no reason for another.
    static constexpr double kToolTimeLimit = 30;

    // A task that runs a fixed command line through "/bin/sh -c". Only for command lines that hold
    // no outside value; outside values go through taskWithProgram.
    static ShellTask shellTaskWithCommand(const QString &commandLine);
    // A task that runs a program with an argument list, no shell in between.
    static ShellTask taskWithProgram(const QString &program, const QStringList &arguments);

    // Runs the task, handing each chunk of output to the observers as it arrives (decoded as UTF-8
    // with state across chunks, so a character split between two reads arrives whole). Blocks until
    // the output has ended and the process has exited; returns its exit code (-1 when it could not
    // be launched, was ended by a signal or by its time limit). A positive time limit is kept by the
    // waiting itself, wherever it is called from: past it the task is ended, no further output is
    // passed on and the handler runs on the main thread (at once when called there, else queued).
    // Called on the main thread, the task is read on a thread of its own while the main thread
    // turns its event loop (user input waits), so the observers run on that reading thread.
    static int streamOutputOfTask(const ShellTask &task, double timeout, TimeoutHandler timeoutHandler,
                                  const OutputObserver &standardOutputObserver,
                                  const OutputObserver &errorOutputObserver);
    static int runAndWaitCommand(const QString &commandLine, const OutputObserver &standardOutputObserver,
                                 const OutputObserver &errorOutputObserver);

    // Runs the task to its end and collects its output, under the same time limit and with the
    // same waiting as streamOutputOfTask; after a time-out both outputs are empty, as when the task
    // gave no answer.
    static CommandResult collectOutputOfTask(const ShellTask &task, double timeout,
                                             TimeoutHandler timeoutHandler);
    static CommandResult runShellCommand(const QString &commandLine, double timeout = 0,
                                         TimeoutHandler timeoutHandler = {});
    static CommandResult runProgram(const QString &program, const QStringList &arguments,
                                    double timeout = 0, TimeoutHandler timeoutHandler = {});

    // Tests: every positive time limit is at most this many seconds from now on (0: as given).
    static void setTimeLimitCapForTesting(double seconds);

    // ---- The program's end ----
    // Every tool runs as the leader of a process group of its own. A time limit, and the program's
    // end, end the whole group: SIGTERM, then SIGKILL for whatever is left after a short grace.
    // Ends every tool and script run under way at once (their waits return as soon as the tools are gone, as
    // runs with no answer) and starts no tool from now on: a call then returns at once, not
    // started. Called when the program ends; callers may test ProgramEnd::isEnding() to stop their
    // steps.
    static void endAllTools();
    // Tests: the program is no longer ending (ProgramEnd::resetForTesting).
    static void resetEndingForTesting();

    // Shows a desktop notification through osascript (argument list; the texts are quoted as
    // AppleScript string literals, so they cannot end the script early).
    static void showNotification(const QString &title, const QString &message, bool sound);
    static QString notificationScript(const QString &title, const QString &message, bool sound);

    // ---- Text, digest, path and console ----
    static QString addBackslashForCommand(const QString &text);
    static QString addBackslashForCommandSearch(const QString &text);
    static QString getMD5FromData(const QByteArray &data);
    // MD5 of the current minute of the hour written without a leading zero.
    static QString helloThere();

    enum class PathKind { any, file, directory };
    static void checkPath(const QString &path, PathKind kind, bool mustExist, const QString &name,
                          bool *exists = nullptr);
    static void checkPath(const QString &path, PathKind kind, const QString &name);
    static void checkFileURL(const QUrl &url, PathKind kind, const QString &name);

    static void printErrorLine(const QString &text);
    static void printError(const QString &text);
    static void printLine(const QString &text);
    static void printText(const QString &text);
    static void printLine(const QString &text, PrintColor color);
    static void printText(const QString &text, PrintColor color);
};

// Developer console output: "<function> [Line <n>] | <message>" on standard error.
void tessivConsoleLine(const char *function, int line, const QString &message);
#define TESSIV_CONSOLE(message) ::tessivConsoleLine(Q_FUNC_INFO, __LINE__, (message))
