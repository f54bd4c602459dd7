// The toggle bit decides which segments make one label (EN 300 401,
// 7.4.5.2), in the default decoder and in every korvane_decoder: a segment
// whose T differs from the first segment's belongs to another message.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "decoder_fixture.h"
#include "korvane.h"
#include "support/frames.h"
#include "support/pad_stream.h"
#include "tools/encode/crc16.h"

namespace korvane::test {
namespace {

using Frame = std::vector<uint8_t>;

// A command segment (C flag set, no characters): clear display, say.
Frame command_frame(int toggle, uint8_t command) {
    std::vector<uint8_t> seg = {static_cast<uint8_t>((toggle ? 0x80 : 0) | 0x60 | 0x10 | command), 0x00};
    const uint16_t crc = encode::crc16(seg);
    seg.push_back(static_cast<uint8_t>(crc >> 8));
    seg.push_back(static_cast<uint8_t>(crc));
    std::vector<uint8_t> xpad = {0xA2, 0x00};
    seg.resize(24, 0);
    xpad.insert(xpad.end(), seg.begin(), seg.end());
    return variable_xpad_frame(FrameShape{48, 128}, xpad, true);
}

// The labels one decoder reports for a run of frames.
struct Run {
    const char *name;
    std::function<std::vector<std::string>(const std::vector<Frame> &)> labels;
};

void PrintTo(const Run &run, std::ostream *out) { *out << run.name; }

std::vector<std::string> &default_labels() {
    static std::vector<std::string> labels;
    return labels;
}

int record_default(int event, int, int, int length, uint8_t *data) {
    if (event == RESPONSE_DLS) default_labels().emplace_back(reinterpret_cast<const char *>(data), length);
    return 0;
}

std::vector<std::string> through_default(const std::vector<Frame> &frames) {
    std::memset(dls_buf, 0, sizeof dls_buf);  // no reset forgets the label delivered last
    audio_pad_init(record_default);
    default_labels().clear();
    for (const Frame &f : frames) audio_gethering_pad(f.data());
    audio_pad_exit();
    return default_labels();
}

std::vector<std::string> through_decoder(const std::vector<Frame> &frames) {
    Recorder r;
    const korvane_events events = Recorder::events();
    korvane_decoder *d = korvane_decoder_new(&events, &r);
    feed_exact(d, frames);
    korvane_decoder_free(d);
    std::vector<std::string> labels;
    for (const SeenLabel &l : r.labels) labels.emplace_back(l.bytes.begin(), l.bytes.end());
    return labels;
}

class ToggleBit : public ::testing::TestWithParam<Run> {};

const std::string kGuest = "Guest tonight: Bjorn Angstrom plays Grieg live from Bergen";
const std::string kNext = "Next hour: Sao Paulo, Malaga and Zurich on a cafe tour of the world";

TEST_P(ToggleBit, SegmentsOfTwoMessagesAreNeverSpliced) {
    const auto guest = label_frames(0, 0, kGuest);  // 4 segments, T = 0
    const auto next = label_frames(1, 0, kNext);    // 5 segments, T = 1
    // Two frames lost: the first two segments of one label, then the rest
    // of the next one.
    const std::vector<Frame> spliced = {guest[0], guest[1], next[2], next[3], next[4]};
    EXPECT_EQ(GetParam().labels(spliced), std::vector<std::string>{});
}

TEST_P(ToggleBit, ALabelUnderWayIsLostToAForeignSegment) {
    const auto guest = label_frames(0, 0, kGuest);
    const auto next = label_frames(1, 0, kNext);
    std::vector<Frame> frames = next;  // delivered first
    frames.insert(frames.end(), {guest[0], guest[1], next[2], guest[2], guest[3]});
    EXPECT_EQ(GetParam().labels(frames), std::vector<std::string>{kNext});
}

TEST_P(ToggleBit, CommandsKeepTheirOwnToggle) {
    const auto guest = label_frames(0, 0, kGuest);
    const std::vector<Frame> frames = {guest[0], guest[1], command_frame(1, 0x1), guest[2], guest[3]};
    EXPECT_EQ(GetParam().labels(frames), std::vector<std::string>{kGuest});
}

INSTANTIATE_TEST_SUITE_P(Decoders, ToggleBit,
                         ::testing::Values(Run{"default", through_default}, Run{"decoder", through_decoder}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::test
