/*
 * Shrinks a JPEG by letting the decoder itself output a reduced size, which avoids a separate
 * resampling step. make() reads the header, picks a size, decodes to RGB and compresses that. Both
 * handles are opened once and reused, so calls on one object must not overlap.
 */
#include "tools/report/thumbnail.h"

#include <turbojpeg.h>

namespace korvane::tool {

namespace {
// Larger than any slide of the MOT slideshow profiles (320 x 240 up to
// 800 x 480 and a little more): a header claiming more is not decoded.
constexpr long kMaxPixels = 16L * 1024 * 1024;
constexpr int kQuality = 80;
}  // namespace

Thumbnailer::Thumbnailer() : decompressor_(tjInitDecompress()), compressor_(tjInitCompress()) {}

Thumbnailer::~Thumbnailer() {
    if (decompressor_ != nullptr) tjDestroy(decompressor_);
    if (compressor_ != nullptr) tjDestroy(compressor_);
}

std::optional<Thumbnail> Thumbnailer::make(ByteSpan jpeg, int max_width, int max_height) {
    // Either handle may be null if its creation failed; make() then gives no thumbnail.
    if (decompressor_ == nullptr || compressor_ == nullptr || jpeg.empty()) return std::nullopt;
    const auto size = static_cast<unsigned long>(jpeg.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(decompressor_, jpeg.data(), size, &width, &height, &subsampling, &colorspace) != 0)
        return std::nullopt;
    // Checked before the pixel buffer is allocated, since its size follows from the header.
    if (width <= 0 || height <= 0 || static_cast<long>(width) * height > kMaxPixels) return std::nullopt;
    if (width <= max_width && height <= max_height) return std::nullopt;

    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    if (factors == nullptr || count <= 0) return std::nullopt;
    // The largest reduction that fits, else the smallest size there is.
    int best_w = 0, best_h = 0;
    // Example: 800 x 600 in a 120 x 90 box gives 100 x 75 at 1/8, while 2/8 gives 200 x 150 and
    // does not fit.
    int small_w = width, small_h = height;
    for (int i = 0; i < count; ++i) {
        const int w = TJSCALED(width, factors[i]);
        const int h = TJSCALED(height, factors[i]);
        // Skips factors above 1, which would enlarge the slide.
        if (w <= 0 || h <= 0 || w > width) continue;
        if (w <= max_width && h <= max_height && w > best_w) {
            best_w = w;
            best_h = h;
        }
        if (w < small_w) {
            small_w = w;
            small_h = h;
        }
    }
    // Nothing fitted, so the result may exceed the box: 1600 x 1200 is still 200 x 150 at 1/8.
    if (best_w == 0) {
        best_w = small_w;
        best_h = small_h;
    }

    std::vector<uint8_t> pixels(static_cast<size_t>(best_w) * static_cast<size_t>(best_h) * 3);
    // A warning still leaves a usable picture, so only harder errors give up. The pitch of 0 means
    // tightly packed rows.
    if (tjDecompress2(decompressor_, jpeg.data(), size, pixels.data(), best_w, 0, best_h, TJPF_RGB, TJFLAG_FASTDCT) !=
            0 &&
        tjGetErrorCode(decompressor_) != TJERR_WARNING)
        return std::nullopt;
    // Null makes the library allocate the output, hence tjFree() on both paths below.
    unsigned char *out = nullptr;
    unsigned long out_size = 0;
    if (tjCompress2(compressor_, pixels.data(), best_w, 0, best_h, TJPF_RGB, &out, &out_size, TJSAMP_420, kQuality,
                    TJFLAG_FASTDCT) != 0) {
        tjFree(out);
        return std::nullopt;
    }
    Thumbnail thumb;
    thumb.jpeg.assign(out, out + out_size);
    thumb.width = best_w;
    thumb.height = best_h;
    tjFree(out);
    return thumb;
}

}  // namespace korvane::tool
