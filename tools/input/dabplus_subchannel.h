// DAB+ access units out of a sub-channel, pushed in as the ETI frames bring
// it: 24 x s bytes every 24 ms, a superframe of 120 x s bytes every five
// frames (TS 102 563, 5.1). The slices are gathered until a superframe is
// whole, which the DAB+ superframe reader then checks (Fire code,
// Reed-Solomon, AU CRCs) and splits into AUs. A gathered run that is no
// superframe loses its first slice and waits for the next: within five
// frames the superframes are found again. At most one superframe is held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "tools/common/byte_span.h"

namespace korvane::tool {

class DabPlusSubchannel {
public:
    using AuSink = std::function<void(ByteSpan au)>;

    DabPlusSubchannel() { held_.reserve(120 * 48); }

    // Appends one frame's slice; hands the AUs of a superframe completed by
    // it to sink, in order.
    void push(ByteSpan slice, const AuSink &sink);
    // Drops what is held (a reconfiguration of the sub-channel).
    void reset() { held_.clear(); }

    uint64_t superframes() const { return superframes_; }
    uint64_t skipped_bytes() const { return skipped_; }

private:
    std::vector<uint8_t> held_;
    uint64_t superframes_ = 0;
    uint64_t skipped_ = 0;
};

}  // namespace korvane::tool
