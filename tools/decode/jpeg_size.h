// Pixel size of a slide, read from its JPEG header with libturbojpeg.
#pragma once

#include <optional>

#include "tools/common/byte_span.h"

namespace korvane::tool {

struct PixelSize {
    int width = 0;
    int height = 0;
};

class JpegProbe {
public:
    JpegProbe();
    ~JpegProbe();
    JpegProbe(const JpegProbe &) = delete;
    JpegProbe &operator=(const JpegProbe &) = delete;

    // Nothing when the bytes do not begin with a JPEG header libturbojpeg
    // can read.
    std::optional<PixelSize> size(ByteSpan jpeg);

private:
    void *handle_ = nullptr;
};

}  // namespace korvane::tool
