/*
 * Turns bytes and numbers into hex text; hex_string() appends two digits per byte through
 * append_hex(), so leading zeros stay.
 */
#include "tools/common/byte_span.h"

namespace korvane::tool {

namespace {

constexpr char kLower[] = "0123456789abcdef";
constexpr char kUpper[] = "0123456789ABCDEF";

}  // namespace

std::string hex_string(ByteSpan bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (size_t i = 0; i < bytes.size(); ++i) append_hex(out, bytes.at(i), 2);
    return out;
}

void append_hex(std::string &out, uint32_t value, int digits, bool upper_case) {
    const char *alphabet = upper_case ? kUpper : kLower;
    // Counts the digits needed: 0x1A5 gives 3, even when digits is 2. Stopping at 8 keeps the
    // shift below 32.
    int count = 1;
    while (count < 8 && (value >> (4 * count)) != 0) ++count;
    if (count < digits) count = digits;
    for (int shift = 4 * (count - 1); shift >= 0; shift -= 4) out.push_back(alphabet[(value >> shift) & 0xF]);
}

}  // namespace korvane::tool
