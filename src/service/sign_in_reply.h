#pragma once
// What a sign-in reply means: the facts to store (always), and whether the run can start, the
// service has no facts of this model, or the sign-in was refused.
#include <QString>
#include <QVariant>
#include <optional>

struct SignInOutcome
{
    enum class Kind {
        Accepted,       // RESULT 0 with the model's facts: build the run, keep the token
        NoModelInfo,    // RESULT 0 without them: the operator is sent to the web site
        Refused,        // any other RESULT (a missing or non-numeric one counts as -100)
    };
    Kind kind = Kind::Refused;
    int result = -100;
    std::optional<QVariantMap> macBookInfo; // MACBOOK_INFO; stored even on a refusal
    QVariantMap examConfig;                 // EXAM_CONFIG, or the built-in one
    bool builtInConfigUsed = false;
    QVariant examRule;                      // EXAM_RULE as it came (null when missing)
    QString examToken;                      // EXAM_TOKEN (used only when accepted)
    std::optional<QString> marketName;      // MARKET_NAME when it is a usable name
};

namespace SignInReply {

// The exam configuration used when the reply has none (twelve exams).
QVariantMap builtInExamConfig();

// Reads a reply (a map; anything else is a refusal with -100). `modelId` is the machine's model
// identifier: a MARKET_NAME equal to it is no market name.
SignInOutcome evaluate(const QVariant &reply, const QString &modelId);

// The retail partner's availability check, which a partner edition runs before the sign-in.
namespace RecycleCheck {
inline constexpr const char *kDefaultBase = "https://recycle.tessiv-exam.example/";
inline constexpr const char *kPath = "api/recycle/check";
inline constexpr int kTimeoutMs = 60000;
// The partner host (the environment variable TESSIV_RECYCLE_BASE overrides it, for tests).
QString baseAddress();
// {"device": model identifier, "market_name": marketing name, "device_type": "macbook"}, pretty-printed.
QByteArray body(const QString &modelId, const QString &marketName);
enum class Verdict {
    SignIn,        // "result" 0: the sign-in may start
    CannotRecycle, // "result" -1: the partner takes no such machine; the program ends
    Retry,         // any other answer, no answer, or one that is not a JSON object
};
Verdict verdictOf(const std::optional<QByteArray> &answer);
} // namespace RecycleCheck

// The operator's text of a refusal: the service's text for the code, and for -1 on a machine
// without a serial number the note that the serial number could not be read on a second line.
QString refusalText(int result, const QString &serialNumber);

} // namespace SignInReply
