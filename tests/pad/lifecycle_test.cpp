// audio_pad_init and audio_pad_exit: the banner, the callback, the state they
// reset and the state they leave alone; and a frame path that never allocates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/alloc.h"
#include "common/log.h"
#include "pad/pad_state.h"
#include "pad_fixture.h"
#include "support/frames.h"

namespace korvane::test {
namespace {

// Holds std::string copies, so a line can be compared after the logging call has returned, however
// long the pointers given to the spy live.
struct LogLine {
    int priority;
    std::string tag;
    std::string text;
};
std::vector<LogLine> g_lines;
void spy(int priority, const char *tag, const char *text) { g_lines.push_back({priority, tag, text}); }

// Only its address matters to these tests, which compare it with the registered pointer.
int host_callback(int, int, int, int, uint8_t *) { return 0; }

class Lifecycle : public PadTest {
protected:
    void SetUp() override {
        // The base class runs audio_pad_init, which prints a banner of its own. The spy goes in
        // only afterwards, so g_lines holds just what the test body causes.
        PadTest::SetUp();
        g_lines.clear();
        seam::log_spy = &spy;
    }
    void TearDown() override {
        // Removed before the base class calls audio_pad_exit, so nothing is recorded once the test
        // body is over.
        seam::log_spy = nullptr;
        PadTest::TearDown();
    }
};

TEST_F(Lifecycle, EveryInitPrintsTheThreeBannerLines) {
    audio_pad_init(nullptr);
    audio_pad_init(&host_callback);
    const std::string rule(50, '=');
    const char *expected[] = {rule.c_str(), "libkorvane v4.0.0 (2011.11.14) (REL)", rule.c_str()};
    // Two inits of three lines each; i % 3 below then matches both banners against the same three
    // texts.
    ASSERT_EQ(g_lines.size(), 6u);
    for (size_t i = 0; i < g_lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g_lines[i].priority, 6);
        EXPECT_EQ(g_lines[i].tag, "Korvane");
        EXPECT_EQ(g_lines[i].text, expected[i % 3]);
    }
    audio_pad_exit();
    EXPECT_EQ(g_lines.size(), 6u) << "exit prints nothing";
}

TEST_F(Lifecycle, InitRegistersTheCallbackAndExitWithdrawsIt) {
    audio_pad_init(&host_callback);
    EXPECT_EQ(pad_response_callback_func, &host_callback);
    audio_pad_exit();
    EXPECT_EQ(pad_response_callback_func, nullptr);
    audio_pad_init(&host_callback);
    // A second init without an exit in between replaces the callback, and a null one withdraws it.
    audio_pad_init(nullptr);
    EXPECT_EQ(pad_response_callback_func, nullptr);
}

TEST_F(Lifecycle, InitResetsTheShortTypeAndLeavesAudioPropertyAlone) {
    const FrameShape s{48, 48, ChannelMode::Mono};
    // A CI byte of 0x02 makes the short type 2 and fills audio_property, so both have something to
    // lose in the exit and init that follow.
    feed(short_xpad_frame(s, {0x02, 1, 2, 3}, true));
    EXPECT_EQ(xpad_last_app_type, 2);
    uint8_t before[sizeof audio_property];
    std::memcpy(before, property_bytes(), sizeof before);

    audio_pad_exit();
    EXPECT_EQ(xpad_last_app_type, 2) << "exit keeps it";
    audio_pad_init(nullptr);
    EXPECT_EQ(xpad_last_app_type, 255);
    EXPECT_EQ(std::memcmp(before, property_bytes(), sizeof before), 0);

    // Drops the call recorded for the first frame, so that calls()[0] is the one after the init.
    RouteRecorder::clear();
    // A field without CI takes its type from the stored state, so a call with type 255 shows that
    // the reset reaches the routing and not just the variable.
    feed(short_xpad_frame(s, {9, 9, 9, 9}, false));
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].app_type, 255u);
}

TEST_F(Lifecycle, FramePathDoesNotAllocate) {
    const FrameShape big{48, 384};
    std::vector<std::vector<uint8_t>> frames = {
        no_xpad_frame(big),
        variable_xpad_frame(big, {0x01, 0xEC, 0x00}, true),
        variable_xpad_frame(big, std::vector<uint8_t>(55, 7), false),
        variable_xpad_frame(big, std::vector<uint8_t>{0xE2, 0xE3, 0xE3, 0xE2}, true),
        variable_xpad_frame(big, std::vector<uint8_t>(196, 7), false),
        short_xpad_frame(big, {0x01, 1, 2, 3}, true),
        short_xpad_frame(big, {4, 5, 6, 7}, false),
        {0xFF, 0xFD, 0xE0, 0x00},
    };
    // The copies are made before the counter is read, since each ExactFrame allocates its buffer.
    std::vector<ExactFrame> exact;
    for (const auto &f : frames) exact.emplace_back(f);
    // It need not be put back: the next test's SetUp makes a new recorder, which installs the spy
    // again.
    seam::route_spy = nullptr;  // the recorder itself allocates
    const uint64_t calls_before = seam::alloc_stats.calls;
    // 500 rounds over 8 frames are 4000 calls, covering frames without X-PAD, variable and short
    // X-PAD with and without CI, and a refused header.
    for (int round = 0; round < 500; ++round)
        for (const ExactFrame &f : exact) audio_gethering_pad(f.data());
    EXPECT_EQ(seam::alloc_stats.calls, calls_before);
}

}  // namespace
}  // namespace korvane::test
