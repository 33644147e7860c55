/*
 * Rebuilds nested JSON from a form-encoded body: decodeForm cuts it at '&' and percent-decodes
 * each name and value, splitField breaks the name into bracket parts, and insert walks or creates
 * objects and arrays along them, asking holdsPath when a "[]" followed by more keys must open a
 * new array element. Example: "a[][x]=1&a[][y]=2&a[][x]=3" gives
 * {"a":[{"x":"1","y":"2"},{"x":"3"}]}.
 */
#include "form_decoding.h"

#include <vector>

namespace exam_service {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// "a[b][]" -> {"a", "b", ""}
std::vector<std::string> splitField(const std::string &field)
{
    std::vector<std::string> parts;
    const size_t open = field.find('[');
    // A name with no '[' or not ending in ']' is one plain key, so "a[b" stays "a[b".
    if (open == std::string::npos || field.back() != ']')
        return {field};
    parts.push_back(field.substr(0, open));
    size_t pos = open;
    while (pos < field.size() && field[pos] == '[') {
        const size_t close = field.find(']', pos);
        if (close == std::string::npos)
            return {field};
        parts.push_back(field.substr(pos + 1, close - pos - 1));
        pos = close + 1;
    }
    // Text after a bracket, as in "a[b]x]", ends the loop before the end of the name and makes the
    // whole name one key.
    return pos == field.size() ? parts : std::vector<std::string>{field};
}

// The first key below `node` that a path continues with, used to decide whether K[][sub] starts
// a new array element (when the last element already holds that key).
bool holdsPath(const nlohmann::json &node, const std::vector<std::string> &parts, size_t from)
{
    const nlohmann::json *cur = &node;
    for (size_t i = from; i < parts.size(); ++i) {
        // A nested "[]" always appends, so it counts as not held; the result is true only when
        // every key already exists and would be overwritten.
        if (parts[i].empty())
            return false;
        if (!cur->is_object() || !cur->contains(parts[i]))
            return false;
        cur = &(*cur)[parts[i]];
    }
    return true;
}

void insert(nlohmann::json &node, const std::vector<std::string> &parts, size_t i,
            const nlohmann::json &value)
{
    if (i == parts.size()) {
        // A repeated plain field keeps the last value: "a=1&a=2" gives "2".
        node = value;
        return;
    }
    const std::string &key = parts[i];
    if (key.empty()) {
        if (!node.is_array())
            node = nlohmann::json::array();
        if (i + 1 == parts.size()) {
            node.push_back(value);
            return;
        }
        if (node.empty() || !node.back().is_object() || holdsPath(node.back(), parts, i + 1))
            node.push_back(nlohmann::json::object());
        insert(node.back(), parts, i + 1, value);
        return;
    }
    if (!node.is_object())
        node = nlohmann::json::object();
    insert(node[key], parts, i + 1, value);
}

} // namespace

std::string percentDecode(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0
                   && hexValue(text[i + 2]) >= 0) {
            // "%41" gives 4*16+1 = 65, the letter 'A'; a '%' without two hex digits after it is
            // copied as is.
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

nlohmann::json decodeForm(const std::string &body)
{
    nlohmann::json root = nlohmann::json::object();
    size_t start = 0;
    // The <= lets the piece after the last '&' be read; an empty body gives one empty piece and so
    // an empty object.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const std::string pair = body.substr(start, end - start);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            // The name is decoded before it is split, so brackets sent as escapes still nest.
            const std::string field = percentDecode(pair.substr(0, eq));
            const nlohmann::json value = eq == std::string::npos
                ? nlohmann::json(nullptr)
                : nlohmann::json(percentDecode(pair.substr(eq + 1)));
            insert(root, splitField(field), 0, value);
        }
        start = end + 1;
    }
    return root;
}

} // namespace exam_service
