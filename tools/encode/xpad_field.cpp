/*
 * Finds length indicators by searching kXpadSubfieldBytes, and builds a variable X-PAD field in
 * two passes, so that the whole CI list precedes the data.
 */
#include "tools/encode/xpad_field.h"

namespace korvane::encode {

int xpad_length_indicator(size_t bytes) {
    for (size_t i = 0; i < kXpadSubfieldBytes.size(); ++i)
        if (kXpadSubfieldBytes[i] == bytes) return static_cast<int>(i);
    return -1;
}

// The table ascends, so the first match is the smallest: 13 bytes give 4, the 16-byte subfield.
int xpad_length_indicator_for(size_t bytes) {
    for (size_t i = 0; i < kXpadSubfieldBytes.size(); ++i)
        if (kXpadSubfieldBytes[i] >= bytes) return static_cast<int>(i);
    return -1;
}

std::vector<uint8_t> xpad_variable_field(const std::vector<XpadSubfield> &subfields) {
    std::vector<uint8_t> xpad;
    for (const XpadSubfield &s : subfields) xpad.push_back(xpad_ci(s.length_indicator, s.app_type));
    if (subfields.size() < 4) xpad.push_back(kAppEndMarker);
    for (const XpadSubfield &s : subfields) {
        const size_t length = kXpadSubfieldBytes[static_cast<size_t>(s.length_indicator & 7)];
        const size_t n = s.data.size() < length ? s.data.size() : length;
        xpad.insert(xpad.end(), s.data.begin(), s.data.begin() + static_cast<std::ptrdiff_t>(n));
        // Pads to the announced length: 5 bytes under indicator 1 (6 bytes) gain one zero.
        xpad.resize(xpad.size() + length - n, 0);
    }
    return xpad;
}

}  // namespace korvane::encode
