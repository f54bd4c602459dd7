// Every checked-in fuzz input runs through its harness as a case of its own:
// the inputs that once broke the decoder (tests/regress/<target>/) and the
// seed corpus (fuzz/corpus/<target>/). A harness check that fails is a test
// failure here; a memory fault shows in the sanitizer and valgrind runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/aac_pad_harness.h"
#include "fuzz/datagroups_harness.h"
#include "fuzz/extras_harness.h"
#include "fuzz/frames_harness.h"
#include "fuzz/mot_harness.h"
#include "support/frames.h"
#include "support/streams.h"
#include "tools/encode/label_segments.h"
#include "tools/encode/xpad_field.h"

namespace korvane::test {
namespace {

struct FuzzInput {
    std::string target;
    std::string path;
    std::string name;
};

// For gtest's messages (its fallback would print the object's bytes).
void PrintTo(const FuzzInput &input, std::ostream *os) { *os << input.path; }

std::vector<FuzzInput> fuzz_inputs() {
    namespace fs = std::filesystem;
    std::vector<FuzzInput> inputs;
    for (const char *target : {"frames", "datagroups", "mot", "extras", "aac_pad"}) {
        for (const char *root : {"tests/regress", "fuzz/corpus"}) {
            const fs::path dir = fs::path(KORVANE_SOURCE_DIR) / root / target;
            if (!fs::is_directory(dir)) continue;
            std::vector<FuzzInput> found;
            for (const auto &entry : fs::directory_iterator(dir)) {
                if (!entry.is_regular_file()) continue;
                std::string name =
                    std::string(target) + (root[0] == 't' ? "_regress_" : "_seed_") + entry.path().filename().string();
                std::replace_if(
                    name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                found.push_back({target, entry.path().string(), name});
            }
            std::sort(found.begin(), found.end(),
                      [](const FuzzInput &a, const FuzzInput &b) { return a.name < b.name; });
            inputs.insert(inputs.end(), found.begin(), found.end());
        }
    }
    return inputs;
}

void fail_test(const char *what) { ADD_FAILURE() << "harness check failed: " << what; }

class FuzzInputTest : public ::testing::TestWithParam<FuzzInput> {};

TEST_P(FuzzInputTest, RunsClean) {
    const FuzzInput &input = GetParam();
    const std::vector<uint8_t> bytes = read_file(input.path);
    fuzz::failure_handler() = fail_test;
    if (input.target == "frames") fuzz::run_frames(bytes.data(), bytes.size());
    if (input.target == "datagroups") fuzz::run_datagroups(bytes.data(), bytes.size());
    if (input.target == "mot") fuzz::run_mot(bytes.data(), bytes.size());
    if (input.target == "extras") fuzz::run_extras(bytes.data(), bytes.size());
    if (input.target == "aac_pad") fuzz::run_aac_pad(bytes.data(), bytes.size());
    fuzz::failure_handler() = fuzz::abort_on_failure;
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzInputTest, ::testing::ValuesIn(fuzz_inputs()),
                         [](const ::testing::TestParamInfo<FuzzInput> &info) { return info.param.name; });

// dls_buf outlives the decoder and a label is delivered only when it changes:
// start from a label that no input carries.
void deliver_other_label() {
    const uint8_t tilde = '~';  // an only segment of one character, in a 6-byte subfield of type 2
    const std::vector<uint8_t> segment = encode::label_segment(false, true, true, 0, &tilde, 1);
    const auto frame =
        variable_xpad_frame(FrameShape{}, encode::xpad_variable_field({{encode::kAppDlsStart, 1, segment}}), true);
    audio_pad_init(nullptr);
    audio_gethering_pad(frame.data());
    audio_pad_exit();
    ASSERT_EQ(dls_buf[0], '~');
}

// The seeds are there to lead the fuzzer into the decoder: each road of them
// must actually deliver (a seed that the decoder drops early is worth little).
// Regression inputs whose fault was a wrong delivery are pinned here too.
TEST(FuzzInputs, DeliverWhatTheyCarry) {
    struct Case {
        const char *root;
        const char *target;
        const char *input;
        uint32_t labels;
        uint32_t objects;
    };
    static const Case cases[] = {
        {"fuzz/corpus", "frames", "label-two-segments", 1, 0},   // first and last segment across frames
        {"fuzz/corpus", "frames", "slide-variable", 0, 1},       // header and body through X-PAD
        {"fuzz/corpus", "frames", "label-and-indicator", 1, 0},  // a label beside the start of a data group
        {"fuzz/corpus", "frames", "slide-ci-less", 0, 1},        // subfields continued in CI-less frames
        {"fuzz/corpus", "frames", "slide-short", 0, 1},          // length indicator split over short X-PAD
        {"fuzz/corpus", "frames", "demo-first-slide", 1, 1},     // build-stream output: a label, then a slide
        {"fuzz/corpus", "datagroups", "object-in-order", 0, 1},
        {"fuzz/corpus", "datagroups", "object-body-first", 0, 1},
        {"fuzz/corpus", "mot", "object-in-order", 0, 1},
        {"fuzz/corpus", "mot", "body-out-of-order", 0, 1},
        {"fuzz/corpus", "mot", "header-last-first", 0, 1},
        {"fuzz/corpus", "mot", "held-then-update", 0, 1},  // a later time holds it back until the update says now
        {"fuzz/corpus", "mot", "not-jfif", 0, 0},
        {"fuzz/corpus", "mot", "size-mismatch-body", 0, 0},
        {"fuzz/corpus", "mot", "round-robin-wrap", 0, 12},
        {"fuzz/corpus", "aac_pad", "au-label-two-segments", 1, 0},  // a label over two AUs' PADs
        {"fuzz/corpus", "aac_pad", "au-slide-ci-less", 0, 1},       // CI-less continuations from AU to AU
        {"fuzz/corpus", "aac_pad", "pad-slide-short", 0, 1},        // bare PADs with short X-PAD
        {"fuzz/corpus", "aac_pad", "au-refused", 1, 0},             // refusals, then the label whole
        // A repeated last segment once extended the finished label: a second,
        // longer label that every CRC had passed.
        {"tests/regress", "frames", "label-last-segment-repeated", 1, 0},
    };
    for (const Case &c : cases) {
        const std::string path = std::string(KORVANE_SOURCE_DIR) + "/" + c.root + "/" + c.target + "/" + c.input;
        const std::vector<uint8_t> bytes = read_file(path);
        ASSERT_FALSE(bytes.empty()) << path;
        fuzz::deliveries() = fuzz::Deliveries{};
        const std::string target = c.target;
        if (target == "frames") deliver_other_label();
        if (target == "frames") fuzz::run_frames(bytes.data(), bytes.size());
        if (target == "datagroups") fuzz::run_datagroups(bytes.data(), bytes.size());
        if (target == "mot") fuzz::run_mot(bytes.data(), bytes.size());
        if (target == "aac_pad") deliver_other_label();
        if (target == "aac_pad") fuzz::run_aac_pad(bytes.data(), bytes.size());
        EXPECT_EQ(fuzz::deliveries().labels, c.labels) << c.root << "/" << c.target << "/" << c.input;
        EXPECT_EQ(fuzz::deliveries().objects, c.objects) << c.root << "/" << c.target << "/" << c.input;
    }
}

}  // namespace
}  // namespace korvane::test

namespace korvane::test {
namespace {

// The extras seeds reach what they are for: tags reported, texts read.
TEST(FuzzInputs, ExtrasSeedsReachTheReaders) {
    struct Case {
        const char *input;
        uint32_t tag_reports;
        uint32_t texts;
    };
    static const Case cases[] = {
        {"dlplus-title-artist", 1, 0},
        {"dlplus-reference-vector", 1, 0},
        {"dlplus-utf8-three-segments", 1, 0},  // joined over three segments
        {"dlplus-ucs2", 1, 0},
        {"dlplus-link-waits-then-clear", 2, 0},  // waits for its label, again after the clear
        {"dlplus-bad-markers", 2, 0},
        {"mot-categorised", 0, 3},
        {"mot-long-texts", 0, 3},
    };
    for (const Case &c : cases) {
        const auto bytes = read_file(std::string(KORVANE_SOURCE_DIR) + "/fuzz/corpus/extras/" + c.input);
        ASSERT_FALSE(bytes.empty()) << c.input;
        fuzz::run_extras(bytes.data(), bytes.size());
        EXPECT_EQ(fuzz::extras_seen().tag_reports, c.tag_reports) << c.input;
        EXPECT_EQ(fuzz::extras_seen().texts, c.texts) << c.input;
    }
}

}  // namespace
}  // namespace korvane::test

namespace korvane::test {
namespace {

// The seeds for the events reach them: DL Plus and clear display through
// frames, a PNG with slideshow parameters and its header update through MOT.
TEST(FuzzInputs, EventSeedsReachTheEvents) {
    struct Case {
        const char *target;
        const char *input;
        uint32_t labels, label_events, dlplus, clears, objects, slides;
    };
    static const Case cases[] = {
        // The label after the clear goes to the label event again, not to 400.
        {"frames", "label-dlplus-clear", 1, 2, 1, 1, 0, 0},
        // Reported on arrival and again after the update; 402 takes no PNG.
        {"mot", "slideshow-parameters", 0, 0, 0, 0, 0, 2},
    };
    for (const Case &c : cases) {
        const auto bytes = read_file(std::string(KORVANE_SOURCE_DIR) + "/fuzz/corpus/" + c.target + "/" + c.input);
        ASSERT_FALSE(bytes.empty()) << c.input;
        fuzz::deliveries() = fuzz::Deliveries{};
        if (std::string(c.target) == "frames") fuzz::run_frames(bytes.data(), bytes.size());
        if (std::string(c.target) == "mot") fuzz::run_mot(bytes.data(), bytes.size());
        const fuzz::Deliveries &d = fuzz::deliveries();
        EXPECT_EQ(d.labels, c.labels) << c.input;
        EXPECT_EQ(d.label_events, c.label_events) << c.input;
        EXPECT_EQ(d.dlplus, c.dlplus) << c.input;
        EXPECT_EQ(d.clears, c.clears) << c.input;
        EXPECT_EQ(d.objects, c.objects) << c.input;
        EXPECT_EQ(d.slides, c.slides) << c.input;
    }
}

}  // namespace
}  // namespace korvane::test
