// Hands a stream to the library frame by frame, as a receiver would, and
// collects what its two callbacks report.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace korvane::test::build_stream {

struct Received {
    std::vector<std::pair<int, std::vector<uint8_t>>> labels;  // charset, bytes of each event 400
    std::vector<std::vector<uint8_t>> slides;                  // body of each event 402
};

// Frames are found with read_stream; each goes in from a buffer of exactly
// its length, so that the sanitizer build catches any read beyond it.
Received decode_with_library(const std::vector<uint8_t> &stream);

}  // namespace korvane::test::build_stream
