// Serial numbers, model identifiers and battery serials as the machine reports them, decoded
// against the bundled tables.
#include "fuzz_input.h"
#include "probes/battery_report.h"
#include "probes/model_dict.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const ModelDict dict;
    FuzzInput input(data, size);
    const int year = int(input.integer(2));
    const QString text = input.restAsText();
    const ProductionFacts facts = dict.decodeSerial(text);
    (void)correctedProduceYear(facts.year, text, year);
    (void)dict.firstModelYear(text);
    (void)dict.yearFittingModel(year, text, 2026);
    (void)dict.yearFittingModel(facts.year, QStringLiteral("Macmini9,1"), year);
    (void)dict.checkForModelName(text, year, text, text.right(4));
    (void)manufactureDateFromSerial(text, year);
    return 0;
}
