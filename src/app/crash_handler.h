#pragma once
// Catches exceptions nothing else catches and the fatal signals of the process, and turns the
// first one of a run into a crash report for the exam service (request type 12, a blocking POST
// from the main thread, with the stack, the machine's identity, the exam token and the recent log
// lines newest first). The fatal signals are the faults (ProgramEnd::isFault: SIGABRT, SIGSEGV,
// SIGILL, SIGFPE, SIGBUS, SIGSYS, SIGTRAP, SIGSTKFLT). Before the report, everything the program
// started (the process group of every tool and script, every opener) is killed, and nothing starts
// any more. After the report the process ends: the default action
// of the signal is restored and the signal raised again. Every wait in this path is bounded.
#include <QString>
#include <QStringList>
#include <QVariantMap>

// What the handler reports: an uncaught exception or a fatal signal dressed as one.
struct CrashException
{
    QString name;
    QString reason;
    QStringList callStackSymbols; // empty for signals (their frames are in userInfo)
    QVariantMap userInfo;
};

class UncaughtExceptionHandler
{
public:
    static constexpr const char *kSignalExceptionName =
        "UncaughtExceptionHandlerSignalExceptionName";
    static constexpr const char *kAddressesKey = "UncaughtExceptionHandlerAddressesKey";
    static constexpr const char *kSignalKey = "UncaughtExceptionHandlerSignalKey";
    static constexpr int kWaitLimitMs = 10'000;

    // Installs the terminate handler and the handlers of the fatal signals.
    static void installUncaughtExceptionHandler();
    // Symbolised frames of the calling thread, at most 128, innermost first.
    static QStringList backtrace();
    // Builds the report and sends it when the run's limit allows (main thread).
    static void handleException(const CrashException &exception);

    static QString signalText(int signalNumber);
    static CrashException signalException(int signalNumber, const QStringList &frames);

    // The report's texts, from their parts.
    static QString crashMessage(const CrashException &exception, const QString &timeText,
                                const QString &productName, const QString &bundleId,
                                const QString &logUuid, const QStringList *recentMessages);
    static QString crashLog(const CrashException &exception, const QString &timeText);

    static int crashReportCount();
    static bool signalReportsStopped();
    static void resetForTesting();
};

// The plain handlers: hand the exception to the main thread, wait (bounded), then end the process.
// An exception given without its stack has the calling thread's read.
void handleUncaughtException(CrashException exception);
void handleFatalSignal(int signalNumber);
