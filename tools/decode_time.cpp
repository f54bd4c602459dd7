/*
 * Formats a stream time with one snprintf; the widths are minimums, so 360,000,000 ms gives
 * 100:00:00.000.
 */
#include "tools/decode_time.h"

#include <cinttypes>
#include <cstdio>

namespace korvane::tool {

std::string format_stream_time(uint64_t ms) {
    char text[40];
    std::snprintf(text, sizeof text, "%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%03" PRIu64, ms / 3600000,
                  ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

}  // namespace korvane::tool
