/*
 * Picks values out of JSON by searching its text, without parsing it. A key is matched in its
 * quotes wherever it next occurs, so order in the text counts and nesting does not.
 */
#include "support/manifest.h"

#include <cctype>
#include <cstdlib>

namespace korvane::test {

std::optional<long> manifest_number(const std::string &json, std::initializer_list<const char *> path) {
    size_t pos = 0;
    for (const char *key : path) {
        pos = json.find("\"" + std::string(key) + "\"", pos);
        if (pos == std::string::npos) return std::nullopt;
        // Steps over the key and its two quotes (5 for "sid"), so the next key is searched behind
        // this one.
        pos += std::string(key).size() + 2;
    }
    pos = json.find(':', pos);
    if (pos == std::string::npos) return std::nullopt;
    ++pos;
    while (pos < json.size() && std::isspace(static_cast<unsigned char>(json[pos]))) ++pos;
    // A quoted number, true or null gives nullopt rather than 0.
    if (pos >= json.size() || !(std::isdigit(static_cast<unsigned char>(json[pos])) || json[pos] == '-'))
        return std::nullopt;
    return std::strtol(json.c_str() + pos, nullptr, 10);
}

std::string manifest_object(const std::string &json, const char *key) {
    const size_t at = json.find("\"" + std::string(key) + "\"");
    if (at == std::string::npos) return {};
    const size_t open = json.find('{', at);
    if (open == std::string::npos) return {};
    const size_t close = json.find('}', open);
    if (close == std::string::npos) return {};
    return json.substr(open, close - open + 1);
}

std::vector<uint8_t> manifest_hex_bytes(const std::string &hex) {
    std::vector<uint8_t> bytes;
    // A single digit left at the end is dropped: "0aff1" gives 0x0a, 0xff.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

}  // namespace korvane::test
