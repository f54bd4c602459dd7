// The checked-in inputs of the "superframes" fuzz target run through its
// harness as cases of their own (the harness needs the tool's reader, so
// they run here rather than with the library's fuzz inputs), and its seeds
// reach the decoder: each delivers what it carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/superframes_harness.h"
#include "support/streams.h"

namespace korvane::test {
namespace {

void fail_test(const char *what) { ADD_FAILURE() << "harness check failed: " << what; }

std::vector<std::string> inputs() {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    for (const char *root : {"tests/regress", "fuzz/corpus"}) {
        const fs::path dir = fs::path(KORVANE_SOURCE_DIR) / root / "superframes";
        if (!fs::is_directory(dir)) continue;
        for (const auto &entry : fs::directory_iterator(dir))
            if (entry.is_regular_file()) found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

class SuperframesInput : public ::testing::TestWithParam<std::string> {};

TEST_P(SuperframesInput, RunsClean) {
    const std::vector<uint8_t> bytes = read_file(GetParam());
    fuzz::failure_handler() = fail_test;
    fuzz::run_superframes(bytes.data(), bytes.size());
    fuzz::failure_handler() = fuzz::abort_on_failure;
}

INSTANTIATE_TEST_SUITE_P(Inputs, SuperframesInput, ::testing::ValuesIn(inputs()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             std::string name = std::filesystem::path(info.param).filename().string();
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

TEST(SuperframesSeeds, DeliverWhatTheyCarry) {
    struct Case {
        const char *input;
        uint32_t labels;
        uint32_t objects;
    };
    // A label first (it must differ from the label delivered last), then a
    // slide in CI-less continuations; a damaged superframe the code cannot
    // repair loses the slide.
    static const Case cases[] = {{"label-and-slide-s12", 1, 1},
                                 {"piecewise-s12", 1, 1},
                                 {"garbage-first-s12", 1, 1},
                                 {"two-aus-s4", 1, 0},
                                 {"damaged-s12", 1, 0}};
    uint8_t flip = 0;
    for (const Case &c : cases) {
        const std::vector<uint8_t> bytes =
            read_file(std::string(KORVANE_SOURCE_DIR) + "/fuzz/corpus/superframes/" + c.input);
        ASSERT_FALSE(bytes.empty()) << c.input;
        // The label delivered last differs from the seeds' label.
        dls_buf[0] = static_cast<uint8_t>('~' - (flip ^= 1));
        fuzz::deliveries() = fuzz::Deliveries{};
        fuzz::run_superframes(bytes.data(), bytes.size());
        EXPECT_EQ(fuzz::deliveries().labels, c.labels) << c.input;
        EXPECT_EQ(fuzz::deliveries().objects, c.objects) << c.input;
    }
}

}  // namespace
}  // namespace korvane::test
