// A batch of checked ETI(NI) frames, as a reader thread hands them to the
// decode: the frames' bytes, their views into those bytes, and the reader's
// counts as they stood after each frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tools/input/eti_frame.h"
#include "tools/input/eti_reader.h"

namespace korvane::tool {

struct EtiFrameBatch {
    // The frames' bytes: left uninitialised (a pool of batches is some
    // megabytes; their pages are first touched where frames are read in).
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity = 0;
    size_t used = 0;
    std::vector<EtiFrame> frames;
    std::vector<EtiCounts> counts;  // after each frame
    size_t count = 0;
    bool last = false;  // the input ended after these frames
    EtiStatus status = EtiStatus::End;
    EtiCounts final_counts;
    int read_errno = 0;

    // A block of raw frames read at offset and checked slot by slot
    // (EtiBlockReader): checks[i] is what slot i gave, its frame in frames
    // when Ok; broke when slot `slots` has no FSYNC or is not whole, so that
    // the frames from there on are for a reader that searches.
    uint64_t offset = 0;
    std::vector<EtiFrameCheck> checks;
    size_t slots = 0;
    bool broke = false;

    explicit EtiFrameBatch(size_t frames_at_most)
        : bytes(new uint8_t[frames_at_most * kEtiFrameBytes]),
          capacity(frames_at_most * kEtiFrameBytes),
          frames(frames_at_most),
          counts(frames_at_most),
          checks(frames_at_most) {}
};

}  // namespace korvane::tool
