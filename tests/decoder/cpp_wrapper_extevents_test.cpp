// korvane::Decoder with the DL Plus and clear display handlers, and its
// options.
#include <gtest/gtest.h>

#include <stdexcept>

#include "decoder_fixture.h"
#include "korvane.hpp"

namespace korvane::test {
namespace {

// Feeds stored streams to korvane::Decoder and checks that its DL Plus and clear handlers are
// reached, and that an exception thrown in one comes back to the caller. Handlers are set in an
// Events value before the decoder is built, and options before the first frame. The first test
// feeds both streams to one decoder, so its totals of 2 tags and 5 clears belong to the pair.
TEST(CppDecoderExtEvents, DlPlusAndClearHandlers) {
    KORVANE_STREAM_OR_SKIP(dl, "mono160-dlplus");
    KORVANE_STREAM_OR_SKIP(clear, "mono48-short");
    int tags = 0, clears = 0;
    korvane::Decoder::Events events;
    events.dlplus = [&tags](const korvane_label &, const korvane_dlplus &t) { tags += static_cast<int>(t.count); };
    events.label_clear = [&clears] { ++clears; };
    korvane::Decoder decoder(events);
    decoder.set_options(KORVANE_LOOSE_CONTINUATION);
    for (const auto &f : dl.frames) decoder.feed_frame(f);
    for (const auto &f : clear.frames) decoder.feed_frame(f);
    EXPECT_EQ(tags, 2);
    EXPECT_EQ(clears, 5);
}

TEST(CppDecoderExtEvents, AClearHandlersExceptionComesOutOfFeedFrame) {
    KORVANE_STREAM_OR_SKIP(clear, "mono48-short");
    korvane::Decoder::Events events;
    events.label_clear = [] { throw std::runtime_error("clear"); };
    korvane::Decoder decoder(events);
    bool thrown = false;
    for (const auto &f : clear.frames) {
        // The try block is inside the loop because the frame that triggers the clear is not known
        // in advance.
        try {
            decoder.feed_frame(f);
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "clear");
            thrown = true;
            break;
        }
    }
    EXPECT_TRUE(thrown);
}

}  // namespace
}  // namespace korvane::test
