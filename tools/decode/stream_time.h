// Stream time: how far into the stream a frame lies.
#pragma once

#include <cstdint>
#include <string>

namespace korvane::tool {

// Duration of one Layer II frame (1152 samples): 24 ms at 48 kHz, 48 ms at
// 24 kHz.
constexpr uint64_t frame_duration_ms(int khz) { return khz == 24 ? 48 : 24; }

// hh:mm:ss.mmm; the hours grow beyond two digits when they must.
std::string format_stream_time(uint64_t ms);

}  // namespace korvane::tool
