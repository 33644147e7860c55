/*
 * Turns a parameter map into form-encoded bytes. flattenMap and flattenValue walk nested maps,
 * hashes and lists depth first into (field, value) pairs, and scalarText gives each leaf its text.
 * encode then percent-encodes the pairs and joins them with '&'. For example, {"a": {"b": 1, "c":
 * [2, 3]}, "d": null} flattens to a[b]=1, a[c][]=2, a[c][]=3 and a bare d.
 */
#include "service/form_encoding.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>
#include <algorithm>

namespace FormEncoding {
namespace {

using Pairs = QList<QPair<QString, QString>>;

bool isMap(const QVariant &v)
{
    return v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash;
}

bool isList(const QVariant &v)
{
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
}

// Declared ahead because it and flattenMap call each other.
void flattenValue(const QString &field, const QVariant &value, Pairs &out);

void flattenMap(const QString &prefix, const QVariantMap &map, Pairs &out)
{
    // QVariantMap keeps its keys in ascending order already.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QString field = prefix.isEmpty() ? it.key()
                                               : prefix + QLatin1Char('[') + it.key()
                + QLatin1Char(']');
        flattenValue(field, it.value(), out);
    }
}

void flattenValue(const QString &field, const QVariant &value, Pairs &out)
{
    // A hash has no key order, so it is copied into a map first; its fields then come out in
    // ascending key order like a map's.
    if (value.typeId() == QMetaType::QVariantHash) {
        const QVariantHash hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
            map.insert(it.key(), it.value());
        flattenMap(field, map, out);
    } else if (isMap(value)) {
        flattenMap(field, value.toMap(), out);
    } else if (isList(value)) {
        const QVariantList list = value.toList();
        // Each element repeats the field with "[]"; an empty list adds no pair, so the field is
        // absent from the body.
        for (const QVariant &element : list)
            flattenValue(field + QStringLiteral("[]"), element, out);
    } else if (!value.isValid() || value.typeId() == QMetaType::Nullptr) {
        // An invalid or null value becomes a null QString, which encode writes as the field name
        // with no "=".
        out.append({field, QString()});
    } else {
        // A scalar always writes "=", even when its text is empty (a null QString marks null).
        const QString text = scalarText(value);
        out.append({field, text.isNull() ? QStringLiteral("") : text});
    }
}

} // namespace

QString scalarText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        // Booleans become "1" or "0" rather than QVariant's "true" or "false".
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QString:
        return value.toString();
    default:
        return value.toString();
    }
}

Pairs flatten(const QVariantMap &parameters)
{
    Pairs out;
    flattenMap(QString(), parameters, out);
    return out;
}

QByteArray percentEncode(const QString &text)
{
    // Leaves "/" and "?" unencoded along with the unreserved characters; "[" and "]" are encoded,
    // so a[b] goes out as a%5Bb%5D.
    return text.toUtf8().toPercentEncoding(QByteArrayLiteral("/?"));
}

QByteArray encode(const QVariantMap &parameters)
{
    QByteArrayList parts;
    for (const auto &[field, value] : flatten(parameters)) {
        if (value.isNull())
            parts.append(percentEncode(field));
        else
            parts.append(percentEncode(field) + '=' + percentEncode(value));
    }
    return parts.join('&');
}

QString describe(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("(null)");
    if (isMap(value) || isList(value))
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    return value.toString();
}

} // namespace FormEncoding
