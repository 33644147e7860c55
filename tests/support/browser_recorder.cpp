/*
 * Registers itself on construction as the http and https handler for QDesktopServices and as the
 * launch alerts' URL opener, so every address the program opens is appended to `opened`. The
 * destructor removes all three, so none of them is left pointing at a destroyed recorder.
 */
#include "support/browser_recorder.h"

#include "app/launch_sequence_alerts.h"

#include <QDesktopServices>

BrowserRecorder::BrowserRecorder()
{
    // QDesktopServices calls the handler by the slot name "open", so `open` must stay declared as
    // a slot for addresses to arrive here.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    LaunchAlerts::setUrlOpenerForTesting([this](const QUrl &url) { open(url); });
}

BrowserRecorder::~BrowserRecorder()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    LaunchAlerts::setUrlOpenerForTesting({});
}

void BrowserRecorder::open(const QUrl &url)
{
    opened.append(url);
}
