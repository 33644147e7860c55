/*
 * Interprets the sign-in service's reply and provides helpers for the partner availability check
 * and the refusal message. evaluate copies the reply's fields into a SignInOutcome, using
 * builtInExamConfig when EXAM_CONFIG is not a map, then picks the outcome kind from the result
 * code and whether MACBOOK_INFO came as a map. The RecycleCheck functions build the request body
 * and turn the partner's raw answer into a verdict. refusalText builds the operator's text for a
 * non-zero result.
 */
#include "service/sign_in_reply.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "app/custom_util.h"
#include "service/api_error.h"

namespace SignInReply {

namespace {

// Builds a map from Latin-1 keys in the order given; a repeated key keeps the later value.
QVariantMap numbers(std::initializer_list<std::pair<const char *, QVariant>> entries)
{
    QVariantMap map;
    for (const auto &[key, value] : entries)
        map.insert(QString::fromLatin1(key), value);
    return map;
}

} // namespace

QVariantMap builtInExamConfig()
{
    // One parameter map is shared by the "1005" and "1006" entries.
    const QVariantMap speakers = numbers({{"CONTINUE_HIT", 5}, {"PASS_FREQUENCY_COUNT", 4},
                                          {"TOLERANT_RANGE", 100}, {"VOLUME", 0.6}});
    return {
        {QStringLiteral("1040"), QVariantMap()},
        {QStringLiteral("1003"), numbers({{"FACE_DETECTION", 1}, {"QR_CODE_SCAN", 1}})},
        {QStringLiteral("1005"), speakers},
        {QStringLiteral("1006"), speakers},
        {QStringLiteral("1007"), numbers({{"CONTINUE_HIT", 5}, {"PASS_FREQUENCY_COUNT", 3}, {"TOLERANT_RANGE", 100}})},
        {QStringLiteral("1012"), numbers({{"STAGE", 1}})},
        {QStringLiteral("1014"), numbers({{"CYCLE_PASS_THRESHOLD", -1}, {"HEALTH_PASS_THRESHOLD", 0.6}})},
        {QStringLiteral("1015"), numbers({{"SPEED_DIFFERENT_TARGET", 0}})},
        {QStringLiteral("1016"), numbers({{"TEMPERATURE_DIFFERENCE", 15}})},
        {QStringLiteral("1018"), numbers({{"SIGNAL_STRENGTH", -100}, {"WEBSITE", QStringLiteral("https://www.wikipedia.org")}})},
        {QStringLiteral("1030"), numbers({{"VOLUME", 0.5}})},
        {QStringLiteral("1031"), numbers({{"MINIMUM_BATTERY_LEVEL", 20}, {"PASS_THRESHOULD", 10}, {"TEST_DURATION", 300}})},
    };
}

SignInOutcome evaluate(const QVariant &replyValue, const QString &modelId)
{
    SignInOutcome out;
    const QVariantMap reply = replyValue.toMap();

    const QVariant info = reply.value(QStringLiteral("MACBOOK_INFO"));
    // Only a map counts; any other type leaves macBookInfo unset, and that later selects
    // NoModelInfo for a result of 0.
    if (info.typeId() == QMetaType::QVariantMap)
        out.macBookInfo = info.toMap();
    const QVariant config = reply.value(QStringLiteral("EXAM_CONFIG"));
    if (config.typeId() == QMetaType::QVariantMap) {
        out.examConfig = config.toMap();
    } else {
        out.examConfig = builtInExamConfig();
        out.builtInConfigUsed = true;
    }
    // The rule is kept exactly as it came, and a missing token becomes "".
    out.examRule = reply.value(QStringLiteral("EXAM_RULE"));
    out.examToken = reply.value(QStringLiteral("EXAM_TOKEN")).toString();

    const QVariant name = reply.value(QStringLiteral("MARKET_NAME"));
    // A market name is kept only when it is a non-empty string that differs from modelId; a reply
    // that just repeats the model identifier gives none.
    if (name.typeId() == QMetaType::QString && !name.toString().isEmpty() && name.toString() != modelId)
        out.marketName = name.toString();

    out.result = ApiError::resultCodeOrFailure(reply);
    // Any non-zero result is a refusal even when MACBOOK_INFO came. With a result of 0, the
    // presence of MACBOOK_INFO separates Accepted from NoModelInfo.
    if (out.result != 0)
        out.kind = SignInOutcome::Kind::Refused;
    else
        out.kind = out.macBookInfo ? SignInOutcome::Kind::Accepted : SignInOutcome::Kind::NoModelInfo;
    return out;
}

namespace RecycleCheck {

QString baseAddress()
{
    // The same trimming and trailing-slash rule applies here as for the other base addresses.
    QString value = qEnvironmentVariable("TESSIV_RECYCLE_BASE").trimmed();
    if (value.isEmpty())
        return QString::fromLatin1(kDefaultBase);
    if (!value.endsWith(QLatin1Char('/')))
        value += QLatin1Char('/');
    return value;
}

QByteArray body(const QString &modelId, const QString &marketName)
{
    const QJsonObject object{{QStringLiteral("device"), modelId},
                             {QStringLiteral("market_name"), marketName},
                             {QStringLiteral("device_type"), QStringLiteral("macbook")}};
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

Verdict verdictOf(const std::optional<QByteArray> &answer)
{
    // No answer at all, such as a failed request, gives Retry.
    if (!answer)
        return Verdict::Retry;
    const QJsonDocument doc = QJsonDocument::fromJson(*answer);
    const QJsonValue result = doc.object().value(QStringLiteral("result"));
    // An answer that is not a JSON object, or whose result is missing or not a number, also gives
    // Retry. So do results such as 1 or 0.5, since only exactly 0 and -1 are matched below.
    if (!doc.isObject() || !result.isDouble())
        return Verdict::Retry;
    if (result.toDouble() == 0)
        return Verdict::SignIn;
    if (result.toDouble() == -1)
        return Verdict::CannotRecycle;
    return Verdict::Retry;
}

} // namespace RecycleCheck

QString refusalText(int result, const QString &serialNumber)
{
    const QString text = ApiError::getErrorStringFromResponse(result);
    // The second line is added only for -1 with an empty serial number; any other code, or -1 with
    // a serial, returns the service's text alone.
    if (result == -1 && serialNumber.isEmpty())
        return QStringLiteral("%1\n%2").arg(text, CustomUtil::localizedString(QStringLiteral("Alert_No_Serial_Number")));
    return text;
}

} // namespace SignInReply
