/*
 * Formats a link as an HTML anchor with an inline colour and underline; the address is fully
 * percent-encoded, then both parts are HTML-escaped.
 */
#include "shell/hyperlink.h"

namespace Hyperlink {

QString hyperlinkFromString(const QString &text, const QUrl &url, const QColor &textColor)
{
    return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:underline\">%3</a>")
        .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), textColor.name(QColor::HexRgb), text.toHtmlEscaped());
}

} // namespace Hyperlink
