#include "hardening/slideshow_road.h"

#include <algorithm>

#include "korvane.h"

namespace korvane::test {

namespace {

void append_crc(std::vector<uint8_t> &bytes) {
    const unsigned crc = crc_16_calc(bytes.data(), static_cast<uint16_t>(bytes.size() * 8));
    bytes.push_back(static_cast<uint8_t>(crc >> 8));
    bytes.push_back(static_cast<uint8_t>(crc));
}

// MSC data group with CRC, session header and a 2-byte transport id.
std::vector<uint8_t> data_group(int type, bool last, uint16_t number, uint16_t transport_id,
                                const std::vector<uint8_t> &segment) {
    std::vector<uint8_t> g = {static_cast<uint8_t>(0x70 | type), 0x00,
                              static_cast<uint8_t>((last ? 0x80 : 0x00) | (number >> 8)), static_cast<uint8_t>(number),
                              0x12, static_cast<uint8_t>(transport_id >> 8), static_cast<uint8_t>(transport_id),
                              static_cast<uint8_t>(segment.size() >> 8), static_cast<uint8_t>(segment.size())};
    g.insert(g.end(), segment.begin(), segment.end());
    append_crc(g);
    return g;
}

std::vector<uint8_t> mot_header(uint32_t body_size) {
    // Core, then TriggerTime "now" (PLI 2, ParamId 5, validity 0).
    const uint32_t header_size = 7 + 5;
    const uint64_t core = (uint64_t{body_size} << 28) | (uint64_t{header_size} << 15) | (2u << 9) | 1u;
    std::vector<uint8_t> h;
    for (int i = 6; i >= 0; --i) h.push_back(static_cast<uint8_t>(core >> (8 * i)));
    h.insert(h.end(), {0x85, 0x00, 0x00, 0x00, 0x00});
    return h;
}

// One variable X-PAD frame: a single CI (length indicator li, application
// type app), the end marker, then the subfield zero-filled to its length.
std::vector<uint8_t> field_frame(int app, int li, const std::vector<uint8_t> &payload) {
    static constexpr size_t kLengths[8] = {4, 6, 8, 12, 16, 24, 32, 48};
    std::vector<uint8_t> xpad = {static_cast<uint8_t>((li << 5) | app), 0x00};
    xpad.insert(xpad.end(), payload.begin(), payload.end());
    xpad.resize(2 + kLengths[li], 0);
    return variable_xpad_frame(kRoadShape, xpad, true);
}

void add_data_group(Frames &frames, const std::vector<uint8_t> &group) {
    std::vector<uint8_t> indicator = {static_cast<uint8_t>(group.size() >> 8 & 0x3F), static_cast<uint8_t>(group.size())};
    append_crc(indicator);
    frames.push_back(field_frame(1, 0, indicator));
    for (size_t i = 0; i < group.size(); i += 24) {
        const size_t n = std::min<size_t>(24, group.size() - i);
        frames.push_back(field_frame(i == 0 ? 12 : 13, 5, std::vector<uint8_t>(group.begin() + i, group.begin() + i + n)));
    }
}

}  // namespace

std::vector<uint8_t> road_body(size_t size, uint32_t seed) {
    std::vector<uint8_t> body(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t &b : body) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    if (size >= 4) {
        body[0] = 0xFF, body[1] = 0xD8;
        body[size - 2] = 0xFF, body[size - 1] = 0xD9;
    }
    return body;
}

Frames slideshow_road(const std::vector<uint8_t> &label, uint16_t transport_id, const std::vector<uint8_t> &body,
                      size_t segment_size) {
    Frames frames;
    std::vector<uint8_t> segment = {static_cast<uint8_t>(0x60 | (label.size() - 1)), 0x00};
    segment.insert(segment.end(), label.begin(), label.end());
    append_crc(segment);
    frames.push_back(field_frame(2, segment.size() <= 12 ? 3 : segment.size() <= 16 ? 4 : 5, segment));

    add_data_group(frames, data_group(3, true, 0, transport_id, mot_header(static_cast<uint32_t>(body.size()))));
    const size_t count = (body.size() + segment_size - 1) / segment_size;
    for (size_t i = 0; i < count; ++i) {
        const auto first = body.begin() + static_cast<std::ptrdiff_t>(i * segment_size);
        const auto last = body.begin() + static_cast<std::ptrdiff_t>(std::min(body.size(), (i + 1) * segment_size));
        add_data_group(frames, data_group(4, i + 1 == count, static_cast<uint16_t>(i), transport_id,
                                          std::vector<uint8_t>(first, last)));
    }
    return frames;
}

}  // namespace korvane::test
