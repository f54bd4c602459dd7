/*
 * Writes each byte as two lower-case hex digits, high half first: 0x3F gives 3f, and no bytes give
 * an empty string.
 */
#include "tools/decode_bytes.h"

namespace korvane::tool {

std::string hex_string(ByteSpan bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(kDigits[bytes.at(i) >> 4]);
        out.push_back(kDigits[bytes.at(i) & 0x0F]);
    }
    return out;
}

}  // namespace korvane::tool
