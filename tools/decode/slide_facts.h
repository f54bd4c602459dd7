// What a decode reports of a slide body besides its size: its SHA-256 and
// its pixel size (JPEG or PNG, by the body's signature).
//
// A slideshow sends the same few images again and again (a carousel): the
// hour of bench/tool_vs_read.sh delivers 12 images 180 times. A body equal
// byte for byte to one seen recently takes its facts from then, found by size
// and compared in full (memcmp, far cheaper than the digest), so that no two
// different bodies ever share a digest. The bodies kept are bounded in count
// and in bytes; the oldest goes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/byte_span.h"
#include "tools/decode/jpeg_size.h"

namespace korvane::tool {

struct SlideFacts {
    std::string sha256;  // 64 lower-case hex digits
    std::optional<PixelSize> pixels;
};

class SlideFactsCache {
public:
    static constexpr size_t kMaxEntries = 32;
    static constexpr size_t kMaxBytes = size_t{8} << 20;  // of bodies kept, in total

    // The facts of body: those of an equal body kept, else computed (and the
    // body kept when it fits the bounds). Valid until the next call.
    const SlideFacts &facts(ByteSpan body);

    // Bodies whose facts were computed, and those found again.
    uint64_t computed() const { return computed_; }
    uint64_t reused() const { return reused_; }

private:
    struct Entry {
        std::vector<uint8_t> body;
        SlideFacts facts;
    };

    JpegProbe jpeg_;
    std::vector<Entry> entries_;  // oldest first
    size_t kept_bytes_ = 0;
    SlideFacts last_;  // the facts of a body too large to keep
    uint64_t computed_ = 0;
    uint64_t reused_ = 0;
};

}  // namespace korvane::tool
