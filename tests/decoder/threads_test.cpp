// Eight decoders on eight threads, each over a reference stream, and the
// default decoder on the test's own thread at the same time: each reports
// exactly its stream's manifest. Run under ThreadSanitizer by the tsan preset.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "decoder_fixture.h"
#include "korvane.h"

namespace korvane::test {
namespace {

constexpr size_t kThreads = 8;

struct DefaultLabels {
    static std::vector<SeenLabel> &seen() {
        static std::vector<SeenLabel> s;
        return s;
    }
    static int record(int event, int, int charset, int length, uint8_t *data) {
        if (event == RESPONSE_DLS) seen().push_back({charset, std::vector<uint8_t>(data, data + length), 0});
        return 0;
    }
};

// Whether this machine runs a second thread at all: user-mode qemu as set
// up for the ARM suite crashes in any thread start, library or not.
bool threads_run_here() {
    const pid_t child = fork();
    if (child == 0) {
        std::thread([] {}).join();
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(DecoderThreads, EightDecodersAndTheDefaultOneAtTheSameTime) {
    if (!threads_run_here())
        GTEST_SKIP() << "this machine cannot run threads: a child process that starts one did not exit cleanly";
    std::vector<StreamExpectation> streams;
    for (const char *name : kLayerTwoStreams) {
        auto s = load_stream(name);
        if (!s) GTEST_SKIP() << "reference stream " << name << " or its manifest absent";
        streams.push_back(std::move(*s));
    }
    std::vector<Recorder> recorders(kThreads);
    std::atomic<size_t> ready{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const StreamExpectation &s = streams[t % streams.size()];
            const korvane_events events = Recorder::events();
            korvane_decoder *d = korvane_decoder_new(&events, &recorders[t]);
            ++ready;
            while (ready.load() < kThreads + 1) std::this_thread::yield();
            for (const auto &frame : s.frames) korvane_decoder_feed_frame(d, frame.data(), frame.size());
            korvane_decoder_free(d);
        });
    }

    // The default decoder, through its callbacks and its events record.
    const StreamExpectation &mine = streams[2];
    Recorder own;
    const korvane_events events = Recorder::events();
    korvane_set_events(&events, &own);
    audio_pad_init(DefaultLabels::record);
    mot_decoder_init(nullptr);
    DefaultLabels::seen().clear();
    ++ready;
    while (ready.load() < kThreads + 1) std::this_thread::yield();
    for (const auto &frame : mine.frames) audio_gethering_pad(frame.data());
    for (std::thread &t : threads) t.join();
    audio_pad_exit();
    mot_decoder_exit();
    korvane_set_events(nullptr, nullptr);

    for (size_t t = 0; t < kThreads; ++t) {
        const StreamExpectation &s = streams[t % streams.size()];
        SCOPED_TRACE("thread " + std::to_string(t) + ", " + s.name);
        EXPECT_EQ(recorders[t].labels, s.labels);
        EXPECT_EQ(recorders[t].slides, s.slides);
    }
    SCOPED_TRACE("default decoder, " + mine.name);
    EXPECT_EQ(DefaultLabels::seen(), mine.labels);
    EXPECT_EQ(own.labels, mine.labels);
    EXPECT_EQ(own.slides, mine.slides);
}

}  // namespace
}  // namespace korvane::test
