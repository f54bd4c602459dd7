// The codec-independent ways in: DAB+ access units and bare PADs. The
// reference DAB+ streams give exactly their manifests through
// korvane_decoder_feed_aac_access_unit and the default decoder; a Layer II
// stream's PADs fed bare give what its frames give; and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "decoder_fixture.h"
#include "korvane.h"
#include "support/manifest.h"
#include "support/streams.h"

namespace korvane::test {
namespace {

using DecoderPtr = std::unique_ptr<korvane_decoder, decltype(&korvane_decoder_free)>;
using Bytes = std::vector<uint8_t>;

DecoderPtr make_decoder(Recorder &r) {
    const korvane_events events = Recorder::events();
    return DecoderPtr(korvane_decoder_new(&events, &r), korvane_decoder_free);
}

// Each AU from a heap block of exactly its size.
int feed_au_exact(korvane_decoder *d, const Bytes &au) {
    const std::unique_ptr<uint8_t[]> copy(new uint8_t[au.empty() ? 1 : au.size()]);
    if (!au.empty()) std::memcpy(copy.get(), au.data(), au.size());
    return d != nullptr ? korvane_decoder_feed_aac_access_unit(d, copy.get(), au.size())
                        : korvane_feed_aac_access_unit(copy.get(), au.size());
}

void feed_pad_exact(korvane_decoder *d, const Bytes &pad) {
    const std::unique_ptr<uint8_t[]> copy(new uint8_t[pad.empty() ? 1 : pad.size()]);
    if (!pad.empty()) std::memcpy(copy.get(), pad.data(), pad.size());
    if (d != nullptr)
        korvane_decoder_feed_pad(d, copy.get(), pad.size());
    else
        korvane_feed_pad(copy.get(), pad.size());
}

long aus_with_pad(const std::string &name) {
    const auto path = shared_file("streams/" + name + ".json");
    if (!path) return -1;
    const auto n = manifest_number(read_text(*path), {"pad_in_au", "aus_with_dse"});
    return n ? *n : -1;
}

class DabPlusStreams : public ::testing::TestWithParam<const char *> {};

TEST_P(DabPlusStreams, DecoderGivesTheManifestLabelsAndFirstSlides) {
    KORVANE_STREAM_OR_SKIP(s, GetParam());
    ASSERT_FALSE(s.frames.empty());
    Recorder r;
    DecoderPtr d = make_decoder(r);
    ASSERT_NE(d, nullptr);
    long found = 0;
    for (const Bytes &au : s.frames) {
        const int result = feed_au_exact(d.get(), au);
        ASSERT_GE(result, 0);
        found += result;
    }
    EXPECT_EQ(found, aus_with_pad(GetParam()));
    EXPECT_EQ(r.labels, s.labels);
    EXPECT_EQ(r.slides, s.slides);
}

TEST_P(DabPlusStreams, DefaultDecoderGivesTheSameThroughEventsAndCallbacks) {
    KORVANE_STREAM_OR_SKIP(s, GetParam());
    static std::vector<int> callbacks;
    callbacks.clear();
    audio_pad_init([](int event, int, int, int, uint8_t *) {
        callbacks.push_back(event);
        return 0;
    });
    mot_decoder_init([](int event, int, int, int, uint8_t *) {
        callbacks.push_back(event);
        return 0;
    });
    Recorder r;
    const korvane_events events = Recorder::events();
    korvane_set_events(&events, &r);
    for (const Bytes &au : s.frames) {
        if (feed_au_exact(nullptr, au) != 1) continue;
        // A fed PAD leaves the frame fields 0.
        ASSERT_EQ(audio_property.sampling_rate, 0);
        ASSERT_EQ(audio_property.bitrate, 0);
        ASSERT_EQ(audio_property.frame_length, 0);
        ASSERT_EQ(audio_property.scf_crc_length, 0);
    }
    korvane_set_events(nullptr, nullptr);
    audio_pad_exit();
    mot_decoder_exit();
    EXPECT_EQ(r.labels, s.labels);
    EXPECT_EQ(r.slides, s.slides);
    EXPECT_EQ(std::count(callbacks.begin(), callbacks.end(), RESPONSE_DLS), static_cast<long>(s.labels.size()));
}

INSTANTIATE_TEST_SUITE_P(Streams, DabPlusStreams, ::testing::ValuesIn(kDabPlusStreams), [](const auto &info) {
    std::string name = info.param;
    for (char &c : name)
        if (c == '-') c = '_';
    return name;
});

// The PAD of a Layer II frame, as it is carried: the X-PAD area up to the
// frame's start (at most 255 bytes), then the F-PAD.
Bytes frame_pad(const Bytes &frame, size_t scf_crc) {
    const size_t end = frame.size() - 2 - scf_crc;  // one past X-PAD byte 0
    const size_t xpad = end < 255 ? end : 255;
    Bytes pad(frame.begin() + static_cast<long>(end - xpad), frame.begin() + static_cast<long>(end));
    pad.push_back(frame[frame.size() - 2]);
    pad.push_back(frame[frame.size() - 1]);
    return pad;
}

// The same code after the PAD is found: frame by frame, the record a PAD
// leaves equals the frame's in every PAD field, and both decoders report
// the same labels and slides.
TEST(BarePad, LayerTwoPadsGiveWhatTheirFramesGive) {
    for (const char *name : {"stereo80-sls", "mono48-short", "lsf48-sls"}) {
        KORVANE_STREAM_OR_SKIP(s, name);
        SCOPED_TRACE(name);
        Recorder by_frame, by_pad;
        DecoderPtr df = make_decoder(by_frame), dp = make_decoder(by_pad);
        ASSERT_NE(df, nullptr);
        ASSERT_NE(dp, nullptr);
        for (size_t i = 0; i < s.frames.size(); ++i) {
            korvane_decoder_feed_frame(df.get(), s.frames[i].data(), s.frames[i].size());
            audio_property_t frame_view = *korvane_decoder_property(df.get());
            feed_pad_exact(dp.get(), frame_pad(s.frames[i], static_cast<size_t>(frame_view.scf_crc_length)));
            frame_view.sampling_rate = frame_view.bitrate = frame_view.frame_length = frame_view.scf_crc_length = 0;
            ASSERT_EQ(std::memcmp(&frame_view, korvane_decoder_property(dp.get()), sizeof frame_view), 0)
                << "frame " << i;
        }
        EXPECT_EQ(by_pad.labels, by_frame.labels);
        EXPECT_EQ(by_pad.slides, by_frame.slides);
        EXPECT_EQ(by_pad.labels, s.labels);
    }
}

// Label frames split into PADs: the X-PAD ends at pad[0] whatever the CI
// list announces, and a label continues over PADs fed one after the other.
TEST(BarePad, LabelsFromPadsAndNothingReadBeforeTheFirstByte) {
    Recorder r;
    DecoderPtr d = make_decoder(r);
    ASSERT_NE(d, nullptr);
    for (const Bytes &frame : label_frames(0, 15, "Korvane over bare PADs, forty bytes long"))
        feed_pad_exact(d.get(), frame_pad(frame, 4));
    ASSERT_EQ(r.labels.size(), 1u);
    EXPECT_EQ(std::string(r.labels[0].bytes.begin(), r.labels[0].bytes.end()),
              "Korvane over bare PADs, forty bytes long");

    // A CI list announcing a 24-byte subfield in a PAD of 10 X-PAD bytes:
    // the subfield is dropped, nothing before pad[0] is read.
    const Bytes frame = label_segment_frame(1, true, true, 15, "Cut short");
    Bytes pad = frame_pad(frame, 4);
    pad.erase(pad.begin(), pad.end() - 12);
    feed_pad_exact(d.get(), pad);
    const audio_property_t &p = *korvane_decoder_property(d.get());
    EXPECT_EQ(p.xpad_indicator, 2);
    EXPECT_EQ(p.ci_flag, 1);
    EXPECT_EQ(p.ci[0].app_type, 2u);
    EXPECT_EQ(r.labels.size(), 1u);
}

struct Refusal {
    const char *name;
    Bytes input;
    bool as_au;
    int result;    // for an AU
    bool cleared;  // the record is cleared (else left as it was)
};

// Every input that is no PAD: nothing is decoded; an AU leaves the record as
// it was, a refused PAD length clears it like a refused frame.
TEST(BarePad, RefusedInputsFeedNothing) {
    Bytes long_dse = {0x80, 255, 10};
    long_dse.resize(3 + 265, 0);
    Bytes past = {0x80, 255, 2};
    past.resize(3 + 100, 0);
    const Refusal cases[] = {
        {"PadOfNoBytes", {}, false, 0, true},
        {"PadOfOneByte", {0x20}, false, 0, true},
        {"PadOf258Bytes", Bytes(258, 0), false, 0, true},
        {"AuEmpty", {}, true, 0, false},
        {"AuChannelElementFirst", {0x20, 0x80, 2, 0x20, 0x02}, true, 0, false},
        {"AuDseCountZero", {0x80, 0, 0xE0}, true, 0, false},
        {"AuDseOneByte", {0x80, 1, 0x20}, true, 0, false},
        {"AuDseLongerThanAnyPad", long_dse, true, 0, false},
        {"AuDseCountPast", {0x80, 8, 1, 2, 3}, true, -1, false},
        {"AuDseEscapePast", past, true, -1, false},
        {"AuDseEscapeMissing", {0x80, 255}, true, -1, false},
    };
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        DecoderPtr d = make_decoder(r);
        ASSERT_NE(d, nullptr);
        // First a PAD that leaves a record and a continuation.
        const Bytes frame = label_segment_frame(0, true, false, 15, "First of two");
        feed_pad_exact(d.get(), frame_pad(frame, 4));
        const audio_property_t before = *korvane_decoder_property(d.get());
        ASSERT_EQ(before.xpad_indicator, 2);
        if (c.as_au)
            EXPECT_EQ(feed_au_exact(d.get(), c.input), c.result);
        else
            feed_pad_exact(d.get(), c.input);
        const audio_property_t &after = *korvane_decoder_property(d.get());
        const audio_property_t zero{};
        EXPECT_EQ(std::memcmp(&after, c.cleared ? &zero : &before, sizeof after), 0);
        EXPECT_TRUE(r.labels.empty());
    }
    EXPECT_EQ(korvane_decoder_feed_aac_access_unit(nullptr, nullptr, 0), 0);
    korvane_decoder_feed_pad(nullptr, nullptr, 2);
    Recorder r;
    DecoderPtr d = make_decoder(r);
    EXPECT_EQ(korvane_decoder_feed_aac_access_unit(d.get(), nullptr, 40), 0) << "null AU: no bytes";
}

// A PAD of F-PAD only, and the longest PAD: 255 X-PAD bytes.
TEST(BarePad, ShortestAndLongestPad) {
    Recorder r;
    DecoderPtr d = make_decoder(r);
    ASSERT_NE(d, nullptr);
    feed_pad_exact(d.get(), {0x10, 0x02});  // short X-PAD indicated, CI flag, no X-PAD bytes
    EXPECT_EQ(korvane_decoder_property(d.get())->xpad_indicator, 1);
    EXPECT_EQ(korvane_decoder_property(d.get())->ci[0].length_indicator, 0) << "no CI byte to read";
    Bytes longest(257, 0);
    // X-PAD byte 0 (pad[254]): one CI of 48 bytes, type 2; end marker.
    longest[254] = 0xE2;
    longest[253] = 0x00;
    longest[255] = 0x20;
    longest[256] = 0x02;
    feed_pad_exact(d.get(), longest);
    EXPECT_EQ(korvane_decoder_property(d.get())->ci[0].app_type, 2u);
    EXPECT_EQ(korvane_decoder_property(d.get())->ci[0].length_indicator, 7);
}

}  // namespace
}  // namespace korvane::test
