// Builds MP2 streams whose variable size X-PAD carries dynamic labels and
// MOT slideshow objects, framed as a DAB encoder frames them: label
// segments of application type 2 (EN 300 401, 7.4.5.2), and MSC data
// groups with a data group length indicator before each (application types
// 1, 12, 13; EN 300 401, 7.4.5.3 and 5.3.3) carrying MOT header and body
// segments (EN 301 234); all of it written by the broadcast encoder
// (tools/encode/).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/frames.h"

namespace korvane::test {

struct PadLabel {
    int charset = 0;             // four-bit DAB character set code
    std::vector<uint8_t> bytes;  // at most 128
};

struct PadSlide {
    uint16_t transport_id = 0;
    std::vector<uint8_t> content_name;  // the ContentName field: character set byte, then the name
    std::vector<uint8_t> body;
};

// What the stream carries, in order; each item is sent once.
struct PadItem {
    bool is_label = true;
    PadLabel label;
    PadSlide slide;
};

// Frames of shape (at least 96 kbit/s at 48 kHz, so that 50 X-PAD bytes
// fit): two frames without X-PAD, the items, two frames without X-PAD.
std::vector<uint8_t> pad_stream(const std::vector<PadItem> &items, const FrameShape &shape = {48, 128});

}  // namespace korvane::test
