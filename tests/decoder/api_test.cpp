// The korvane_decoder functions one by one: bad input, refused frames,
// reset, allocation failure, the events record and its size.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/alloc.h"
#include "decoder_fixture.h"
#include "korvane.h"
#include "support/frames.h"
#include "support/pad_stream.h"
#include "support/streams.h"

namespace korvane::test {
namespace {

using DecoderPtr = std::unique_ptr<korvane_decoder, decltype(&korvane_decoder_free)>;

// A null recorder gives a decoder without events. The events record is a local that ends with this
// function, so the tests rely on the decoder not needing it after korvane_decoder_new returns. The
// recorder itself is used for as long as frames are fed; tests declare it before the decoder so
// that it is destroyed last.
DecoderPtr make_decoder(Recorder *r, size_t events_size = sizeof(korvane_events)) {
    const korvane_events events = Recorder::events(events_size);
    return DecoderPtr(korvane_decoder_new(r != nullptr ? &events : nullptr, r), korvane_decoder_free);
}

// Compares the whole record byte by byte, so a single field left set is enough to fail. The
// decoder must not be null, because its property pointer would be null too.
bool property_is_clear(const korvane_decoder *d) {
    static const audio_property_t zero{};
    return std::memcmp(korvane_decoder_property(d), &zero, sizeof zero) == 0;
}

// A stream with one label and one slide, as hand-built frames.
std::vector<std::vector<uint8_t>> label_and_slide() {
    // The first byte of content_name is not part of the name: 0xF0 carries charset 15 in its high
    // half, and the events test expects "news.jpg" with charset 15. The label is 35 characters
    // long and the slide body 2,500 bytes, so both continue over several frames.
    PadItem label;
    label.label.charset = 15;
    const std::string text = "Morning show with the news at eight";
    label.label.bytes.assign(text.begin(), text.end());
    PadItem slide;
    slide.is_label = false;
    slide.slide.transport_id = 0x1234;
    slide.slide.content_name = {0xF0, 'n', 'e', 'w', 's', '.', 'j', 'p', 'g'};
    for (size_t i = 0; i < 2500; ++i) slide.slide.body.push_back(static_cast<uint8_t>(i * 7));
    return split_frames(pad_stream({label, slide}));
}

// The calls on a null decoder pass if they return at all. The frame length 384, left by a good
// frame, then serves as the witness that a null frame does not clear the record, unlike a frame
// that is too short.
TEST(DecoderBadInput, NullDecoderAndNullFrameAreIgnored) {
    const auto frame = no_xpad_frame(FrameShape{48, 128});
    korvane_decoder_free(nullptr);
    korvane_decoder_reset(nullptr);
    korvane_decoder_feed_frame(nullptr, frame.data(), frame.size());
    EXPECT_EQ(korvane_decoder_property(nullptr), nullptr);

    DecoderPtr d = make_decoder(nullptr);
    ASSERT_NE(d, nullptr);
    korvane_decoder_feed_frame(d.get(), frame.data(), frame.size());
    EXPECT_EQ(korvane_decoder_property(d.get())->frame_length, 384);
    korvane_decoder_feed_frame(d.get(), nullptr, 0);
    EXPECT_EQ(korvane_decoder_property(d.get())->frame_length, 384) << "a null frame changes nothing";
}

TEST(DecoderBadInput, WithoutEventsItDecodesAndReportsNothing) {
    // Read before the decoder exists, so the final comparison covers the decoder's own block as
    // well as its buffers.
    const int64_t live = seam::alloc_stats.live;
    DecoderPtr d = make_decoder(nullptr);
    ASSERT_NE(d, nullptr);
    feed_exact(d.get(), label_and_slide());
    EXPECT_EQ(korvane_decoder_property(d.get())->frame_length, 384);
    // This is the reset of the unique_ptr, which frees the decoder, and not korvane_decoder_reset.
    d.reset();
    EXPECT_EQ(seam::alloc_stats.live, live) << "everything it held is freed";
}

// A frame given with fewer bytes than its header announces is refused whole:
// nothing decoded, nothing read past the bytes given (each frame lies in a
// block of exactly the given size).
class RefusedLength : public ::testing::TestWithParam<size_t> {};

// Feeds short, whole, then short again. The first step shows that nothing is taken from a short
// frame, the second that the refusal leaves the decoder able to accept the same label, and the
// third that a refusal clears a record that was filled.
TEST_P(RefusedLength, NothingIsDecodedOrRead) {
    Recorder r;
    DecoderPtr d = make_decoder(&r);
    ASSERT_NE(d, nullptr);
    const auto frames = label_frames(0, 0, "Short label");
    ASSERT_EQ(frames.size(), 1u);
    // Caps the length at one byte below the 384-byte frame, so a larger parameter could not turn
    // the case into a valid frame.
    const size_t length = GetParam() < 384 ? GetParam() : 383;
    feed_exact(d.get(), frames[0], length);
    EXPECT_TRUE(property_is_clear(d.get()));
    EXPECT_TRUE(r.labels.empty());
    feed_exact(d.get(), frames[0], frames[0].size());
    EXPECT_EQ(r.labels.size(), 1u) << "the whole frame is taken";
    EXPECT_EQ(korvane_decoder_property(d.get())->frame_length, 384);
    feed_exact(d.get(), frames[0], length);
    EXPECT_TRUE(property_is_clear(d.get())) << "a refused frame clears the view like an unsupported header";
}

// The lengths lie around the 4-byte audio header, inside the frame, and just below its full 384
// bytes.
INSTANTIATE_TEST_SUITE_P(Lengths, RefusedLength, ::testing::Values(0, 1, 3, 4, 100, 382, 383));

TEST(DecoderLength, LongerBuffersReadOnlyTheFrame) {
    Recorder r;
    DecoderPtr d = make_decoder(&r);
    ASSERT_NE(d, nullptr);
    auto frame = label_frames(0, 0, "Short label")[0];
    // The F-PAD is the last two bytes of a frame and the X-PAD lies in front of it, so the decoder
    // has to find them from the length in the header. Working back from the end of the buffer, it
    // would read the 0xEE filling instead of the label.
    frame.resize(1000, 0xEE);
    feed_exact(d.get(), frame, frame.size());
    ASSERT_EQ(r.labels.size(), 1u);
    EXPECT_EQ(r.labels[0].bytes, std::vector<uint8_t>({'S', 'h', 'o', 'r', 't', ' ', 'l', 'a', 'b', 'e', 'l'}));
}

// Checks that the slide arrives with its parsed header values, not just that an event fired. The
// charset nibble has to be split off the name.
TEST(DecoderEvents, LabelAndSlideCarryWhatWasBroadcast) {
    Recorder r;
    DecoderPtr d = make_decoder(&r);
    ASSERT_NE(d, nullptr);
    feed_exact(d.get(), label_and_slide());
    ASSERT_EQ(r.labels.size(), 1u);
    EXPECT_EQ(r.labels[0].charset, 15);
    EXPECT_EQ(std::string(r.labels[0].bytes.begin(), r.labels[0].bytes.end()), "Morning show with the news at eight");
    ASSERT_EQ(r.slides.size(), 1u);
    const SeenSlide &s = r.slides[0];
    EXPECT_EQ(s.transport_id, 0x1234u);
    EXPECT_EQ(s.content_type, 2u);
    EXPECT_EQ(s.content_subtype, 1u);
    EXPECT_EQ(s.size, 2500u);
    EXPECT_EQ(s.content_name, "news.jpg");
    EXPECT_EQ(s.content_name_charset, 15u);
}

// Four labels are fed and two events expected: only a change in the bytes or their number fires. A
// new toggle with the same text does not, and neither does a new charset.
TEST(DecoderEvents, LabelFiresByTheRuleOfEvent400) {
    Recorder r;
    DecoderPtr d = make_decoder(&r);
    ASSERT_NE(d, nullptr);
    const std::string long_text = "Traffic: all roads clear";
    feed_exact(d.get(), label_frames(0, 0, long_text));
    feed_exact(d.get(), label_frames(1, 0, long_text));                // same bytes again
    // A prefix of the label before, 20 of its 24 characters. Comparing only the bytes of the new
    // label would find no difference, so the length has to count too.
    feed_exact(d.get(), label_frames(0, 0, long_text.substr(0, 20)));  // a shorter one
    feed_exact(d.get(), label_frames(1, 4, long_text.substr(0, 20)));  // another charset, same bytes
    ASSERT_EQ(r.labels.size(), 2u);
    EXPECT_EQ(r.labels[0].bytes.size(), long_text.size());
    EXPECT_EQ(r.labels[1].bytes.size(), 20u);
    EXPECT_EQ(r.labels[0].toggle, 0);
    EXPECT_EQ(r.labels[1].toggle, 0);
}

// A handler is used only if the size given by the caller reaches past it. Ending the record at the
// offset of slide keeps the label handler and drops the slide handler; a size that covers no
// handler gives a decoder that reports nothing.
TEST(DecoderEvents, AShorterRecordIsReadOnlyUpToItsSize) {
    const auto frames = label_and_slide();
    struct Case {
        size_t size;
        size_t labels;
        size_t slides;
    } const cases[] = {
        {sizeof(korvane_events), 1, 1},
        {offsetof(korvane_events, slide), 1, 0},
        {sizeof(size_t), 0, 0},
        {0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        Recorder r;
        DecoderPtr d = make_decoder(&r, c.size);
        ASSERT_NE(d, nullptr);
        feed_exact(d.get(), frames);
        EXPECT_EQ(r.labels.size(), c.labels);
        EXPECT_EQ(r.slides.size(), c.slides);
    }
}

// The label needs three frames. After the reset the third arrives alone, and it would complete the
// label if the first two segments were still held.
TEST(DecoderReset, DropsWhatIsUnderWayAndEverySlot) {
    Recorder r;
    DecoderPtr d = make_decoder(&r);
    ASSERT_NE(d, nullptr);
    const auto label = label_frames(0, 0, "Morning show with the news at eight");
    feed_exact(d.get(), {label[0], label[1]});
    korvane_decoder_reset(d.get());
    feed_exact(d.get(), {label[2]});
    EXPECT_TRUE(r.labels.empty()) << "the label under way is dropped";

    const auto stream = label_and_slide();
    feed_exact(d.get(), stream);
    // Repeats the whole slide to show that its slot remembers the delivery. Without this step, the
    // second delivery after the reset would prove nothing.
    feed_exact(d.get(), stream);
    ASSERT_EQ(r.slides.size(), 1u) << "a slide once delivered is not delivered again";
    korvane_decoder_reset(d.get());
    feed_exact(d.get(), stream);
    EXPECT_EQ(r.slides.size(), 2u) << "after a reset its slot is gone";
}

TEST(DecoderAllocation, NewFailsCleanly) {
    const uint64_t calls = seam::alloc_stats.calls;
    const int64_t live = seam::alloc_stats.live;
    // The counter also counts failed requests, so calls + 1 names the very next allocation.
    seam::alloc_stats.fail_at = calls + 1;
    Recorder r;
    const korvane_events events = Recorder::events();
    EXPECT_EQ(korvane_decoder_new(&events, &r), nullptr);
    // Disarmed before the checks, so that no later allocation is affected.
    seam::alloc_stats.fail_at = 0;
    EXPECT_EQ(seam::alloc_stats.live, live);
    EXPECT_EQ(seam::alloc_stats.calls, calls + 1) << "new asks for one block";
}

// Failing the n-th allocation of a run costs a decoder exactly what it costs
// the default decoder, for every n the run makes.
TEST(DecoderAllocation, FailuresInsideBehaveAsForTheDefaultDecoder) {
    const auto frames = label_and_slide();
    struct Outcome {
        size_t slides;
        std::vector<uint8_t> body;
    };
    // Runs the frames through the default decoder with the given allocation failing; 0 means none
    // fails. The result is the number of delivered slides together with the allocations made.
    const auto run_default = [&](uint64_t fail_after) {
        audio_pad_init(nullptr);
        mot_decoder_init(nullptr);
        // Counting starts after the two init calls, as it starts after korvane_decoder_new in
        // run_decoder. That way the n-th allocation means the same one in both runs.
        const uint64_t start = seam::alloc_stats.calls;
        seam::alloc_stats.fail_at = fail_after == 0 ? 0 : start + fail_after;
        for (const auto &f : frames) audio_gethering_pad(f.data());
        seam::alloc_stats.fail_at = 0;
        const uint64_t used = seam::alloc_stats.calls - start;
        Outcome o{0, {}};
        // The default decoder has no recorder here, so slides are counted from the slots, where
        // delivered is 255 once a slide is handed over. This must happen before mot_decoder_exit.
        for (const mot_object_t &slot : mot_object_mngr_list)
            if (slot.delivered == 255) {
                ++o.slides;
                o.body.assign(slot.body, slot.body + slot.body_length);
            }
        audio_pad_exit();
        mot_decoder_exit();
        return std::make_pair(o, used);
    };
    const auto run_decoder = [&](uint64_t fail_after) {
        Recorder r;
        DecoderPtr d = make_decoder(&r);
        const uint64_t start = seam::alloc_stats.calls;
        seam::alloc_stats.fail_at = fail_after == 0 ? 0 : start + fail_after;
        feed_exact(d.get(), frames);
        seam::alloc_stats.fail_at = 0;
        return r.slides.size();
    };
    const uint64_t total = run_default(0).second;
    // Keeps the loop below from passing with next to nothing to fail.
    ASSERT_GT(total, 4u);
    EXPECT_EQ(run_decoder(0), 1u);
    const int64_t live = seam::alloc_stats.live;
    // Each round makes one allocation fail, from the first to the last of a full run. Both
    // decoders are torn down within their run, so the live count must return to its starting value
    // even after a failure halfway.
    for (uint64_t n = 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        const auto expected = run_default(n).first;
        EXPECT_EQ(run_decoder(n), expected.slides);
        EXPECT_EQ(seam::alloc_stats.live, live);
    }
}

}  // namespace
}  // namespace korvane::test

namespace korvane::test {
namespace {

// Freeing a decoder from inside one of its own events is not allowed; a
// build with assertions stops there.
TEST(DecoderFreeInEvent, ADebugBuildAsserts) {
#ifdef NDEBUG
    // With NDEBUG, assert expands to nothing and there is no stop to observe.
    GTEST_SKIP() << "assertions are compiled out of this build";
#else
    // The threadsafe style runs the test binary again for the death test instead of continuing in
    // a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pointer is static because the label handler is a plain function pointer, and a lambda
    // converts to one only without captures. It is set before the first frame is fed, so the
    // handler sees the decoder. The pattern matches the failed expression that assert prints.
    EXPECT_DEATH(
        {
            static korvane_decoder *self = nullptr;
            korvane_events events{};
            events.size = sizeof events;
            events.label = [](void *, const korvane_label *) { korvane_decoder_free(self); };
            self = korvane_decoder_new(&events, nullptr);
            for (const auto &f : label_frames(0, 0, "Short label"))
                korvane_decoder_feed_frame(self, f.data(), f.size());
        },
        "event_depth");
#endif
}

}  // namespace
}  // namespace korvane::test
