#include "tradein/tradein_rules.h"

#include "service/form_encoding.h"
#include "tradein/recycle_data.h"

#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>

#include <limits>

namespace TradeInRules {

QString capacityText(const QVariantList &modelCapacity)
{
    QString text;
    for (const QVariant &capacity : modelCapacity)
        text += capacity.toString() + QStringLiteral(" GB ");
    return text;
}

QString cpuText(const QString &processorName, qint64 processorCount, const QString &processorSpeed)
{
    return QStringLiteral("%1 %2 cores %3 Ghz").arg(processorName).arg(processorCount).arg(processorSpeed);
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

QString receiptFileName(const QString &orderNumber)
{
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
