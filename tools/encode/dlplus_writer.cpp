/*
 * Encodes label tags as a command of one header byte and three bytes per tag, then cuts a finished
 * command into numbered segments with their own prefix and CRC. The two steps are separate calls,
 * the output of the first being the input of the second.
 */
#include "tools/encode/dlplus_writer.h"

#include <algorithm>

#include "tools/encode/crc16.h"

namespace korvane::encode {

namespace {

uint8_t marker(size_t v) { return static_cast<uint8_t>(std::min<size_t>(v, 127)); }

}  // namespace

std::vector<uint8_t> pad_dlplus_tags_command(bool item_toggle, bool item_running, const std::vector<LabelTag> &tags) {
    // The header byte holds count - 1 in two bits, so the count is kept within 1 to 4; tags after
    // the fourth are not sent.
    const size_t count = std::clamp<size_t>(tags.size(), 1, 4);
    std::vector<uint8_t> c{static_cast<uint8_t>((item_toggle ? 0x08 : 0) | (item_running ? 0x04 : 0) | (count - 1))};
    if (tags.empty()) {
        c.resize(4, 0);  // DUMMY (6.1)
        return c;
    }
    for (size_t k = 0; k < count; ++k) {
        c.push_back(static_cast<uint8_t>(tags[k].content_type & 0x7F));
        c.push_back(marker(tags[k].start));
        // The marker is length - 1: 12 characters are sent as 11. Length 0 is caught first because
        // the unsigned subtraction would wrap and end up as 127.
        c.push_back(marker(tags[k].length == 0 ? 0 : tags[k].length - 1));
    }
    return c;
}

std::vector<std::vector<uint8_t>> pad_dlplus_segments(const std::vector<uint8_t> &command, bool toggle, bool link) {
    std::vector<std::vector<uint8_t>> segments;
    // Rounds up: four tags make 13 bytes and fit one segment, while 17 bytes would need two, of 16
    // and 1.
    const size_t count = std::max<size_t>((command.size() + 15) / 16, 1);
    for (size_t i = 0; i < count; ++i) {
        const size_t begin = i * 16;
        const size_t n = std::min<size_t>(command.size() - begin, 16);
        const bool first = i == 0, last = i + 1 == count;
        std::vector<uint8_t> seg;
        seg.reserve(2 + n + 2);
        seg.push_back(static_cast<uint8_t>((toggle ? 0x80 : 0) | (first ? 0x40 : 0) | (last ? 0x20 : 0) | 0x10 | 0x2));
        // The first segment leaves the number bits at 0; later ones put their index in bits 6-4,
        // below the link bit. The low four bits hold the byte count less one.
        seg.push_back(static_cast<uint8_t>((link ? 0x80 : 0) | (first ? 0 : i << 4) | ((n - 1) & 0x0F)));
        seg.insert(seg.end(), command.begin() + static_cast<std::ptrdiff_t>(begin),
                   command.begin() + static_cast<std::ptrdiff_t>(begin + n));
        append_crc16(seg);
        segments.push_back(std::move(seg));
    }
    return segments;
}

}  // namespace korvane::encode
