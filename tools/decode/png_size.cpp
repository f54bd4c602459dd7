#include "tools/decode/png_size.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace korvane::tool {

namespace {

struct Source {
    ByteSpan bytes;
    size_t pos = 0;
};

// Reading past the end is an error: libpng then leaves through longjmp.
void read_from(png_structp png, png_bytep out, png_size_t n) {
    auto *src = static_cast<Source *>(png_get_io_ptr(png));
    if (n > src->bytes.size() - src->pos) png_error(png, "truncated");
    std::memcpy(out, src->bytes.data() + src->pos, n);
    src->pos += n;
}

void quiet(png_structp, png_const_charp) {}

// Everything libpng may jump out of lives in plain storage the caller owns:
// no object with a destructor is between setjmp and longjmp.
bool decode(png_structp png, png_infop info, png_bytep row, size_t row_bytes, PixelSize &size) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (width == 0 || height == 0 || width > kImageSideMax || height > kImageSideMax) return false;
    if (png_get_rowbytes(png, info) > row_bytes) return false;
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row, nullptr);
    png_read_end(png, nullptr);
    size.width = static_cast<int>(width);
    size.height = static_cast<int>(height);
    return true;
}

}  // namespace

std::optional<PixelSize> png_pixel_size(ByteSpan bytes) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet, quiet);
    if (png == nullptr) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return std::nullopt;
    }
    Source src{bytes, 0};
    png_set_read_fn(png, &src, read_from);
    png_set_user_limits(png, kImageSideMax, kImageSideMax);
    // The widest row: 16-bit RGBA at the largest side.
    std::vector<png_byte> row(static_cast<size_t>(kImageSideMax) * 8);
    PixelSize size;
    const bool ok = decode(png, info, row.data(), row.size(), size);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) return std::nullopt;
    return size;
}

}  // namespace korvane::tool
