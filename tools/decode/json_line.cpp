/*
 * Builds a JSON object by appending to a single string that starts as "{". Each value method first
 * calls key(), which adds the comma and the name, then appends its value and returns the builder
 * for chaining. finish() must come last, since it moves the string out.
 */
#include "tools/decode/json_line.h"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

#include "tools/common/byte_span.h"
#include "tools/text/utf8.h"

namespace korvane::tool {

namespace {

template <typename T>
void append_decimal(std::string &out, T value) {
    // The longest 64-bit values take 20 characters, sign included, so to_chars cannot run out of
    // room and its error code is not checked.
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), static_cast<size_t>(end - digits.data()));
}

}  // namespace

void json_append_string(std::string &out, std::string_view value) {
    if (!utf8_valid(value)) {
        out += nlohmann::json(std::string(value)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
    out.push_back('"');
    // Runs that need no escape (nearly all of a label) are copied at once.
    size_t run = 0;
    // For a"b the quote at index 1 first copies a, then its escape is added; b follows with the
    // last run after the loop.
    for (size_t i = 0; i < value.size(); ++i) {
        const auto b = static_cast<uint8_t>(value[i]);
        if (b >= 0x20 && b != '"' && b != '\\') continue;
        out.append(value.substr(run, i - run));
        run = i + 1;
        switch (b) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case 0x08: out += "\\b"; break;
        case 0x09: out += "\\t"; break;
        case 0x0A: out += "\\n"; break;
        case 0x0C: out += "\\f"; break;
        case 0x0D: out += "\\r"; break;
        default: out += "\\u"; append_hex(out, b, 4);
        }
    }
    out.append(value.substr(run));
    out.push_back('"');
}

void JsonLine::key(std::string_view name) {
    // A length of 1 means only the opening brace is there, so the first key gets no comma.
    if (out_.size() > 1) out_.push_back(',');
    out_.push_back('"');
    out_.append(name);
    out_ += "\":";
}

JsonLine &JsonLine::text(std::string_view name, std::string_view value) {
    key(name);
    json_append_string(out_, value);
    return *this;
}

JsonLine &JsonLine::plain(std::string_view name, std::string_view value) {
    key(name);
    out_.push_back('"');
    out_.append(value);
    out_.push_back('"');
    return *this;
}

JsonLine &JsonLine::null(std::string_view name) {
    key(name);
    out_ += "null";
    return *this;
}

JsonLine &JsonLine::signed_number(std::string_view name, int64_t value) {
    key(name);
    append_decimal(out_, value);
    return *this;
}

JsonLine &JsonLine::unsigned_number(std::string_view name, uint64_t value) {
    key(name);
    append_decimal(out_, value);
    return *this;
}

}  // namespace korvane::tool
