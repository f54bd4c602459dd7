// Pixel sizes of slide bodies through libpng and libturbojpeg: whole images
// give their size; truncated, corrupt or lying ones give none.
#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/streams.h"
#include "tools/decode/jpeg_size.h"
#include "tools/decode/png_size.h"

namespace korvane::test {
using namespace korvane::tool;
namespace {

using Bytes = std::vector<uint8_t>;

// libpng's write callback: png_get_io_ptr returns the pointer given to png_set_write_fn, here the
// caller's Bytes, and each call adds its piece at the end. That vector must therefore outlive the
// writing.
void append(png_structp png, png_bytep data, png_size_t n) {
    auto *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// An RGBA image of width x height with a gradient, optionally interlaced.
Bytes make_png(int width, int height, bool interlaced = false) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so a failed encode ends as an empty result,
    // which the size test rejects with its first assertion.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, append, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(width) * 4);
    // Seven passes for Adam7 and one without interlacing. libpng expects the full set of rows
    // again in each pass and picks the pixels it needs, so the rows are recomputed inside the pass
    // loop.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                png_byte *p = &row[static_cast<size_t>(x) * 4];
                // The casts keep the low eight bits, so the gradient wraps: at x = 40, y = 0 the
                // red value 280 becomes 24.
                p[0] = static_cast<png_byte>(x * 7 + y), p[1] = static_cast<png_byte>(y * 3), p[2] = 0x55;
                p[3] = static_cast<png_byte>(x ^ y);
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Compresses a patterned RGB image at quality 80 and returns an empty vector if that fails. The
// null buffer makes turbojpeg allocate the output, so it is copied out before tjFree. A pitch of 0
// means rows of width * 3 bytes without padding.
Bytes make_jpeg(int width, int height, int subsampling) {
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>((i * 37) ^ (i >> 7));
    tjhandle tj = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    Bytes out;
    if (tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, subsampling, 80, 0) == 0)
        out.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(tj);
    return out;
}

uint32_t crc_of(const Bytes &b, size_t from, size_t n) {
    return static_cast<uint32_t>(crc32(0, b.data() + from, static_cast<unsigned>(n)));
}

// The IHDR of a PNG (bytes 8..32) given another width, with its CRC made right.
Bytes with_width(Bytes png, uint32_t width) {
    // PNG integers are big-endian: a width of 4000 (0x0FA0) is stored as 00 00 0F A0.
    png[16] = static_cast<uint8_t>(width >> 24), png[17] = static_cast<uint8_t>(width >> 16);
    png[18] = static_cast<uint8_t>(width >> 8), png[19] = static_cast<uint8_t>(width);
    // A chunk's CRC covers its type and data but not its length field: 4 + 13 = 17 bytes from
    // offset 12, with the result stored at 29 to 32. Were the old CRC left in place, the image
    // could be refused for its checksum, and the width would go untested.
    const uint32_t crc = crc_of(png, 12, 17);
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return png;
}

// The image is held as a function, so it is built when its case runs and not while the cases are
// registered. The width and height count only when sized is true; the other rows put 0 there.
struct Case {
    const char *note;
    std::function<Bytes()> bytes;
    bool sized;
    int width, height;
};

class ImageSize : public ::testing::TestWithParam<Case> {};

TEST_P(ImageSize, WholeImagesOnly) {
    const Bytes b = GetParam().bytes();
    ASSERT_FALSE(b.empty());
    JpegProbe jpeg;
    // The first byte picks the reader: 0x89 opens the PNG signature, and anything else goes to the
    // JPEG probe, including the bytes that are no image at all.
    const auto size = b[0] == 0x89 ? png_pixel_size(ByteSpan(b)) : jpeg.size(ByteSpan(b));
    ASSERT_EQ(size.has_value(), GetParam().sized) << GetParam().note;
    if (size) {
        EXPECT_EQ(size->width, GetParam().width) << GetParam().note;
        EXPECT_EQ(size->height, GetParam().height) << GetParam().note;
    }
}

// The drop must not exceed the size, since the unsigned subtraction would wrap to a huge length.
// The JPEG case that drops 4000 bytes relies on its image being larger than that.
Bytes cut(Bytes b, size_t drop) {
    b.resize(b.size() - drop);
    return b;
}

// Only shortens while keep is within the size; beyond it, resize would pad with zeros.
Bytes head(Bytes b, size_t keep) {
    b.resize(keep);
    return b;
}

// XOR with a nonzero constant guarantees that the byte changes, whatever it held.
Bytes flip(Bytes b, size_t at) {
    b[at] ^= 0x5A;
    return b;
}

// The cut points follow the formats: 12 bytes are a whole IEND chunk (length, type, CRC, no data),
// 33 are the signature plus IHDR (8 + 25), offset 60 lies past the IDAT header that starts at 33,
// and the last 2 bytes of a JPEG are its end marker. Cases are named by index because the notes
// hold spaces and punctuation, which test names may not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageSize,
    ::testing::Values(
        Case{"PNG", [] { return make_png(320, 240); }, true, 320, 240},
        Case{"interlaced PNG", [] { return make_png(33, 17, true); }, true, 33, 17},
        Case{"PNG without IEND", [] { return cut(make_png(320, 240), 12); }, false, 0, 0},
        Case{"PNG 2,000 bytes short", [] { return cut(make_png(320, 240), 2000); }, false, 0, 0},
        Case{"PNG cut to its header", [] { return head(make_png(8, 8), 33); }, false, 0, 0},
        Case{"PNG with a corrupt data byte", [] { return flip(make_png(64, 64), 60); }, false, 0, 0},
        Case{"PNG whose header claims more width than its data", [] { return with_width(make_png(16, 16), 4000); },
             false, 0, 0},
        Case{"PNG whose header claims a width over the bound", [] { return with_width(make_png(16, 16), 100000); },
             false, 0, 0},
        Case{"PNG signature only", [] { return Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}; }, false, 0, 0},
        Case{"JPEG 4:2:0", [] { return make_jpeg(320, 240, TJSAMP_420); }, true, 320, 240},
        Case{"JPEG grey", [] { return make_jpeg(17, 9, TJSAMP_GRAY); }, true, 17, 9},
        Case{"JPEG cut in half", [] { return cut(make_jpeg(320, 240, TJSAMP_420), 4000); }, false, 0, 0},
        Case{"JPEG without its end marker", [] { return cut(make_jpeg(320, 240, TJSAMP_420), 2); }, false, 0, 0},
        Case{"JPEG header only", [] { return head(make_jpeg(64, 64, TJSAMP_444), 200); }, false, 0, 0},
        Case{"not an image",
             [] {
                 // Opens with a JPEG start marker, so the probe meets a plausible beginning with
                 // no picture behind it.
                 return Bytes{0xFF, 0xD8, 0xFF, 0x00, 0x01};
             },
             false, 0, 0}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(ImageSize, ReferenceSlides) {
    KORVANE_SHARED_OR_SKIP(png_path, "streams/slides/pp1-star.png");
    KORVANE_SHARED_OR_SKIP(jpeg_path, "streams/slides/pp2-meadow.jpg");
    const Bytes png = korvane::test::read_file(png_path);
    const Bytes jpg = korvane::test::read_file(jpeg_path);
    const auto p = png_pixel_size(ByteSpan(png));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 320);
    EXPECT_EQ(p->height, 240);
    JpegProbe probe;
    const auto j = probe.size(ByteSpan(jpg));
    ASSERT_TRUE(j);
    EXPECT_EQ(j->width, 320);
    EXPECT_EQ(j->height, 240);
    // A valid JPEG is still no PNG: the PNG reader must refuse it rather than report a size.
    EXPECT_FALSE(png_pixel_size(ByteSpan(jpg)));
}

}  // namespace
}  // namespace korvane::test
