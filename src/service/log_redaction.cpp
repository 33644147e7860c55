#include "service/log_redaction.h"

#include <QRegularExpression>

QString redactSecrets(const QString &line)
{
    if (!line.contains(QLatin1String("TOKEN"), Qt::CaseInsensitive)
        && !line.contains(QLatin1String("ENTRANCE_CODE"))
        && !line.contains(QLatin1String("loginCode")))
        return line;
    // A key (optionally quoted) naming a secret, a separator (":", "=", " = "), then the value:
    // quoted up to its closing quote (the quotes stay), or bare up to a delimiter of dictionary,
    // form or JSON text.
    static const QRegularExpression pattern(QStringLiteral(
        R"re((["']?\b(?:ENTRANCE_CODE|loginCode|[A-Za-z_]*TOKEN|[A-Za-z_]*Token)\b["']?\s*[:=]\s*))re"
        R"re((?:"((?:[^"\\]|\\.)*)"|'([^']*)'|([^\s"',;&}\])]+)))re"));
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = pattern.globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += line.mid(last, m.capturedStart() - last);
        out += m.captured(1);
        if (m.capturedStart(2) >= 0)
            out += QStringLiteral("\"***\"");
        else if (m.capturedStart(3) >= 0)
            out += QStringLiteral("'***'");
        else
            out += QStringLiteral("***");
        last = m.capturedEnd();
    }
    out += line.mid(last);
    return out;
}
