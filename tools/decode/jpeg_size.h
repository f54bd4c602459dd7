// Pixel size of a JPEG slide, read with libturbojpeg.
#pragma once

#include <optional>

#include "tools/common/byte_span.h"

namespace korvane::tool {

// Larger sides are taken as a header that lies: no slideshow image is near.
inline constexpr int kImageSideMax = 8192;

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

    // The size from the frame header once the whole image decodes (at the
    // smallest scale, every coefficient read): nothing for bytes that are no
    // JPEG, a truncated or corrupt image, or a side over kImageSideMax.
    std::optional<PixelSize> size(ByteSpan jpeg);

private:
    void *handle_ = nullptr;
};

}  // namespace korvane::tool
