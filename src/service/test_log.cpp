/*
 * Builds and posts the test-log and extras request bodies. entry and singleRecordData shape a log
 * entry, and entryText turns it into JSON text through a recursive QVariant-to-JSON conversion
 * that stops at the first value with no JSON form. uploadBody and extrasBody wrap the results with
 * IMEI and exam token. post and postExtras send them once through postOnce, with request types 15
 * and 14.
 */
#include "service/test_log.h"

#include "service/custom_api.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <cmath>

namespace TestLog {
namespace {

constexpr uint kTestLogType = 15;
constexpr uint kResultUpdateType = 14;

// Declared ahead because maps and lists recurse back into jsonOf.
std::optional<QJsonValue> jsonOf(const QVariant &value, QString *error);

// The first value that cannot be converted aborts the whole map; the error text comes from the
// innermost failing value.
std::optional<QJsonValue> jsonOfMap(const QVariantMap &map, QString *error)
{
    QJsonObject object;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const std::optional<QJsonValue> v = jsonOf(it.value(), error);
        if (!v)
            return std::nullopt;
        object.insert(it.key(), *v);
    }
    return QJsonValue(object);
}

std::optional<QJsonValue> jsonOf(const QVariant &value, QString *error)
{
    // Writes the reason only when the caller asked for one.
    const auto fail = [error](const QString &why) -> std::optional<QJsonValue> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    switch (value.typeId()) {
    // An invalid or null variant becomes JSON null rather than an error.
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QJsonValue(QJsonValue::Null);
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // Signed and small unsigned integers pass through as 64-bit values, which QJsonValue
        // stores as double.
        return QJsonValue(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // 64-bit unsigned values go out as double, so values above 2^53 are rounded to the nearest
        // representable number.
        return QJsonValue(double(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // NaN and infinities have no JSON form; for example a Double of 1.0/0.0 fails with the
        // "Invalid number value" reason.
        if (!std::isfinite(d))
            return fail(QStringLiteral("Invalid number value (%1) in JSON write").arg(d));
        return QJsonValue(d);
    }
    case QMetaType::QString:
        return QJsonValue(value.toString());
    case QMetaType::QDateTime:
        // Dates with time keep milliseconds in ISO 8601; plain dates become yyyy-MM-dd.
        return QJsonValue(value.toDateTime().toString(Qt::ISODateWithMs));
    case QMetaType::QDate:
        return QJsonValue(value.toDate().toString(Qt::ISODate));
    case QMetaType::QVariantMap:
        return jsonOfMap(value.toMap(), error);
    case QMetaType::QVariantHash: {
        // Copied into a QVariantMap so hashes go through the same per-value checks as maps.
        QVariantMap map;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
            map.insert(it.key(), it.value());
        return jsonOfMap(map, error);
    }
    case QMetaType::QVariantList:
    // A QStringList converts through toList into plain strings.
    case QMetaType::QStringList: {
        QJsonArray array;
        const QVariantList list = value.toList();
        for (const QVariant &element : list) {
            const std::optional<QJsonValue> v = jsonOf(element, error);
            if (!v)
                return std::nullopt;
            array.append(*v);
        }
        return QJsonValue(array);
    }
    default:
        // Anything else, such as a QByteArray, fails with its type name in the reason.
        return fail(QStringLiteral("Invalid type in JSON write (%1)").arg(QString::fromLatin1(value.typeName())));
    }
}

void postOnce(uint type, const QVariantMap &body, QObject *context, Replied replied)
{
    // Both a context and a callback are needed to see the reply; with either missing the request
    // is still posted with an empty handler.
    if (context && replied)
        CustomAPI::postToServerWithType(
            type, body, context, [replied = std::move(replied)](const QVariant &reply, const QVariant &) { replied(reply); },
            body);
    else
        CustomAPI::postToServerWithType(type, body, static_cast<QObject *>(nullptr), CustomAPI::ReplyHandler(), body);
}

} // namespace

QVariantMap entry(const QString &name, const QVariant &result, const QVariantList &data)
{
    // REASON is always the empty string; callers supply only name, result and data.
    return {{QStringLiteral("EXAM"), name},
            {QStringLiteral("RESULT"), result},
            {QStringLiteral("REASON"), QString(QLatin1String(""))},
            {QStringLiteral("DATA"), data}};
}

QVariantList singleRecordData(const QString &name, const QVariant &record)
{
    return {QVariantMap{{name, record}}};
}

std::optional<QString> entryText(const QVariantMap &logEntry, QString *error)
{
    // Wrapping the entry in a one-element list makes the text a JSON array, for example [ {
    // "EXAM": ... } ].
    const std::optional<QJsonValue> value = jsonOf(QVariantList{logEntry}, error);
    if (!value)
        return std::nullopt;
    return QString::fromUtf8(QJsonDocument(value->toArray()).toJson(QJsonDocument::Indented));
}

QVariantMap uploadBody(const QString &exam, const std::optional<int> &outerResult, const QString &imei,
                       const QString &examToken, const QVariant &examLogJson)
{
    // Null IMEI or token strings become empty strings, so both keys are always present; RESULT is
    // added only when outerResult holds a value.
    QVariantMap body{{QStringLiteral("EXAM"), exam},
                     {QStringLiteral("IMEI"), imei.isNull() ? QString(QLatin1String("")) : imei},
                     {QStringLiteral("EXAM_TOKEN"), examToken.isNull() ? QString(QLatin1String("")) : examToken},
                     {QStringLiteral("EXAM_LOG_JSON"), examLogJson}};
    if (outerResult)
        body.insert(QStringLiteral("RESULT"), *outerResult);
    return body;
}

QVariantMap extrasBody(const QList<Extra> &extras, const QString &imei, const QString &examToken)
{
    QVariantList list;
    // One map per extra, in the order given; the value is stored as passed.
    for (const Extra &extra : extras)
        list.append(QVariantMap{{QStringLiteral("EXTRA_ID"), extra.id}, {QStringLiteral("RESULT"), extra.value}});
    return {{QStringLiteral("EXAM_TOKEN"), examToken.isNull() ? QString(QLatin1String("")) : examToken},
            {QStringLiteral("IMEI"), imei.isNull() ? QString(QLatin1String("")) : imei},
            {QStringLiteral("EXAM_EXTRAS"), list}};
}

void post(const QVariantMap &body, QObject *context, Replied replied)
{
    postOnce(kTestLogType, body, context, std::move(replied));
}

void postExtras(const QVariantMap &body, QObject *context, Replied replied)
{
    postOnce(kResultUpdateType, body, context, std::move(replied));
}

} // namespace TestLog
