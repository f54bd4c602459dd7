// The frames of one "slideshow road": a dynamic label and one JPEG image
// carried as MOT header and body data groups in variable X-PAD, each data
// group announced by a length indicator (EN 300 401, 7.4.5; EN 301 234).
#pragma once

#include <cstdint>
#include <vector>

#include "support/frames.h"

namespace korvane::test {

using Frames = std::vector<std::vector<uint8_t>>;

// 48 kHz, 80 kbit/s stereo: 240-byte frames, as in a typical DAB service.
inline constexpr FrameShape kRoadShape{48, 80, ChannelMode::Stereo};

// A stand-in JPEG body (SOI ... EOI) of size bytes, varied by seed.
std::vector<uint8_t> road_body(size_t size, uint32_t seed);

// Label (one only segment, at most 16 bytes), then the header of transport_id
// (ContentType 2 / 1, TriggerTime now), then the body in segments of
// segment_size bytes, 24 data group bytes per frame.
Frames slideshow_road(const std::vector<uint8_t> &label, uint16_t transport_id, const std::vector<uint8_t> &body,
                      size_t segment_size = 400);

}  // namespace korvane::test
