#include "app/openers.h"

#include "app/program_end.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <atomic>
#include <memory>
#include <utility>

namespace LaunchAlerts {

namespace {

std::function<bool(const QUrl &)> &urlOpener()
{
    static std::function<bool(const QUrl &)> o;
    return o;
}

// The private folder of the forwarding pages (0700), removed when the program ends.
QTemporaryDir &forwardingFolder()
{
    static QTemporaryDir folder;
    return folder;
}

// A page (0600) that sends the browser on to `url`; an empty address when it cannot be written.
QUrl forwardingPage(const QUrl &url)
{
    if (!forwardingFolder().isValid())
        return {};
    QTemporaryFile page(forwardingFolder().path() + QStringLiteral("/report-XXXXXX.html"));
    page.setAutoRemove(false);
    if (!page.open())
        return {};
    const QString target = url.toString(QUrl::FullyEncoded).toHtmlEscaped();
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                                        "<meta http-equiv=\"refresh\" content=\"0;url=%1\">"
                                        "<meta name=\"referrer\" content=\"no-referrer\"></head>"
                                        "<body><a href=\"%1\">%1</a></body></html>\n")
                             .arg(target);
    if (page.write(html.toUtf8()) < 0 || !page.flush())
        return {};
    return QUrl::fromLocalFile(page.fileName());
}

// The openers still running (main thread only).
QList<QPointer<QProcess>> &runningOpeners()
{
    static QList<QPointer<QProcess>> openers;
    return openers;
}

// Hands `given` to this computer's opener (xdg-open) and tells `done` whether it opened it: the
// opener's exit status 0. `given` empty: not opened.
void launchOpener(const QUrl &given, std::function<void(bool opened)> done)
{
    auto *launcher = new QProcess(qApp);
    runningOpeners().removeIf([](const QPointer<QProcess> &opener) { return opener.isNull(); });
    runningOpeners().append(launcher);
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    const auto report = [launcher, finish](bool opened) {
        if (*finish) {
            auto once = std::move(*finish);
            *finish = nullptr;
            once(opened);
        }
        launcher->deleteLater();
    };
    if (given.isEmpty()) {
        QTimer::singleShot(0, launcher, [report] { report(false); });
        return;
    }
    launcher->setProgram(QStringLiteral("xdg-open"));
    launcher->setArguments({given.toString(QUrl::FullyEncoded)});
    launcher->setStandardInputFile(QProcess::nullDevice());
    launcher->setStandardOutputFile(QProcess::nullDevice());
    launcher->setStandardErrorFile(QProcess::nullDevice());
    // Listed as one process from the moment it exists until it is over (its end reaped), freed
    // once whichever comes first: its end, or the object's.
    auto entry = std::make_shared<std::atomic<ProgramEnd::Entry *>>(ProgramEnd::reserveEntry());
    const auto unlist = [entry] { ProgramEnd::release(entry->exchange(nullptr)); };
    launcher->setChildProcessModifier([listed = entry->load()] { ProgramEnd::listOwnProcess(listed); });
    QObject::connect(launcher, &QProcess::stateChanged, launcher, [unlist](QProcess::ProcessState state) {
        if (state == QProcess::NotRunning)
            unlist();
    });
    QObject::connect(launcher, &QObject::destroyed, unlist);
    QObject::connect(launcher, &QProcess::finished, launcher, [report](int code, QProcess::ExitStatus status) {
        report(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(launcher, &QProcess::errorOccurred, launcher, [report](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            report(false);
    });
    launcher->start();
    if (launcher->state() != QProcess::NotRunning)
        ProgramEnd::noteProcess(entry->load(), pid_t(launcher->processId()));
}

// Whether a test's opener stands in for this computer's; its answer reaches `done` as the opener's
// exit would: later, on the main thread.
bool openedByTestOpener(const QUrl &url, const std::function<void(bool opened)> &done)
{
    if (!urlOpener())
        return false;
    const bool opened = urlOpener()(url);
    if (done)
        QTimer::singleShot(0, qApp, [done, opened] { done(opened); });
    return true;
}

} // namespace

bool openUrl(const QUrl &url)
{
    if (ProgramEnd::isEnding())
        return false;
    if (urlOpener())
        return urlOpener()(url);
    return QDesktopServices::openUrl(url);
}

void openInBrowser(const QUrl &url, std::function<void(bool opened)> done)
{
    if (ProgramEnd::isEnding())
        return;
    done = ProgramEnd::unlessEnding(std::move(done));
    if (openedByTestOpener(url, done))
        return;
    launchOpener(url.hasQuery() || url.hasFragment() ? forwardingPage(url) : url, std::move(done));
}

void openFile(const QString &path, std::function<void(bool opened)> done)
{
    if (ProgramEnd::isEnding())
        return;
    done = ProgramEnd::unlessEnding(std::move(done));
    const QUrl url = QUrl::fromLocalFile(path);
    if (openedByTestOpener(url, done))
        return;
    launchOpener(url, std::move(done));
}

// A killed process ends as soon as the kernel next runs it. The browser an opener started is not
// its to end: only the opener goes. Their completions find the program ending and say nothing.
void endOpeners()
{
    for (const QPointer<QProcess> &opener : std::exchange(runningOpeners(), {})) {
        if (!opener || opener->state() == QProcess::NotRunning)
            continue;
        opener->kill();
        opener->waitForFinished(1000);
    }
}

void setUrlOpenerForTesting(std::function<void(const QUrl &)> o)
{
    if (!o) {
        urlOpener() = {};
        return;
    }
    urlOpener() = [o = std::move(o)](const QUrl &url) {
        o(url);
        return true;
    };
}

void setFallibleUrlOpenerForTesting(std::function<bool(const QUrl &)> o)
{
    urlOpener() = std::move(o);
}

} // namespace LaunchAlerts
