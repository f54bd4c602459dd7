// korvane_decoder_set_slideshow_app_type: a decoder set to another X-PAD
// application type reads the slideshow there and no longer under 12 and 13;
// the type is checked; decoders keep their own type.
#include <gtest/gtest.h>

#include "decoder/decoder_fixture.h"
#include "support/pad_stream.h"

namespace korvane::test {
namespace {

using Bytes = std::vector<uint8_t>;

const FrameShape kShape{48, 128};

// The stream of one slide, its MOT data groups under types 12 and 13.
Bytes slide_stream() {
    PadItem item;
    item.is_label = false;
    item.slide.transport_id = 7;
    item.slide.content_name = {0x00, 's', '.', 'j', 'p', 'g'};
    item.slide.body = Bytes(2500, 0x5A);
    item.slide.body[0] = 0xFF;
    item.slide.body[1] = 0xD8;
    return pad_stream({item}, kShape);
}

// The same with every contents indicator of type 12 or 13 renumbered to
// type and type + 1. Each frame of the stream holds one CI, X-PAD byte 0.
Bytes renumbered(Bytes stream, uint8_t type) {
    const size_t length = frame_bytes(kShape);
    const size_t ci = length - 3 - static_cast<size_t>(scf_crc_bytes(kShape));
    for (size_t at = 0; at + length <= stream.size(); at += length) {
        uint8_t &b = stream[at + ci];
        if ((b & 0x1F) == 12)
            b = static_cast<uint8_t>((b & 0xE0) | type);
        else if ((b & 0x1F) == 13)
            b = static_cast<uint8_t>((b & 0xE0) | (type + 1));
    }
    return stream;
}

size_t slides_decoded(const Bytes &stream, int type) {
    Recorder rec;
    const korvane_events events = Recorder::events();
    korvane_decoder *d = korvane_decoder_new(&events, &rec);
    if (type >= 0) {
        EXPECT_EQ(korvane_decoder_set_slideshow_app_type(d, uint32_t(type)), 0);
    }
    const size_t length = frame_bytes(kShape);
    for (size_t at = 0; at + length <= stream.size(); at += length)
        feed_exact(d, Bytes(stream.begin() + long(at), stream.begin() + long(at + length)), length);
    korvane_decoder_free(d);
    return rec.slides.size();
}

TEST(SlideshowAppType, EachDecoderReadsItsOwnType) {
    const Bytes plain = slide_stream();
    const Bytes at20 = renumbered(plain, 20);
    ASSERT_NE(plain, at20);
    struct Row {
        const char *name;
        const Bytes &stream;
        int type;  // -1: not set
        size_t slides;
    };
    const Row rows[] = {
        {"default reads 12", plain, -1, 1},     {"12 set again", plain, 12, 1},
        {"20 ignores 12 and 13", plain, 20, 0}, {"20 reads 20 and 21", at20, 20, 1},
        {"default ignores 20", at20, -1, 0},    {"back to 12", plain, 12, 1},
    };
    for (const Row &row : rows) EXPECT_EQ(slides_decoded(row.stream, row.type), row.slides) << row.name;
}

TEST(SlideshowAppType, TypesOutsideTheRangeAreRefused) {
    korvane_decoder *d = korvane_decoder_new(nullptr, nullptr);
    for (uint32_t bad : {0u, 1u, 2u, 3u, 31u, 1000u})
        EXPECT_EQ(korvane_decoder_set_slideshow_app_type(d, bad), -1) << bad;
    for (uint32_t good : {4u, 12u, 30u}) EXPECT_EQ(korvane_decoder_set_slideshow_app_type(d, good), 0) << good;
    EXPECT_EQ(korvane_decoder_set_slideshow_app_type(nullptr, 12), -1);
    korvane_decoder_free(d);
}

}  // namespace
}  // namespace korvane::test
