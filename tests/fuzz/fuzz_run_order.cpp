// The run-order rule: an exam rule as the service may send it (any JSON), under every combination
// of edition flags and model facts.
#include <QJsonDocument>

#include "app/run_order.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t bits = input.byte();
    EditionFlags flags;
    flags.enableAllExams = bits & 1;
    flags.addDesignatedExams = bits & 2;
    flags.enableOnlyDesignatedExams = bits & 4;
    flags.factoryMode = bits & 8;
    flags.noRecycleMode = bits & 16;
    flags.briskoVersion = bits & 32;
    flags.tavloVersion = bits & 64;
    const std::uint8_t modelBits = input.byte();
    ModelFacts model;
    model.isMacBook = modelBits & 1;
    model.isComputerHost = modelBits & 2;
    if (modelBits & 4)
        model.modelNameFromWeb = QStringLiteral("MacBook Pro (13-inch, 2020)");

    const QVariant rule = QJsonDocument::fromJson(input.rest()).toVariant();
    const RunOrder order = RunOrderBuilder::build(rule, flags, model, [](const QString &, uint) {});
    // The parts of the result agree with each other.
    if (order.testCount != order.testOrder.size() || order.allKeys.size() != order.checkKeys.size())
        __builtin_trap();
    (void)RunOrderBuilder::describe(order.testOrder);
    (void)RunOrderBuilder::describe(order.testDictionary);
    return 0;
}
