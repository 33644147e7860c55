#pragma once
// The wire form of the exam service's numbered requests: a parameter dictionary flattened into
// form fields (key[sub]=v for dictionaries, key[]=v per array element, keys in ascending order)
// and percent-encoded as UTF-8.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace FormEncoding {

// (field, value) pairs in wire order; a null value has a null QString as its value.
QList<QPair<QString, QString>> flatten(const QVariantMap &parameters);
// Percent-encodes everything but ASCII letters, digits and "-._~/?".
QByteArray percentEncode(const QString &text);
QByteArray encode(const QVariantMap &parameters);
// The text of a scalar value: numbers in decimal, booleans 1 or 0, dates as ISO 8601.
QString scalarText(const QVariant &value);

// A readable one-line description of a parameter dictionary or reply, for log lines.
QString describe(const QVariant &value);

} // namespace FormEncoding
