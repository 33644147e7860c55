#pragma once
// Whether a fetched web page can be shown, and if not, why, in words fit for the operator's
// screen. Only a 2xx answer with an HTML body is a page; an error status, another kind of body, a
// time-out or a broken transfer is a failed load. The reason never carries the page's address,
// which may hold the exam token.
#include <QString>

struct PageFetchFacts
{
    int networkError = 0;   // QNetworkReply::NetworkError
    int httpStatus = 0;     // 0 when no answer arrived
    QString contentType;    // the answer's Content-Type header, as sent
    bool timedOut = false;  // the transfer was ended by its time-out
};

namespace PageFetch {

// The reason the fetch is no page, or an empty text when it is one.
QString failureReason(const PageFetchFacts &facts);
// Whether a Content-Type names an HTML document ("text/html", "application/xhtml+xml").
bool isHtml(const QString &contentType);

} // namespace PageFetch
