#include "tradein/tradein_rules.h"

#include "app/text_characters.h"

#include "service/form_encoding.h"
#include "tradein/recycle_data.h"

#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <limits>

namespace TradeInRules {

QString capacityText(const QVariantList &modelCapacity)
{
    QString text;
    for (const QVariant &capacity : modelCapacity)
        if (!capacity.toString().trimmed().isEmpty())
            text += capacity.toString() + QStringLiteral(" GB ");
    return text;
}

QString cpuText(const QString &processorName, qint64 processorCount, const QString &processorSpeed)
{
    // A value the Mac did not give goes with its unit.
    QStringList parts;
    if (!processorName.trimmed().isEmpty())
        parts << processorName;
    if (processorCount > 0)
        parts << QStringLiteral("%1 cores").arg(processorCount);
    if (!processorSpeed.trimmed().isEmpty())
        parts << QStringLiteral("%1 Ghz").arg(processorSpeed);
    return parts.join(u' ');
}

QString memoryText(const QString &physicalMemory)
{
    return physicalMemory.trimmed().isEmpty() ? QString() : QStringLiteral("%1 GB").arg(physicalMemory);
}

int testStatus(const QList<int> &checkKeys, int testCount)
{
    int counted = 0;
    for (int mark : checkKeys)
        if (mark == 1 || mark == -2)
            ++counted;
    return testCount - counted;
}

int notPassedCount(const QVariantMap &examResult)
{
    int count = 0;
    for (const QVariant &mark : examResult) {
        const int m = mark.toInt();
        if (m == -1 || m == 0)
            ++count;
    }
    return count;
}

std::optional<double> parsePrice(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,12}(\\.[0-9]{1,2})?$"));
    const QString trimmed = text.trimmed();
    if (!form.match(trimmed).hasMatch())
        return std::nullopt;
    return trimmed.toDouble();
}

QString currencyText(double price, const QString &localeName)
{
    return QLocale(localeName).toCurrencyString(price);
}

QList<qint64> visualExamCodes(const QVariantMap &exteriorResult)
{
    QList<qint64> codes;
    for (const QVariant &v : exteriorResult.value(QStringLiteral("visual_exam")).toList()) {
        switch (v.typeId()) {
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
            codes.append(v.toLongLong());
            break;
        case QMetaType::ULongLong:
            if (v.toULongLong() <= qulonglong(std::numeric_limits<qint64>::max()))
                codes.append(qint64(v.toULongLong()));
            break;
        case QMetaType::Double:
            // A code is a whole number: 77.9 is no code 77, and 1e300 none at all.
            if (const std::optional<qint64> code = RecycleData::wholeNumber(v.toDouble()))
                codes.append(*code);
            break;
        default:
            break;
        }
    }
    return codes;
}

bool hasVisualExam(const QVariantMap &exteriorResult)
{
    return !exteriorResult.value(QStringLiteral("visual_exam")).toList().isEmpty();
}

QString displayConditionKey(const QList<qint64> &codes)
{
    if (codes.contains(77) && codes.contains(95))
        return QStringLiteral("DisplayConditionOK");
    if (codes.contains(78) || codes.contains(79) || codes.contains(80))
        return QStringLiteral("DisplayConditionFail");
    return QStringLiteral("NoDisplayCondition");
}

QString exteriorConditionKey(const QList<qint64> &codes)
{
    for (qint64 code : {73, 74, 75, 76})
        if (codes.contains(code))
            return QStringLiteral("ExteriorCondition%1").arg(code);
    return QStringLiteral("NoExteriorCondition");
}

QString accessoriesConditionKey(const QList<qint64> &codes)
{
    // With no code at all nothing was checked, so nothing can be said of a charger or a box.
    if (codes.isEmpty())
        return QStringLiteral("NoAccessoriesCondition");
    if (codes.contains(85) && codes.contains(87))
        return QStringLiteral("HasChargerAndBox");
    if (codes.contains(85) && codes.contains(88))
        return QStringLiteral("HasChargerNoBox");
    if (codes.contains(86) && codes.contains(87))
        return QStringLiteral("NoChargerHasBox");
    return QStringLiteral("NoChargerNoBox");
}

QString jpegDataUrl(const QByteArray &jpeg)
{
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64());
}

QJsonObject idCardBody(qint64 orderId, qint64 userId, const QByteArray &frontJpeg, const QByteArray &backJpeg)
{
    return QJsonObject{
        {QStringLiteral("api_recycleId"), orderId},
        {QStringLiteral("front_pic"), jpegDataUrl(frontJpeg)},
        {QStringLiteral("back_pic"), jpegDataUrl(backJpeg)},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("fpic_orient"), 0},
        {QStringLiteral("bpic_orient"), 0},
    };
}

QJsonObject printCodeBody(qint64 orderId, qint64 userId)
{
    return QJsonObject{{QStringLiteral("order_id"), orderId}, {QStringLiteral("user_id"), userId}};
}

std::optional<QString> printCodeOf(const QJsonObject &reply)
{
    if (!RecycleData::resultIs(reply, 0))
        return std::nullopt;
    // The partner sends the code as text or as a number; a number counts only when it is whole
    // (1e21 or 7.5 are no code).
    const QJsonValue code = reply.value(QStringLiteral("print_code"));
    if (code.isString() && !code.toString().isEmpty())
        return code.toString();
    if (const std::optional<qint64> number = RecycleData::integerField(reply, QStringLiteral("print_code")))
        return QString::number(*number);
    return std::nullopt;
}

QByteArray printExportBody(const QString &printCode)
{
    return FormEncoding::encode(QVariantMap{{QStringLiteral("print_code"), printCode}});
}

bool isPdf(const QByteArray &data)
{
    return data.startsWith("%PDF");
}

QString suggestedFileName(const QByteArray &contentDisposition)
{
    // Parameters after the disposition type: name=token, name="quoted \"string\"", or
    // filename*=charset'language'percent-encoded (RFC 6266, RFC 8187).
    QString plain;
    QString extended;
    const QByteArray &h = contentDisposition;
    qsizetype i = h.indexOf(';');
    while (i >= 0 && i < h.size()) {
        ++i; // past ';'
        while (i < h.size() && (h[i] == ' ' || h[i] == '\t'))
            ++i;
        const qsizetype eq = h.indexOf('=', i);
        if (eq < 0)
            break;
        const QByteArray name = h.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        while (i < h.size() && (h[i] == ' ' || h[i] == '\t'))
            ++i;
        QByteArray value;
        if (i < h.size() && h[i] == '"') {
            for (++i; i < h.size() && h[i] != '"'; ++i) {
                if (h[i] == '\\' && i + 1 < h.size())
                    ++i;
                value += h[i];
            }
            i = h.indexOf(';', i);
        } else {
            const qsizetype end = h.indexOf(';', i);
            value = h.mid(i, end < 0 ? -1 : end - i).trimmed();
            i = end;
        }
        if (name == "filename") {
            plain = QString::fromUtf8(value);
        } else if (name == "filename*") {
            const qsizetype first = value.indexOf('\'');
            const qsizetype second = first < 0 ? -1 : value.indexOf('\'', first + 1);
            const QByteArray charset = first < 0 ? QByteArray() : value.left(first).toLower();
            if (second >= 0 && (charset == "utf-8" || charset == "iso-8859-1")) {
                const QByteArray bytes = QByteArray::fromPercentEncoding(value.mid(second + 1));
                extended = charset == "utf-8" ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
            }
        }
    }
    return extended.isEmpty() ? plain : extended;
}

QString receiptFileName(const QString &suggested, const QString &orderNumber)
{
    // The base name only: whatever stands before the last folder separator goes.
    QString base = suggested.mid(qMax(suggested.lastIndexOf(u'/'), suggested.lastIndexOf(u'\\')) + 1);
    if (base.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        base.chop(4);
    // Whole characters as a reader sees them (a letter with its marks, a syllable of an Indic
    // script), by the same character rules as the text cuts: a character is kept whole when it
    // begins with a letter or a digit and holds nothing but letters, digits and marks (joiners
    // included), or when it is a lone ".", "-" or "_"; any other run becomes one "_".
    const auto safe = [](const QString &character) {
        const QList<uint> points = character.toUcs4();
        if (points.size() == 1 && (points.front() == U'.' || points.front() == U'-' || points.front() == U'_'))
            return true;
        if (points.isEmpty() || !QChar::isLetterOrNumber(points.front()))
            return false;
        for (const uint point : points) {
            if (point == 0x200C || point == 0x200D) // the joiners of Indic and Arabic letters
                continue;
            if (!QChar::isLetterOrNumber(point) && !QChar::isMark(point))
                return false;
        }
        return true;
    };
    // The characters kept, each whole, with one "_" for each run left out between two of them.
    QStringList characters;
    bool gap = false; // unsafe characters were left out since the last one kept
    qsizetype from = 0;
    for (const qsizetype to : TextCharacters::ends(base)) {
        QString character = base.mid(from, to - from);
        from = to;
        if (!safe(character)) {
            gap = true;
            continue;
        }
        if (gap && !characters.isEmpty())
            characters.append(QStringLiteral("_"));
        gap = false;
        characters.append(std::move(character));
    }
    const auto isSeparator = [](const QString &character) {
        return character == QLatin1String(".") || character == QLatin1String("-") || character == QLatin1String("_");
    };
    // No hidden file and nothing a command line could take for an option.
    qsizetype first = 0;
    while (first < characters.size() && isSeparator(characters.at(first)))
        ++first;
    // The length cap, in bytes of the file system's UTF-8, falls between whole characters.
    QString stem;
    int bytes = 0;
    for (qsizetype i = first; i < characters.size(); ++i) {
        const int size = int(characters.at(i).toUtf8().size());
        if (bytes + size > kMaxReceiptStemBytes)
            break;
        bytes += size;
        stem += characters.at(i);
    }
    while (!stem.isEmpty() && (stem.back() == u'.' || stem.back() == u'_'))
        stem.chop(1);
    if (!stem.isEmpty())
        return stem + QStringLiteral(".pdf");

    QString kept;
    for (const QChar c : orderNumber) {
        if (kept.size() == 64)
            break;
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_')
            kept += c;
    }
    return kept.isEmpty() ? QStringLiteral("receipt.pdf") : QStringLiteral("receipt-%1.pdf").arg(kept);
}

bool opensInBrowser(const QUrl &url, const QString &brandDomain)
{
    // Web addresses only: the page's own content arrives as a data address that holds its links.
    const QString scheme = url.scheme().toLower();
    if (brandDomain.isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return false;
    return url.toString(QUrl::FullyEncoded).contains(brandDomain, Qt::CaseInsensitive);
}

} // namespace TradeInRules
