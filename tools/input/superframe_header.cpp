/*
 * Converts between the packed parameter byte with its 12-bit start table and SuperframeHeader.
 * Both directions size the table from the AU count: the parser derives it from the rate and SBR
 * flags, while the writer takes h.au_count as given, so the two must agree for the header to read
 * back.
 */
#include "tools/input/superframe_header.h"

namespace korvane::tool {

namespace {

constexpr size_t kCrcBytes = 2;

}  // namespace

bool superframe_parse_header(ByteSpan bytes, size_t asf_bytes, SuperframeHeader &out) {
    const uint8_t params = bytes.at(2);
    const int dac_rate = params >> 6 & 1;
    const int sbr_flag = params >> 5 & 1;
    const size_t au_count = superframe_au_count(dac_rate, sbr_flag);
    const size_t first = superframe_first_au_start(au_count);
    if (bytes.size() < first || asf_bytes < first) return false;
    // The table lies within the first bytes checked above. Entry k - 1 (for
    // AU k) is 12 bits from bit 24 + 12 (k - 1): two entries fill three bytes.
    const uint8_t *const table = bytes.data() + 3;
    std::array<size_t, kMaxAusPerSuperframe + 1> start{};
    start[0] = first;
    for (size_t k = 1; k < au_count; ++k) {
        const uint8_t *const p = table + 3 * ((k - 1) / 2);
        // Table bytes 0x12 0x34 0x56 give 0x123 for AU 1 and 0x456 for AU 2.
        start[k] = (k % 2 == 1) ? (size_t{p[0]} << 4 | p[1] >> 4) : (size_t{p[1]} & 0x0F) << 8 | p[2];
    }
    // This end mark lets the loop below check the last AU like the others.
    start[au_count] = asf_bytes;
    // After a start of 11, a next start of 13 fails and 14 passes.
    for (size_t k = 0; k < au_count; ++k)
        if (start[k + 1] <= start[k] + kCrcBytes) return false;
    // Nothing is stored before this point, so a failed parse leaves out unchanged.
    out.dac_rate = dac_rate;
    out.sbr_flag = sbr_flag;
    out.aac_channel_mode = params >> 4 & 1;
    out.ps_flag = params >> 3 & 1;
    out.mpeg_surround_config = params & 7;
    out.au_count = au_count;
    out.au_start = start;
    return true;
}

void superframe_write_header(const SuperframeHeader &h, uint8_t *asf) {
    const size_t length = superframe_first_au_start(h.au_count);
    // Clearing first also zeroes the padding nibble left by an even AU count.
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
