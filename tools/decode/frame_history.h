// The last few seconds of ETI frames, copied, so that a decoder that starts
// once the FIC has named its service (its label comes after FIG 0/2) still
// decodes the service from the first frame it has: the frames before it
// started are handed to it first. Fixed memory: kFrames frames of at most
// 6,144 bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "tools/input/eti_frame.h"

namespace korvane::tool {

class FrameHistory {
public:
    static constexpr size_t kFrames = 128;  // 3 s

    FrameHistory();
    // Keeps a copy of frame (index counting from 0).
    void keep(const EtiFrame &frame, uint64_t index);
    // Forgets every frame kept.
    void clear() { count_ = 0; }
    // Each kept frame from the oldest on, with its index, parsed again.
    void replay(const std::function<void(const EtiFrame &, uint64_t)> &each) const;

private:
    std::unique_ptr<uint8_t[]> storage_;
    size_t length_[kFrames] = {};
    uint64_t index_[kFrames] = {};
    uint64_t count_ = 0;
};

}  // namespace korvane::tool
