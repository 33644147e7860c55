// The answers of the exam service and its neighbours, read as the program reads them: a body
// judged by the request layer, then every reader of a reply (RESULT, the sign-in reply, the
// description in the log), and the plain-text answers (version, retail partner, product name).
#include <QCoreApplication>

#include "fuzz_input.h"
#include "probes/product_name.h"
#include "service/api_error.h"
#include "service/custom_api.h"
#include "service/form_encoding.h"
#include "service/sign_in_reply.h"
#include "service/version_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QByteArray body = input.rest();

    const ApiOutcome outcome = CustomAPI::replyFromBody(body);
    const QVariant reply = outcome.ok ? outcome.reply : QVariant(CustomAPI::failureReply());
    const std::optional<int> code = ApiError::resultCode(reply);
    if (ApiError::succeeded(reply) != (code == 0))
        __builtin_trap();
    const SignInOutcome signIn = SignInReply::evaluate(reply, QStringLiteral("MacBookPro16,2"));
    // Only a RESULT of exactly 0 may start a run.
    if (signIn.kind != SignInOutcome::Kind::Refused && code != 0)
        __builtin_trap();
    (void)SignInReply::refusalText(signIn.result, QString());
    (void)FormEncoding::describe(reply);

    (void)VersionCheck::judge(QStringLiteral("3.2.1"), body);
    (void)SignInReply::RecycleCheck::verdictOf(body);
    (void)ProductName::parseReply(body);
    return 0;
}
