#pragma once
// Parses the JSON text of a machine profile. Everything the parser would throw on (bad syntax, a
// number out of range such as 1e400) and nesting deeper than kMaxJsonDepth comes back as an error
// text instead: the readers of a profile walk it recursively, so an unbounded depth could exhaust
// the stack. Header-only, so that the tool stand-ins read profiles by the same rule.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace platform {

inline constexpr int kMaxJsonDepth = 128;

inline std::optional<nlohmann::json> parseBoundedJson(const char *begin, const char *end,
                                                      std::string &error)
{
    struct TooDeep
    {
    };
    const auto limitDepth = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json &) {
        if ((event == nlohmann::json::parse_event_t::object_start
             || event == nlohmann::json::parse_event_t::array_start)
            && depth >= kMaxJsonDepth)
            throw TooDeep{};
        return true;
    };
    try {
        return nlohmann::json::parse(begin, end, limitDepth);
    } catch (const TooDeep &) {
        error = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    } catch (const nlohmann::json::exception &e) {
        error = e.what();
    }
    return std::nullopt;
}

} // namespace platform
