#include "app/crash_handler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSemaphore>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <memory>
#include <typeinfo>
#include <unistd.h>

#include "app/app_delegate.h"
#include "app/program_end.h"
#include "app/timer_seam.h"
#include "platform/host.h"
#include "service/custom_api.h"
#include "service/quenvo_log_sender.h"
#include "service/quenvo_server_util.h"

namespace {

constexpr qint64 kCrashReportLimit = 1;

// Touched on the main thread only.
int g_crashReportCount = 0;
int g_signalBurstCount = 0;
qint64 g_lastSignalMs = -1;
bool g_signalReportsStopped = false;

volatile std::sig_atomic_t g_inFatalPath = 0;

bool onMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Runs handleException on the main thread and waits at most the wait limit.
void reportOnMainThread(const CrashException &exception)
{
    if (onMainThread()) {
        UncaughtExceptionHandler::handleException(exception);
        return;
    }
    auto done = std::make_shared<QSemaphore>(0);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [exception, done] {
            UncaughtExceptionHandler::handleException(exception);
            done->release();
        },
        Qt::QueuedConnection);
    done->tryAcquire(1, UncaughtExceptionHandler::kWaitLimitMs + 2000);
}

// The fatal signals: the faults of the program's end (ProgramEnd::isFault).
template <typename Visit>
void forEachFatalSignal(Visit visit)
{
    ProgramEnd::forEachSignal([&visit](int signalNumber) {
        if (ProgramEnd::isFault(signalNumber))
            visit(signalNumber);
    });
}

void restoreDefaultSignals()
{
    forEachFatalSignal([](int signalNumber) { std::signal(signalNumber, SIG_DFL); });
}

// The crash path's report must fit in its bound, which ends a path that waits for good.
static_assert(UncaughtExceptionHandler::kWaitLimitMs + 2000 < ProgramEnd::kCrashBoundMs);
static_assert(CustomAPI::kDefaultNumberedTimeoutMs + 2000 < ProgramEnd::kCrashBoundMs);

void terminateHandler()
{
    // Bound from here: what the path takes before its report can wait for good too.
    ProgramEnd::boundCrash(SIGABRT);
    // The stack is read by handleUncaughtException, once the console has heard of the exception.
    CrashException exception;
    if (std::type_info *type = abi::__cxa_current_exception_type()) {
        int status = 0;
        char *demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        exception.name = QString::fromLatin1(status == 0 && demangled ? demangled : type->name());
        std::free(demangled);
    } else {
        exception.name = QStringLiteral("std::terminate");
    }
    try {
        if (std::exception_ptr current = std::current_exception())
            std::rethrow_exception(current);
        exception.reason = QStringLiteral("terminate called without an active exception");
    } catch (const std::exception &e) {
        exception.reason = QString::fromLocal8Bit(e.what());
    } catch (...) {
        exception.reason = QStringLiteral("unknown exception");
    }
    handleUncaughtException(exception);
}

} // namespace

void handleUncaughtException(CrashException exception)
{
    g_inFatalPath = 1;
    // The path ends the process with abort(); should any step of it wait for good, its bound does.
    ProgramEnd::boundCrash(SIGABRT);
    // The console hears of it first: the report goes to the exam service alone, and a report that
    // cannot be made (the main thread never turning again) would leave no word of the crash. The
    // exception's name comes before its stack is read: naming the frames takes the loader's lock,
    // which may be held for good.
    const QByteArray said = "Tessiv: uncaught exception " + exception.name.toLocal8Bit() + ": "
        + exception.reason.toLocal8Bit() + '\n';
    std::fwrite(said.constData(), 1, size_t(said.size()), stderr);
    std::fflush(stderr);
    if (exception.callStackSymbols.isEmpty())
        exception.callStackSymbols = UncaughtExceptionHandler::backtrace();
    QByteArray stack;
    for (const QString &line : exception.callStackSymbols)
        stack += "  " + line.toLocal8Bit() + '\n';
    std::fwrite(stack.constData(), 1, size_t(stack.size()), stderr);
    std::fflush(stderr);
    // The tools and scripts lead process groups of their own, which the process's end does not
    // reach, and the openers run on: everything the program started is killed first, and nothing
    // starts from now on.
    ProgramEnd::killAllNow();
    reportOnMainThread(exception);
    // The run time would end the process now; make sure abort() is not reported again.
    restoreDefaultSignals();
    std::abort();
}

void handleFatalSignal(int signalNumber)
{
    if (g_inFatalPath) {
        // A fault inside the crash path itself: end at once.
        ProgramEnd::killAllNow();
        restoreDefaultSignals();
        std::raise(signalNumber);
        return;
    }
    g_inFatalPath = 1;
    // The report's steps are not safe in a signal handler: the thread the fault came to may hold a
    // lock they take (an allocation, a library loading). Should they wait for good, the bound ends
    // the program by this signal all the same.
    ProgramEnd::boundCrash(signalNumber);
    // As for an exception: no tool or script outlives the crash, nor runs on while it is reported.
    ProgramEnd::killAllNow();
    {
        // The console hears of it, by calls that allocate nothing, once the bound is armed: naming
        // the stack's frames takes the loader's lock, which the fault may have come under. The
        // report goes to the exam service alone, and one that cannot be made leaves no other word.
        char said[48] = "Tessiv: fatal signal ";
        size_t length = std::strlen(said);
        char digits[12];
        int count = 0;
        for (unsigned value = unsigned(signalNumber); value > 0 || count == 0; value /= 10)
            digits[count++] = char('0' + value % 10);
        while (count > 0)
            said[length++] = digits[--count];
        said[length++] = '\n';
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, said, length);
        void *frames[64];
        ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
    }
    const CrashException exception = UncaughtExceptionHandler::signalException(
        signalNumber, UncaughtExceptionHandler::backtrace());
    reportOnMainThread(exception);
    // Returning would repeat the fault forever: restore the default action and raise it again.
    restoreDefaultSignals();
    std::raise(signalNumber);
}

void UncaughtExceptionHandler::installUncaughtExceptionHandler()
{
    // The C library loads its unwinder on the first stack read: read one now, so that a crash's
    // first read does not load a library (the loader's lock, an allocation) in a signal handler.
    void *frame = nullptr;
    ::backtrace(&frame, 1);
    std::set_terminate(terminateHandler);
    forEachFatalSignal([](int signalNumber) {
        struct sigaction action = {};
        action.sa_handler = handleFatalSignal;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    });
}

QStringList UncaughtExceptionHandler::backtrace()
{
    void *frames[128];
    const int count = ::backtrace(frames, 128);
    QStringList lines;
    char **symbols = ::backtrace_symbols(frames, count);
    for (int i = 0; i < count; ++i)
        lines.append(symbols ? QString::fromLocal8Bit(symbols[i])
                             : QStringLiteral("0x%1").arg(quintptr(frames[i]), 0, 16));
    std::free(symbols);
    return lines;
}

QString UncaughtExceptionHandler::signalText(int signalNumber)
{
    switch (signalNumber) {
    case SIGABRT: return QStringLiteral("SIGABRT -- 程序中止命令中止信號\n");
    case SIGSEGV: return QStringLiteral("SIGSEGV -- 程序無效內存中止信號\n");
    case SIGILL: return QStringLiteral("SIGILL -- 程序非法指令信號\n");
    case SIGFPE: return QStringLiteral("SIGFPE -- 程序浮點異常信號\n");
    case SIGBUS: return QStringLiteral("SIGBUS -- 程序內存字節未對齊中止信號\n");
    default: return QStringLiteral("Signal %1\n").arg(signalNumber);
    }
}

CrashException UncaughtExceptionHandler::signalException(int signalNumber,
                                                         const QStringList &frames)
{
    CrashException exception;
    exception.name = QString::fromLatin1(kSignalExceptionName);
    exception.reason = signalText(signalNumber);
    exception.userInfo.insert(QString::fromLatin1(kAddressesKey), frames);
    exception.userInfo.insert(QString::fromLatin1(kSignalKey), signalNumber);
    return exception;
}

QString UncaughtExceptionHandler::crashMessage(const CrashException &exception,
                                               const QString &timeText,
                                               const QString &productName,
                                               const QString &bundleId, const QString &logUuid,
                                               const QStringList *recentMessages)
{
    QString text;
    if (!productName.isEmpty())
        text += QStringLiteral("Product: %1\n").arg(productName);
    if (!bundleId.isEmpty())
        text += QStringLiteral("BundleID: %1\n").arg(bundleId);
    text += QStringLiteral("Log UUID: %1\n").arg(logUuid.isEmpty() ? QStringLiteral("(null)")
                                                                   : logUuid);
    text += QStringLiteral("Exception Description (%1):\n%2\n\n").arg(timeText, exception.reason);
    if (recentMessages) {
        text += QStringLiteral("Last messages (Later one first):\n");
        for (auto it = recentMessages->crbegin(); it != recentMessages->crend(); ++it)
            text += *it + QLatin1Char('\n');
    }
    return text;
}

QString UncaughtExceptionHandler::crashLog(const CrashException &exception,
                                           const QString &timeText)
{
    const QStringList stack = !exception.callStackSymbols.isEmpty()
        ? exception.callStackSymbols
        : exception.userInfo.value(QString::fromLatin1(kAddressesKey)).toStringList();
    QString text = QStringLiteral("%1\n%2\n").arg(timeText, exception.reason);
    for (const QString &line : stack)
        text += line + QLatin1Char('\n');
    return text;
}

void UncaughtExceptionHandler::handleException(const CrashException &exception)
{
    const bool isSignal = exception.userInfo.contains(QString::fromLatin1(kSignalKey))
        && exception.userInfo.contains(QString::fromLatin1(kAddressesKey));
    if (isSignal) {
        const qint64 now = TimeSeam::nowMs();
        if (g_lastSignalMs >= 0 && now - g_lastSignalMs <= 5000) {
            if (g_signalBurstCount >= 9)
                g_signalReportsStopped = true;
            ++g_signalBurstCount;
        } else {
            g_signalBurstCount = 1;
        }
        g_lastSignalMs = now;
        if (g_signalReportsStopped)
            return;
    }
    ++g_crashReportCount;
    const QString timeText = TimeSeam::now().toString(QStringLiteral("yyyy/MM/dd-HH:mm:ss"));

    AppDelegate *app = AppDelegate::shared();
    QObject *info = app ? app->deviceInfo() : nullptr;
    const QString serial = info ? info->property("sysSerialNumber").toString() : QString();
    const QString product = info ? info->property("ModelNameFromWeb").toString() : QString();
    const QStringList messages = app ? app->customMessages() : QStringList();
    const platform::Host &host = platform::host();

    const QVariantMap body{
        {QStringLiteral("CRASH_LOG"), crashLog(exception, timeText)},
        {QStringLiteral("CRASH_MSG"),
         crashMessage(exception, timeText, product, host.bundleIdentifier(),
                      QuenvoLogSender::sharedInstance().uuid(), app ? &messages : nullptr)},
        {QStringLiteral("OS"), QStringLiteral("OSX")},
        {QStringLiteral("TYPE"), QStringLiteral("QMV")},
        {QStringLiteral("VERSION"), host.bundleShortVersion()},
        {QStringLiteral("IMEI"), serial},
        {QStringLiteral("SERIAL"), serial},
        {QStringLiteral("TOKEN"), app ? app->ExamToken() : QString()},
    };
    if (g_crashReportCount <= kCrashReportLimit)
        CustomAPI::postToServerWithType(ServerAPITypeCrashLog, body, nullptr,
                                        CustomAPI::ReplyHandler(), QVariant());
}

int UncaughtExceptionHandler::crashReportCount()
{
    return g_crashReportCount;
}

bool UncaughtExceptionHandler::signalReportsStopped()
{
    return g_signalReportsStopped;
}

void UncaughtExceptionHandler::resetForTesting()
{
    g_crashReportCount = 0;
    g_signalBurstCount = 0;
    g_lastSignalMs = -1;
    g_signalReportsStopped = false;
    g_inFatalPath = 0;
}
