#include "tools/input/superframe_header.h"

namespace korvane::tool {

namespace {

constexpr size_t kCrcBytes = 2;

}  // namespace

bool superframe_parse_header(ByteSpan bytes, size_t asf_bytes, SuperframeHeader &out) {
    SuperframeHeader h;
    const uint8_t params = bytes.at(2);
    h.dac_rate = params >> 6 & 1;
    h.sbr_flag = params >> 5 & 1;
    h.aac_channel_mode = params >> 4 & 1;
    h.ps_flag = params >> 3 & 1;
    h.mpeg_surround_config = params & 7;
    h.au_count = superframe_au_count(h.dac_rate, h.sbr_flag);
    h.au_start[0] = superframe_first_au_start(h.au_count);
    if (bytes.size() < h.au_start[0] || asf_bytes < h.au_start[0]) return false;
    for (size_t k = 1; k < h.au_count; ++k) {
        // Entry k - 1 of the table: 12 bits from bit 24 + 12 (k - 1).
        const size_t bit = 24 + 12 * (k - 1);
        const unsigned pair = bytes.at(bit / 8) << 8 | bytes.at(bit / 8 + 1);
        h.au_start[k] = (bit % 8 == 0) ? pair >> 4 : pair & 0xFFFu;
    }
    h.au_start[h.au_count] = asf_bytes;
    for (size_t k = 0; k < h.au_count; ++k)
        if (h.au_start[k + 1] <= h.au_start[k] || h.au_start[k + 1] - h.au_start[k] <= kCrcBytes) return false;
    out = h;
    return true;
}

void superframe_write_header(const SuperframeHeader &h, uint8_t *asf) {
    const size_t length = superframe_first_au_start(h.au_count);
    for (size_t i = 2; i < length; ++i) asf[i] = 0;
    asf[2] = static_cast<uint8_t>((h.dac_rate & 1) << 6 | (h.sbr_flag & 1) << 5 | (h.aac_channel_mode & 1) << 4 |
                                  (h.ps_flag & 1) << 3 | (h.mpeg_surround_config & 7));
    for (size_t k = 1; k < h.au_count; ++k) {
        const size_t bit = 24 + 12 * (k - 1);
        const auto v = static_cast<unsigned>(h.au_start[k] & 0xFFFu);
        if (bit % 8 == 0) {
            asf[bit / 8] = static_cast<uint8_t>(v >> 4);
            asf[bit / 8 + 1] = static_cast<uint8_t>((asf[bit / 8 + 1] & 0x0F) | (v & 0x0F) << 4);
        } else {
            asf[bit / 8] = static_cast<uint8_t>((asf[bit / 8] & 0xF0) | v >> 8);
            asf[bit / 8 + 1] = static_cast<uint8_t>(v & 0xFF);
        }
    }
}

}  // namespace korvane::tool
