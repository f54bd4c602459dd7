/*
 * Encodes three bytes at a time as four characters of six bits, then pads a remainder of one or
 * two bytes with '='. base64 wraps base64_append, which adds to what the string already holds.
 */
#include "tools/report/base64.h"

namespace korvane::tool {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

void base64_append(std::string &out, ByteSpan bytes) {
    const size_t n = bytes.size();
    // Rounded up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve(out.size() + (n + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = (uint32_t{bytes.at(i)} << 16) | (uint32_t{bytes.at(i + 1)} << 8) | bytes.at(i + 2);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i < n) {
        const bool two = i + 1 < n;
        const uint32_t v = (uint32_t{bytes.at(i)} << 16) | (two ? uint32_t{bytes.at(i + 1)} << 8 : 0);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += two ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
}

std::string base64(ByteSpan bytes) {
    std::string out;
    base64_append(out, bytes);
    return out;
}

}  // namespace korvane::tool
