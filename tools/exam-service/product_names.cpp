/*
 * Answers the product-name look-up: renderProductName takes the cc query parameter, compares it
 * exactly with the table's serial tails and returns an XML reply holding the matched name, or an
 * error reply holding the escaped tail.
 */
#include "product_names.h"

#include <array>
#include <utility>

namespace exam_service {

namespace {

// Serial tails of the simulated machines and their marketing names.
constexpr std::array<std::pair<const char *, const char *>, 5> kNames{{
    {"JG5J", "MacBook Pro (15-inch, 2018)"},
    {"Q6L4", "MacBook Pro (14-inch, 2021)"},
    {"J1", "MacBook Air (M2, 2022)"},
    {"JV3Q", "iMac (Retina 5K, 27-inch, 2019)"},
    {"4P", "Mac mini (M4, 2024)"},
}};

std::string xmlEscaped(const std::string &text)
{
    std::string out;
    // Escapes the four characters that matter in XML text; the tail is the only outside value the
    // reply holds.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

std::optional<std::string> renderProductName(const std::string &path,
                                             const std::multimap<std::string, std::string> &query)
{
    if (path != kPathProductName)
        return std::nullopt;
    const auto it = query.find("cc");
    const std::string tail = it == query.end() ? std::string() : it->second;
    for (const auto &[code, name] : kNames) {
        // Exact match only: "J1X" does not match "J1", and a missing cc compares as empty and gets
        // the error reply.
        if (tail == code)
            return std::string("<?xml version=\"1.0\" encoding=\"utf-8\" ?><root><name>CPU Name</name>"
                               "<configCode>") + name + "</configCode><locale>en_US</locale></root>";
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><root><error>unknown product code "
           + xmlEscaped(tail) + "</error><locale>en_US</locale></root>";
}

} // namespace exam_service
