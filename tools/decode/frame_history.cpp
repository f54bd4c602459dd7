/*
 * Keeps frames in a ring of fixed slots: count_ runs on without wrapping, and its remainder by
 * kFrames picks the slot that keep() overwrites.
 */
#include "tools/decode/frame_history.h"

#include <cstring>

namespace korvane::tool {

FrameHistory::FrameHistory() : storage_(new uint8_t[kFrames * kEtiFrameBytes]) {}

void FrameHistory::keep(const EtiFrame &frame, uint64_t index) {
    const size_t slot = count_ % kFrames;
    const size_t n = frame.bytes.size() < kEtiFrameBytes ? frame.bytes.size() : kEtiFrameBytes;
    std::memcpy(storage_.get() + slot * kEtiFrameBytes, frame.bytes.data(), n);
    length_[slot] = n;
    index_[slot] = index;
    ++count_;
}

void FrameHistory::replay(const std::function<void(const EtiFrame &, uint64_t)> &each) const {
    // With count_ at 130, frames 2 to 129 are replayed: slots 2 to 127, then 0 and 1.
    const uint64_t first = count_ > kFrames ? count_ - kFrames : 0;
    EtiFrame frame;
    for (uint64_t i = first; i < count_; ++i) {
        const size_t slot = i % kFrames;
        // A kept frame that no longer parses is skipped.
        if (parse_eti_frame(ByteSpan(storage_.get() + slot * kEtiFrameBytes, length_[slot]), frame) ==
            EtiFrameCheck::Ok)
            each(frame, index_[slot]);
    }
}

}  // namespace korvane::tool
