/*
 * Builds the X-PAD frames that carry one label and one image, for feeding to the decoder in the
 * order returned. The label's frame comes first, then the header's data group, then the body's
 * groups by segment number. Each group is cut up by add_data_group, and field_frame wraps each
 * piece in a frame. No state is kept here between calls.
 */
#include "hardening/slideshow_road.h"

#include <algorithm>

#include "korvane.h"
#include "tools/encode/data_group.h"
#include "tools/encode/label_segments.h"
#include "tools/encode/mot_writer.h"
#include "tools/encode/xpad_field.h"

namespace korvane::test {

namespace {

// Core, then TriggerTime "now".
std::vector<uint8_t> mot_header(uint32_t body_size) {
    return encode::mot_header(body_size, {encode::mot_trigger_now()});
}

// One variable X-PAD frame: a single CI (length indicator li, application
// type app), the end marker, then the subfield zero-filled to its length.
std::vector<uint8_t> field_frame(uint8_t app, int li, const std::vector<uint8_t> &payload) {
    return variable_xpad_frame(kRoadShape, encode::xpad_variable_field({{app, li, payload}}), true);
}

void add_data_group(Frames &frames, const std::vector<uint8_t> &group) {
    // The indicator goes first because the last subfield is zero-filled and does not show where
    // the group ends.
    frames.push_back(field_frame(encode::kAppDgli, 0, encode::data_group_length_indicator(group.size())));
    // A 60-byte group gives pieces of 24, 24 and 12 bytes, so four frames with the indicator.
    for (size_t i = 0; i < group.size(); i += 24) {
        const size_t n = std::min<size_t>(24, group.size() - i);
        frames.push_back(field_frame(i == 0 ? encode::kAppMotStart : encode::kAppMotCont, 5,
                                     std::vector<uint8_t>(group.begin() + i, group.begin() + i + n)));
    }
}

}  // namespace

std::vector<uint8_t> road_body(size_t size, uint32_t seed) {
    std::vector<uint8_t> body(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t &b : body) {
        // Unsigned wrap-around makes a seed give the same bytes on every run.
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    // Below four bytes the two markers would overlap or fall outside the body.
    if (size >= 4) {
        body[0] = 0xFF, body[1] = 0xD8;
        body[size - 2] = 0xFF, body[size - 1] = 0xD9;
    }
    return body;
}

Frames slideshow_road(const std::vector<uint8_t> &label, uint16_t transport_id, const std::vector<uint8_t> &body,
                      size_t segment_size) {
    Frames frames;
    // One only segment of charset 0 in a subfield of 12, 16 or 24 bytes.
    const std::vector<uint8_t> segment = encode::label_segment(false, true, true, 0, label.data(), label.size());
    // A 13-byte segment takes li 4 and three bytes of fill.
    const int li = segment.size() <= 12 ? 3 : segment.size() <= 16 ? 4 : 5;
    frames.push_back(field_frame(encode::kAppDlsStart, li, segment));

    add_data_group(frames,
                   encode::mot_data_group(3, transport_id, 0, true, mot_header(static_cast<uint32_t>(body.size()))));
    // Rounds up: 2000 bytes at 400 give 5 segments, 2001 give 6, the last of one byte. An empty
    // body gives none, and segment_size must not be zero.
    const size_t count = (body.size() + segment_size - 1) / segment_size;
    for (size_t i = 0; i < count; ++i) {
        const auto first = body.begin() + static_cast<std::ptrdiff_t>(i * segment_size);
        const auto last = body.begin() + static_cast<std::ptrdiff_t>(std::min(body.size(), (i + 1) * segment_size));
        add_data_group(frames, encode::mot_data_group(4, transport_id, static_cast<uint16_t>(i), i + 1 == count,
                                                      std::vector<uint8_t>(first, last)));
    }
    return frames;
}

}  // namespace korvane::test
