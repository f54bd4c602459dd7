// Small JPEG thumbnails of slides for the report's timeline, made with
// libturbojpeg: decoded at the largest of its scaling factors (n/8) that
// fits the box, then compressed again.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/common/byte_span.h"

namespace korvane::tool {

struct Thumbnail {
    std::vector<uint8_t> jpeg;
    int width = 0;
    int height = 0;
};

class Thumbnailer {
public:
    Thumbnailer();
    ~Thumbnailer();
    Thumbnailer(const Thumbnailer &) = delete;
    Thumbnailer &operator=(const Thumbnailer &) = delete;

    // Nothing when jpeg is no JPEG libturbojpeg decodes, or when it already
    // fits the box (the slide itself is then its thumbnail).
    std::optional<Thumbnail> make(ByteSpan jpeg, int max_width, int max_height);

private:
    void *decompressor_ = nullptr;
    void *compressor_ = nullptr;
};

}  // namespace korvane::tool
