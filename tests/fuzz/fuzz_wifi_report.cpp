// The Wi-Fi test's readings of system text: the current network's name from the report of
// `system_profiler SPAirPortDataType`, and the system version that decides the location step.
#include "exams/ports/wifi_rules.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QString text = input.restAsText();
    const QString name = WifiRules::currentNetworkFromAirPortReport(text);
    // No current network is an empty name, never none; the name is made of the report's text.
    if (name.isNull() || name.size() > text.size())
        __builtin_trap();
    (void)WifiRules::locationStepApplies(text);
    return 0;
}
