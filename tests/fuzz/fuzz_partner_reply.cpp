// The trade-in partner's replies, read as the trade-in pages read them: the envelope's judgement
// of status and body, the store code reply, the SMS and photo results, the print code with the
// receipt body made from it, the visual-exam codes with the condition rows they choose, and the
// price as the operator types it.
#include "fuzz_input.h"
#include "tradein/partner_request.h"
#include "tradein/recycle_data.h"
#include "tradein/tradein_rules.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t which = input.byte();
    if (which & 1) {
        const std::optional<double> price = TradeInRules::parsePrice(input.restAsText());
        if (price && !(std::isfinite(*price) && *price >= 0))
            __builtin_trap();
        if (price)
            (void)TradeInRules::currencyText(*price, QStringLiteral("en_US"));
        return 0;
    }
    // Mostly a 2xx status, so that the bodies are read.
    const int status = (which & 2) ? int(input.integer(2)) : 200 + (which >> 2) % 100;
    const PartnerReply reply = PartnerRequest::judge(status, input.rest());
    if (reply.ok && (status < 200 || status > 299))
        __builtin_trap();
    if (!reply.ok)
        return 0;
    const QJsonObject &object = reply.object;

    const RecycleData::StoreCodeAnswer answer = RecycleData::readStoreCodeReply(object);
    if (answer.kind == RecycleData::StoreCodeAnswer::Accepted && !(std::isfinite(answer.price) && answer.price >= 0))
        __builtin_trap();
    (void)RecycleData::resultIs(object, 0);
    (void)RecycleData::describeShape(object);

    if (const std::optional<QString> code = TradeInRules::printCodeOf(object)) {
        // The code is one value of the form, whatever it holds.
        const QByteArray body = TradeInRules::printExportBody(*code);
        if (!body.startsWith("print_code=") || body.count('=') != 1 || body.contains('&'))
            __builtin_trap();
    }

    // The visual-exam result is kept whole as the exterior result.
    const QVariantMap exterior = object.toVariantMap();
    const QList<qint64> codes = TradeInRules::visualExamCodes(exterior);
    if (codes.size() > exterior.value(QStringLiteral("visual_exam")).toList().size())
        __builtin_trap();
    (void)TradeInRules::hasVisualExam(exterior);
    (void)TradeInRules::displayConditionKey(codes);
    (void)TradeInRules::exteriorConditionKey(codes);
    (void)TradeInRules::accessoriesConditionKey(codes);
    return 0;
}
