// The macOS tool stand-ins' reading of a machine profile: any profile text, looked up for a
// recorded command and for injected failures (from the profile and from the environment's
// syntax). A bad profile is a ProfileError naming the file, a bad failure text an
// invalid_argument; nothing else may escape.
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "platform/bounded_json.h"
#include "profile_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QByteArray failures = input.bytes(input.byte());
    const QByteArray text = input.rest();
    std::string error;
    std::optional<nlohmann::json> document =
        platform::parseBoundedJson(text.constData(), text.constData() + text.size(), error);
    if (!document || !document->is_object())
        return 0;
    const macos_tools::Profile profile{"/nonexistent/fuzzed.json", std::move(*document)};
    const std::vector<std::string> argv{"system_profiler", "SPHardwareDataType"};
    try {
        (void)macos_tools::findInjectedFailure(profile, argv, failures.toStdString().c_str());
        (void)macos_tools::findRecorded(profile, argv);
    } catch (const macos_tools::ProfileError &e) {
        if (std::string(e.what()).rfind("/nonexistent/fuzzed.json: ", 0) != 0)
            __builtin_trap();
    } catch (const std::invalid_argument &) {
    }
    return 0;
}
