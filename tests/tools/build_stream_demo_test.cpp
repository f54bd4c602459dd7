// The committed demo stream: what examples/make-demo.sh makes from the files
// in examples/, and what it carries.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "build_stream_library.h"
#include "build_stream_pad_reader.h"
#include "build_stream_tool.h"

namespace korvane::test::build_stream {
namespace {

const std::string kExamples = std::string(KORVANE_SOURCE_DIR) + "/examples";
// The order counts: the slides are passed to the tool in this order, and the received objects are
// compared with it index by index.
const std::vector<std::string> kSlides = {"slide1-sunset.jpg", "slide2-bars.jpg", "slide3-rings.jpg"};

// Gives the raw bytes of each line without its newline. An empty line would become an empty label,
// and a file that cannot be opened gives an empty list. Nothing is converted, which suits a demo
// sent as UTF-8.
std::vector<std::vector<uint8_t>> example_labels() {
    std::ifstream in(kExamples + "/labels.txt");
    std::vector<std::vector<uint8_t>> labels;
    for (std::string line; std::getline(in, line);) labels.emplace_back(line.begin(), line.end());
    return labels;
}

TEST(BuildStreamDemo, RegeneratingTheDemoGivesTheCommittedStream) {
    const std::string dir = scratch_dir("demo");
    // --slides comes last here because it takes several values: the loop below adds the files, and
    // the next option ends the list.
    std::vector<std::string> args = {
        "--rate",       "48",       "--bitrate",   "128",   "--mode",   "stereo",
        "--xpad",       "variable", "--xpad-size", "46",    "--labels", kExamples + "/labels.txt",
        "--label-hold", "10",       "--charset",   "utf-8", "--slides"};
    for (const auto &s : kSlides) args.push_back(kExamples + "/" + s);
    args.insert(args.end(), {"--slide-interval", "21", "--duration", "60", "-o", dir + "/demo.mp2"});
    const ToolRun run = run_build_stream(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Compared inside EXPECT_TRUE so that a mismatch prints the hint and not two dumps of bytes.
    // It needs output that depends on the inputs alone, with no clock or random value in it.
    EXPECT_TRUE(read_file(dir + "/demo.mp2") == read_file(kExamples + "/demo.mp2"))
        << "examples/demo.mp2 is out of date: run examples/make-demo.sh";
}

TEST(BuildStreamDemo, DemoCarriesTheExampleLabelsAndSlides) {
    const auto stream = read_file(kExamples + "/demo.mp2");
    EXPECT_LE(stream.size(), 1500000u);
    const StreamReport r = read_stream(stream);
    // The message is evaluated just when the check fails, so front() is not called on an empty
    // list.
    ASSERT_TRUE(r.faults.empty()) << r.faults.front();
    // 60 s is 2500 frames of 24 ms; the tolerance of 0.1 s allows about four frames either way.
    EXPECT_NEAR(static_cast<double>(r.frames.size()) * 0.024, 60.0, 0.1);
    std::vector<std::vector<uint8_t>> changes;
    // A label is sent many times while it is held, so equal neighbours are merged. A label that
    // came back later would count again and fail the comparison.
    for (const auto &l : r.labels)
        if (changes.empty() || changes.back() != l.bytes) changes.push_back(l.bytes);
    EXPECT_EQ(changes, example_labels());
    ASSERT_EQ(r.objects.size(), kSlides.size());
    for (size_t i = 0; i < kSlides.size(); ++i) {
        EXPECT_EQ(r.objects[i].body, read_file(kExamples + "/" + kSlides[i])) << kSlides[i];
        // The first byte of the name tells its character set, so the text starts one byte in.
        const std::vector<uint8_t> name(r.objects[i].content_name.begin() + 1, r.objects[i].content_name.end());
        EXPECT_EQ(std::string(name.begin(), name.end()), kSlides[i]);
    }
}

TEST(BuildStreamDemo, LibraryDecodesTheDemo) {
    const Received got = decode_with_library(read_file(kExamples + "/demo.mp2"));
    const auto labels = example_labels();
    ASSERT_EQ(got.labels.size(), labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        // 15 is the character set number for UTF-8, matching the --charset the demo is made with.
        EXPECT_EQ(got.labels[i].first, 15);
        EXPECT_EQ(got.labels[i].second, labels[i]);
    }
    ASSERT_EQ(got.slides.size(), kSlides.size());
    for (size_t i = 0; i < kSlides.size(); ++i) EXPECT_EQ(got.slides[i], read_file(kExamples + "/" + kSlides[i]));
}

}  // namespace
}  // namespace korvane::test::build_stream
