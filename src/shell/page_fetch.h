#pragma once
// Whether a fetched web page can be shown, and if not, why, in words fit for the operator's
// screen. Only a 2xx answer with an HTML body is a page; an error status, another kind of body, a
// limit of the reply (its time, its size) or a broken transfer is a failed load. The reason never
// carries the page's address, which may hold the exam token.
#include <QString>

#include "service/api_error.h"

struct PageFetchFacts
{
    TransferFacts transfer;
    QString contentType;    // the answer's Content-Type header, as sent
};

namespace PageFetch {

// The reason the fetch is no page, or an empty text when it is one.
QString failureReason(const PageFetchFacts &facts);
// Whether a Content-Type names an HTML document ("text/html", "application/xhtml+xml").
bool isHtml(const QString &contentType);

} // namespace PageFetch
