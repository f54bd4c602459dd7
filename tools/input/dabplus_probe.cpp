/*
 * Recognises a superframe header by recomputing its Fire code, and finds the bit rate by trying
 * lengths in rising order until headers recur at that spacing.
 */
#include "tools/input/dabplus_probe.h"

namespace korvane::tool {

uint16_t dabplus_fire_code(ByteSpan bytes) {
    uint16_t crc = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool in = ((bytes.at(i) >> bit) & 1) != ((crc >> 15) & 1);
            crc = static_cast<uint16_t>(crc << 1);
            // 0x782F is g(x) without its x^16 term, which the shift has already pushed out.
            if (in) crc ^= 0x782F;
        }
    }
    return crc;
}

bool dabplus_superframe_at(ByteSpan stream, size_t offset) {
    if (offset + 11 > stream.size()) return false;
    const uint16_t sent = static_cast<uint16_t>((stream.at(offset) << 8) | stream.at(offset + 1));
    return dabplus_fire_code(stream.sub(offset + 2, 9)) == sent;
}

int dabplus_stream_kbps(ByteSpan stream) {
    if (!dabplus_superframe_at(stream, 0)) return 0;
    for (size_t s = 1; s <= 48; ++s) {
        const size_t length = 120 * s;
        if (stream.size() < length) break;
        bool ok = true;
        // Headers beyond the end are not tested: in 360 bytes, s = 3 passes untested once 1 and 2
        // have failed.
        for (size_t k = 1; k <= 2 && k * length + 11 <= stream.size(); ++k)
            ok = ok && dabplus_superframe_at(stream, k * length);
        if (ok) return static_cast<int>(8 * s);
    }
    return 0;
}

}  // namespace korvane::tool
