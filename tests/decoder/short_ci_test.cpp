// A korvane_decoder routes a short X-PAD contents indicator by its
// application type, bits 4-0, and ignores the Rfa bits 7-5 (EN 300 401,
// 7.4.2.1); the default decoder keeps reading the whole byte.
#include <gtest/gtest.h>

#include <vector>

#include "decoder_fixture.h"
#include "korvane.h"

namespace korvane::test {
namespace {

// The frames with an Rfa bit set in every short X-PAD contents indicator.
std::vector<std::vector<uint8_t>> with_rfa_bit(const std::vector<std::vector<uint8_t>> &frames, uint8_t bit,
                                               size_t *changed) {
    korvane_decoder *probe = korvane_decoder_new(nullptr, nullptr);
    std::vector<std::vector<uint8_t>> out = frames;
    *changed = 0;
    for (auto &frame : out) {
        korvane_decoder_feed_frame(probe, frame.data(), frame.size());
        const audio_property_t &p = *korvane_decoder_property(probe);
        if (p.xpad_indicator != 1 || p.ci_flag != 1) continue;
        // X-PAD byte 0, the contents indicator, lies in front of the ScF-CRC.
        frame[static_cast<size_t>(p.frame_length - 3 - p.scf_crc_length)] |= bit;
        ++*changed;
    }
    korvane_decoder_free(probe);
    return out;
}

class ShortCiRfa : public ::testing::TestWithParam<uint8_t> {};

TEST_P(ShortCiRfa, DecoderStillGivesTheManifestLabels) {
    KORVANE_STREAM_OR_SKIP(s, "mono48-short");
    size_t changed = 0;
    const auto frames = with_rfa_bit(s.frames, GetParam(), &changed);
    ASSERT_GT(changed, 100u);

    Recorder r;
    const korvane_events events = Recorder::events();
    korvane_decoder *d = korvane_decoder_new(&events, &r);
    uint8_t ci_seen = 0;
    for (const auto &frame : frames) {
        korvane_decoder_feed_frame(d, frame.data(), frame.size());
        const audio_property_t &p = *korvane_decoder_property(d);
        if (p.xpad_indicator == 1 && p.ci_flag == 1) ci_seen |= p.ci[0].length_indicator;
    }
    korvane_decoder_free(d);
    EXPECT_EQ(r.labels, s.labels);
    EXPECT_EQ(ci_seen & GetParam(), GetParam()) << "the record shows the byte as broadcast";

    // The default decoder takes the whole byte as the type: nothing of it
    // is a label any more.
    Recorder own;
    korvane_set_events(&events, &own);
    audio_pad_init(nullptr);
    for (const auto &frame : frames) audio_gethering_pad(frame.data());
    audio_pad_exit();
    korvane_set_events(nullptr, nullptr);
    EXPECT_TRUE(own.labels.empty());
}

INSTANTIATE_TEST_SUITE_P(Bits, ShortCiRfa, ::testing::Values(0x20, 0x40, 0x80));

}  // namespace
}  // namespace korvane::test
