#pragma once
// The trade-in partner's recycle-data request ("app/notebook/post/recycle/data"): the bodies of its
// four operations, chosen by "actionCode", and the reading of their replies. Plain functions.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace RecycleData {

inline constexpr const char *kPath = "app/notebook/post/recycle/data";

// The machine as the store code request describes it.
struct MachineFacts
{
    QString model;       // model identifier
    QString serial;
    std::optional<qint64> capacity; // the first disk's nominal capacity in GB (none: null)
    QString appVersion;
    QString ram;         // whole gigabytes as text
    QString marketName;
};

// The exam codes of ExamResult (code as decimal text -> mark) by mark: passed (1), failed (0),
// not tested (-1), not available (-2), in the map's order; other marks and keys that are no code
// go nowhere.
struct ExamArrays
{
    QJsonArray pass, failed, undone, unsupport;
};
ExamArrays examArrays(const QVariantMap &examResult);

// "enter_store_code": the machine, the exam summary and the store code as typed.
QJsonObject storeCodeBody(const MachineFacts &machine, const QVariantMap &examResult, const QString &storeCode);

struct CustomerProfile
{
    QString username, phone, email, address, ssn;
};
// "profile": the customer's details as typed, gender "M" and birth "".
QJsonObject profileBody(const CustomerProfile &profile);
QJsonObject sendSmsCodeBody();
QJsonObject verifyCodeBody(const QString &smsCode);

// Whether the reply's "result" is a JSON number equal to `value` (text such as "0" is not).
bool resultIs(const QJsonObject &reply, int value);
// A number that is whole and that a double holds exactly (at most 2^53 either way), as an integer.
std::optional<qint64> wholeNumber(double value);
// A JSON number that is a whole number within range.
std::optional<qint64> integerField(const QJsonObject &reply, const QString &key);
std::optional<double> numberField(const QJsonObject &reply, const QString &key);

// The store code reply: accepted with the partner's order, user and price, refused ("result" -1),
// or unreadable (any other result, or fields of the wrong type) with the reason.
struct StoreCodeAnswer
{
    enum Kind { Accepted, Refused, Unreadable } kind = Unreadable;
    qint64 orderId = 0;
    qint64 userId = 0;
    double price = 0;
    QString problem;
};
StoreCodeAnswer readStoreCodeReply(const QJsonObject &reply);

// A one-line description of a reply that shows its shape, never its values: its field names and
// kinds and its length ("object of 2 fields (result: number, message: text), 41 bytes").
QString describeShape(const QJsonObject &reply);

} // namespace RecycleData
