// The machine-profile loader of the simulated Mac, over any text a profile file may hold: it
// either builds a machine or refuses with a message naming the file.
#include "fuzz_input.h"
#include "platform/sim_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    QString error;
    const std::optional<platform::sim::Profile> profile =
        platform::sim::parseProfile(input.rest(), QStringLiteral("fuzzed.json"), &error);
    if (!profile && !error.startsWith(QLatin1String("fuzzed.json: ")))
        __builtin_trap();
    return 0;
}
