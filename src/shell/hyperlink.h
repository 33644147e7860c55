#pragma once
// A clickable link as rich text: the text, linked to the URL's address, in the given colour and
// underlined. Text and address are escaped, so neither can add markup.
#include <QColor>
#include <QString>
#include <QUrl>

namespace Hyperlink {

QString hyperlinkFromString(const QString &text, const QUrl &url, const QColor &textColor);

} // namespace Hyperlink
