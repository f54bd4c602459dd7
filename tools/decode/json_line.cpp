#include "tools/decode/json_line.h"

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

namespace korvane::tool {

namespace {

// Well-formed UTF-8 (The Unicode Standard, table 3-7): no overlong form, no
// surrogate, nothing beyond U+10FFFF; the same set nlohmann::json accepts.
bool valid_utf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const auto b0 = static_cast<uint8_t>(s[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        size_t more = 0;
        uint8_t lo = 0x80, hi = 0xBF;  // bounds of the second byte
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            more = 1;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            more = 2;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            more = 3;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (n - i <= more) return false;
        const auto b1 = static_cast<uint8_t>(s[i + 1]);
        if (b1 < lo || b1 > hi) return false;
        for (size_t k = 2; k <= more; ++k)
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

template <typename T>
void append_decimal(std::string &out, T value) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), static_cast<size_t>(end - digits.data()));
}

}  // namespace

void json_append_string(std::string &out, std::string_view value) {
    if (!valid_utf8(value)) {
        out += nlohmann::json(std::string(value)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    // Runs that need no escape (nearly all of a label) are copied at once.
    size_t run = 0;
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
        default:
            out += "\\u00";
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        }
    }
    out.append(value.substr(run));
    out.push_back('"');
}

void JsonLine::key(std::string_view name) {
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
