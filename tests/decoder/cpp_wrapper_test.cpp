// korvane::Decoder: owns one decoder, moves it with its handlers, and keeps
// a handler's exception away from the library.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "common/alloc.h"
#include "decoder_fixture.h"
#include "korvane.hpp"

namespace korvane::test {
namespace {

// Checks ownership in korvane::Decoder, partly at compile time: it can be moved without throwing
// but not copied, so one decoder never has two owners. The tests then feed label frames through it
// to show that moves keep a half-received label, that handler exceptions reach the caller, and
// that a failed allocation throws.
static_assert(!std::is_copy_constructible_v<korvane::Decoder>, "not copyable");
static_assert(!std::is_copy_assignable_v<korvane::Decoder>, "not copyable");
static_assert(std::is_nothrow_move_constructible_v<korvane::Decoder>, "movable");
static_assert(std::is_nothrow_move_assignable_v<korvane::Decoder>, "movable");

// The handler keeps a reference to the vector, which must therefore outlive the decoder and any
// decoder it is moved into.
korvane::Decoder::Events counting(std::vector<std::string> &labels) {
    korvane::Decoder::Events events;
    events.label = [&labels](const korvane_label &l) {
        labels.emplace_back(reinterpret_cast<const char *>(l.bytes), l.length);
    };
    return events;
}

TEST(CppDecoder, MovesWithItsHandlersAndState) {
    std::vector<std::string> labels;
    korvane::Decoder a(counting(labels));
    const auto frames = label_frames(0, 0, "Morning show with the news at eight");
    a.feed_frame(frames[0]);
    // Moves in the middle of a three-frame label, once by construction and once by assignment. The
    // label is complete only if its segments and its handler travel together.
    korvane::Decoder b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(a.property(), nullptr);
    a.feed_frame(frames[1]);  // a moved-from decoder ignores frames
    b.feed_frame(frames[1].data(), frames[1].size());
    korvane::Decoder c;
    c = std::move(b);
    c.feed_frame(frames[2]);
    ASSERT_EQ(labels.size(), 1u) << "the label under way moved along";
    EXPECT_EQ(labels[0], "Morning show with the news at eight");
    EXPECT_EQ(c.property()->frame_length, 384);
}

TEST(CppDecoder, FeedsAnyContiguousBytes) {
    std::vector<std::string> labels;
    korvane::Decoder d(counting(labels));
    const auto frame = label_frames(0, 0, "Short label")[0];
    // Sized to the 384-byte frame exactly.
    std::array<uint8_t, 384> fixed{};
    std::copy(frame.begin(), frame.end(), fixed.begin());
    d.feed_frame(fixed);
    EXPECT_EQ(labels.size(), 1u);
    d.reset();
    EXPECT_NE(d.get(), nullptr);
}

TEST(CppDecoder, AHandlersExceptionComesOutOfFeedFrame) {
    korvane::Decoder::Events events;
    events.label = [](const korvane_label &) { throw std::runtime_error("host"); };
    korvane::Decoder d(events);
    const auto frame = label_frames(0, 0, "Short label")[0];
    EXPECT_THROW(d.feed_frame(frame), std::runtime_error);
    // Needs a different text, because a label with the same bytes would not fire again and nothing
    // would be thrown.
    const auto other = label_frames(0, 0, "Another label")[0];
    EXPECT_THROW(d.feed_frame(other), std::runtime_error) << "the decoder goes on working";
}

TEST(CppDecoder, AllocationFailureThrows) {
    seam::alloc_stats.fail_at = seam::alloc_stats.calls + 1;
    EXPECT_THROW(korvane::Decoder(), std::bad_alloc);
    // Left armed, this would make an allocation fail in a later test.
    seam::alloc_stats.fail_at = 0;
}

}  // namespace
}  // namespace korvane::test
