/*
 * Plays a whole stream into the decoder library and returns the labels and slides it reports. The
 * test's own reader finds the frame borders first. The callbacks get no pointer to the caller's
 * object, so they reach the result through one global, and runs must not overlap.
 */
#include "build_stream_library.h"

#include <gtest/gtest.h>

#include "build_stream_pad_reader.h"
#include "korvane.h"

namespace korvane::test::build_stream {

namespace {

// The callbacks are plain C functions: they fill the run under way.
Received *g_received = nullptr;

int on_pad(int event, int, int charset, int length, uint8_t *data) {
    if (event == RESPONSE_DLS && g_received) g_received->labels.push_back({charset, {data, data + length}});
    return 0;
}

int on_mot(int event, int, int, int length, uint8_t *data) {
    if (event == RESPONSE_MOT_OBJECT && g_received) g_received->slides.emplace_back(data, data + length);
    return 0;
}

}  // namespace

Received decode_with_library(const std::vector<uint8_t> &stream) {
    const StreamReport r = read_stream(stream);
    EXPECT_TRUE(r.faults.empty()) << r.faults.front();
    Received received;
    g_received = &received;
    audio_pad_init(on_pad);
    mot_decoder_init(on_mot);
    for (const FrameInfo &f : r.frames) {
        std::vector<uint8_t> frame(stream.begin() + static_cast<std::ptrdiff_t>(f.offset),
                                   stream.begin() + static_cast<std::ptrdiff_t>(f.offset + f.length));
        audio_gethering_pad(frame.data());
    }
    audio_pad_exit();
    mot_decoder_exit();
    // Cleared only after both exit calls, so events raised while shutting down still count. The
    // pointer must not outlive the local it refers to.
    g_received = nullptr;
    return received;
}

}  // namespace korvane::test::build_stream
