// The sign-in reply's model facts and exam configuration as the exam screens read them: the USB
// port counts and the fan test's required rise.
#include "exams/ports/usb_port_rules.h"
#include "exams/power/fan_rules.h"
#include "fuzz_input.h"
#include "service/custom_api.h"
#include "service/sign_in_reply.h"

#include <cmath>

namespace {

void checkFanTarget(const QString &modelId, const QString &processor, const QVariantMap &config, const QString &code)
{
    const FanRules::Target target = FanRules::speedDifferentTarget(modelId, processor, config, code);
    if (!(std::isfinite(target.value) && target.value >= 0 && target.value <= 100))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t which = input.byte();
    const ApiOutcome outcome = CustomAPI::replyFromBody(input.rest());
    if (!outcome.ok)
        return 0;
    const SignInOutcome signIn = SignInReply::evaluate(outcome.reply, QStringLiteral("MacBookPro16,2"));

    const UsbPortRules::PortCount count =
        UsbPortRules::portCount(signIn.macBookInfo.value_or(QVariantMap()), which & 1);
    if (count.testable() && (count.typeA < 0 || count.typeC < 0 || count.toSee > count.typeA + count.typeC))
        __builtin_trap();

    // The fan test's own code, and every entry of the configuration as if it were the fan's.
    const QString intel = QStringLiteral("Intel(R) Core(TM) i9-9880H CPU @ 2.30GHz");
    checkFanTarget(QStringLiteral("MacBookPro16,1"), intel, signIn.examConfig, QStringLiteral("1015"));
    for (auto it = signIn.examConfig.cbegin(); it != signIn.examConfig.cend(); ++it)
        checkFanTarget(QStringLiteral("MacBookPro16,1"), intel, signIn.examConfig, it.key());
    return 0;
}
