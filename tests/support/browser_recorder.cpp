#include "support/browser_recorder.h"

#include <QDesktopServices>

BrowserRecorder::BrowserRecorder()
{
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
}

BrowserRecorder::~BrowserRecorder()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void BrowserRecorder::open(const QUrl &url)
{
    opened.append(url);
}
