#pragma once
// The openings of the alerts' seam: web addresses in this computer's browser and local files in
// their default application, through the computer's opener (xdg-open). Tests stand in for the
// opener and see the openings instead of a browser starting.
//
// None of them starts anything once the program's end has begun (ProgramEnd::isEnding), and their
// `done` is never called after it has begun. Each opener still running (a browser it started in
// the foreground) is listed in the program's end (app/program_end.h) as one process: every way
// the program ends ends it, and only it, not the browser it started.
#include <QString>
#include <QUrl>

#include <functional>

namespace LaunchAlerts {

// Opens a web address in the browser, or a local file with its default application; false when
// no application took it.
bool openUrl(const QUrl &url);
// Opens a web address in this computer's browser and tells `done` (on the main thread) whether a
// browser took it. An address with a query (the report's, with its exam token) never reaches the
// launcher's command line or its messages: the launcher gets a page of ours, in a folder only this
// user reads, that sends the browser on to the address. The launcher's own output is dropped.
// A launcher that is still running (a browser it started in the foreground) counts as no failure.
void openInBrowser(const QUrl &url, std::function<void(bool opened)> done);
// Opens a local file with its default application and tells `done` (on the main thread) whether
// it was opened: false when there is no opener or the opener failed (a non-zero exit).
void openFile(const QString &path, std::function<void(bool opened)> done);
// Ends every opener still running, at once, and waits for it to be gone. Main thread.
void endOpeners();

// Tests: record openings instead of making them. An empty function restores the real behaviour.
void setUrlOpenerForTesting(std::function<void(const QUrl &)> opener); // every opening succeeds
// An opener that answers whether the opening succeeded (false: no application took it).
void setFallibleUrlOpenerForTesting(std::function<bool(const QUrl &)> opener);

} // namespace LaunchAlerts
