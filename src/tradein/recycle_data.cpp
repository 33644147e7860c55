/*
 * Builds the JSON bodies sent to the trade-in partner (the store code with the machine and its
 * exam results, the customer's profile, the SMS code to send or verify) and reads its replies
 * strictly. A number in a reply counts only when it is a finite JSON number, and ids must also be
 * whole and no larger than 2^53. readStoreCodeReply turns a reply into a refusal, an acceptance
 * with its order, user and price, or a problem that names the fields at fault. describeShape gives
 * the log a reply's field types and size, never its values.
 */
#include "tradein/recycle_data.h"

#include <QJsonDocument>
#include <QStringList>

#include <cmath>
#include <limits>

namespace RecycleData {

// A key that does not read as an integer, or a value that does not read as an int, is skipped;
// marks 1, 0, -1 and -2 go to pass, failed, undone and unsupport, and any other mark is dropped.
// Example: {"12": 1, "7": -2, "x": 0} gives pass [12] and unsupport [7].
ExamArrays examArrays(const QVariantMap &examResult)
{
    ExamArrays out;
    for (auto it = examResult.cbegin(); it != examResult.cend(); ++it) {
        bool isCode = false;
        const qint64 code = it.key().toLongLong(&isCode);
        if (!isCode)
            continue;
        bool isMark = false;
        const int mark = it.value().toInt(&isMark);
        if (!isMark)
            continue;
        switch (mark) {
        case 1: out.pass.append(code); break;
        case 0: out.failed.append(code); break;
        case -1: out.undone.append(code); break;
        case -2: out.unsupport.append(code); break;
        default: break;
        }
    }
    return out;
}

QJsonObject storeCodeBody(const MachineFacts &machine, const QVariantMap &examResult, const QString &storeCode)
{
    const ExamArrays arrays = examArrays(examResult);
    // The failed codes go under "exams"; an unknown capacity is sent as JSON null.
    return QJsonObject{
        {QStringLiteral("actionCode"), QStringLiteral("enter_store_code")},
        {QStringLiteral("model"), machine.model},
        {QStringLiteral("serial"), machine.serial},
        {QStringLiteral("capacity"), machine.capacity ? QJsonValue(*machine.capacity) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("app_version"), machine.appVersion},
        {QStringLiteral("ram"), machine.ram},
        {QStringLiteral("market_name"), machine.marketName},
        {QStringLiteral("store_code"), storeCode},
        {QStringLiteral("pass"), arrays.pass},
        {QStringLiteral("exams"), arrays.failed},
        {QStringLiteral("undone"), arrays.undone},
        {QStringLiteral("unsupport"), arrays.unsupport},
    };
}

QJsonObject profileBody(const CustomerProfile &profile)
{
    return QJsonObject{
        {QStringLiteral("actionCode"), QStringLiteral("profile")},
        {QStringLiteral("username"), profile.username},
        {QStringLiteral("phone"), profile.phone},
        {QStringLiteral("gender"), QStringLiteral("M")},
        {QStringLiteral("birth"), QString()},
        {QStringLiteral("email"), profile.email},
        {QStringLiteral("address"), profile.address},
        {QStringLiteral("ssn"), profile.ssn},
    };
}

QJsonObject sendSmsCodeBody()
{
    return QJsonObject{{QStringLiteral("actionCode"), QStringLiteral("send_sms_code")}};
}

QJsonObject verifyCodeBody(const QString &smsCode)
{
    return QJsonObject{{QStringLiteral("actionCode"), QStringLiteral("verify_code")},
                       {QStringLiteral("sms_code"), smsCode}};
}

bool resultIs(const QJsonObject &reply, int value)
{
    const QJsonValue result = reply.value(QStringLiteral("result"));
    // The result must be a JSON number: the text "0" matches no value.
    return result.isDouble() && result.toDouble() == value;
}

std::optional<double> numberField(const QJsonObject &reply, const QString &key)
{
    const QJsonValue v = reply.value(key);
    // A field that is missing, is text or is not finite gives nothing.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return v.toDouble();
}

std::optional<qint64> wholeNumber(double value)
{
    // Past 2^53 a double no longer holds every integer, so the id read could differ from the one
    // sent. The trunc test turns away 12.5 and keeps 12.0 as 12.
    constexpr double limit = 9007199254740992.0; // 2^53
    // NaN and the infinities fail the first test.
    if (!(std::fabs(value) <= limit) || std::trunc(value) != value)
        return std::nullopt;
    return qint64(value);
}

std::optional<qint64> integerField(const QJsonObject &reply, const QString &key)
{
    const std::optional<double> n = numberField(reply, key);
    if (!n)
        return std::nullopt;
    return wholeNumber(*n);
}

StoreCodeAnswer readStoreCodeReply(const QJsonObject &reply)
{
    StoreCodeAnswer out;
    // A refusal is checked first: it carries no other fields.
    if (resultIs(reply, -1)) {
        out.kind = StoreCodeAnswer::Refused;
        return out;
    }
    // Any other result, a missing one included, leaves a problem and no answer.
    if (!resultIs(reply, 0)) {
        out.problem = QStringLiteral("result is not the number 0 or -1");
        return out;
    }
    const std::optional<qint64> order = integerField(reply, QStringLiteral("order_id"));
    const std::optional<qint64> user = integerField(reply, QStringLiteral("user_id"));
    const std::optional<double> price = numberField(reply, QStringLiteral("price"));
    // Every faulty field is gathered so that one line names them all, e.g. "missing or mistyped:
    // order_id, price".
    QStringList wrong;
    if (!order)
        wrong << QStringLiteral("order_id");
    if (!user)
        wrong << QStringLiteral("user_id");
    // A price need not be whole, but a negative one counts as mistyped.
    if (!price || *price < 0)
        wrong << QStringLiteral("price");
    if (!wrong.isEmpty()) {
        out.problem = QStringLiteral("missing or mistyped: ") + wrong.join(QStringLiteral(", "));
        return out;
    }
    out.kind = StoreCodeAnswer::Accepted;
    out.orderId = *order;
    out.userId = *user;
    out.price = *price;
    return out;
}

QString describeShape(const QJsonObject &reply)
{
    QStringList fields;
    for (auto it = reply.constBegin(); it != reply.constEnd(); ++it) {
        const QJsonValue &v = it.value();
        const char *kind = v.isDouble() ? "number" : v.isString() ? "text" : v.isBool() ? "boolean"
                         : v.isArray() ? "array" : v.isObject() ? "object" : "null";
        fields << it.key() + QStringLiteral(": ") + QLatin1String(kind);
    }
    // Keys come in QJsonObject's sorted order, e.g. {"result":0,"price":12} gives "object of 2
    // fields (price: number, result: number), 23 bytes".
    return QStringLiteral("object of %1 fields (%2), %3 bytes")
        .arg(reply.size())
        .arg(fields.join(QStringLiteral(", ")))
        .arg(QJsonDocument(reply).toJson(QJsonDocument::Compact).size());
}

} // namespace RecycleData
