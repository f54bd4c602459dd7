// build-stream then the library: the frames handed one by one to
// audio_gethering_pad give back exactly the labels and slide bytes put in,
// at both rates, in variable and short X-PAD.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_stream_library.h"
#include "build_stream_tool.h"

namespace korvane::test::build_stream {
namespace {

// Writes a label file and two made-up slides to a scratch folder, runs the build-stream tool on
// them, hands the resulting stream to the library and compares what it reports with what was put
// in. A row of RoundTrip supplies the option texts for one tool run; charset_code is both the code
// the library must report and the choice of expected label bytes. The row's name goes into the
// scratch folder and the test name, so it has to differ from row to row.
struct RoundTrip {
    const char *rate;
    const char *bitrate;
    const char *mode;
    const char *xpad;
    const char *xpad_size;
    const char *charset;
    int charset_code;
    const char *name;
};

class BuildStreamRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Label texts in UTF-8 and, for EBU Latin, the bytes they become.
const std::vector<std::string> kLabels = {
    "Korvane round trip",
    "Ünïcödé über Segmentgrenzen: Øresund, Łódź, €uro",  // multi-byte characters cut between segments
    "A",
    "Sixteen bytes ok",
    "The longest label a station may send fills eight segments of sixteen bytes, so this one runs to exactly "
    "128 bytes: ABCDEFGHIJKLM",
};

// At each position the map is tried first and a match skips the character's whole UTF-8 sequence;
// otherwise a single byte is copied as it is. The 7 bytes of "Łódź" thus become 5E 86 'd' FD. A
// new non-ASCII character in kLabels needs an entry here, or its raw UTF-8 bytes end up in the
// expected label.
std::vector<uint8_t> ebu(const std::string &utf8) {
    // The few non-ASCII characters used above, in the EBU Latin repertoire.
    static const std::vector<std::pair<std::string, uint8_t>> kMap = {
        {"Ü", 0xD9}, {"ï", 0x95}, {"ö", 0x97}, {"é", 0x82}, {"ü", 0x99},
        {"Ø", 0xE7}, {"Ł", 0x5E}, {"ó", 0x86}, {"ź", 0xFD}, {"€", 0xA9}};
    std::vector<uint8_t> out;
    for (size_t i = 0; i < utf8.size();) {
        bool mapped = false;
        for (const auto &[s, b] : kMap) {
            if (utf8.compare(i, s.size(), s) == 0) {
                out.push_back(b);
                i += s.size();
                mapped = true;
                break;
            }
        }
        if (!mapped) out.push_back(static_cast<uint8_t>(utf8[i++]));
    }
    return out;
}

TEST_P(BuildStreamRoundTrip, LibraryDeliversExactlyTheLabelsAndSlidesPutIn) {
    const RoundTrip &c = GetParam();
    const std::string dir = scratch_dir(std::string("roundtrip-") + c.name);
    std::string text;
    // The file holds one label per line, so a label with a line break in it would count as two.
    for (const auto &l : kLabels) text += l + "\n";
    write_text(dir + "/labels.txt", text);
    // Different sizes and seeds keep the two slides distinct, so a swapped or repeated slide shows
    // up in the comparison.
    const std::vector<std::vector<uint8_t>> slides = {fake_jpeg(2500, 11), fake_jpeg(4200, 12)};
    write_file(dir + "/one.jpg", slides[0]);
    write_file(dir + "/two.jpg", slides[1]);
    // Guards the longest case, eight segments of 16 bytes: an edit to that text which changes its
    // length stops the test here.
    ASSERT_EQ(kLabels.back().size(), 128u);
    std::vector<std::string> args = {"--rate",
                                     c.rate,
                                     "--bitrate",
                                     c.bitrate,
                                     "--mode",
                                     c.mode,
                                     "--xpad",
                                     c.xpad,
                                     "--charset",
                                     c.charset,
                                     "--labels",
                                     dir + "/labels.txt",
                                     "--label-hold",
                                     "3",
                                     "--slides",
                                     dir + "/one.jpg",
                                     dir + "/two.jpg",
                                     "--slide-interval",
                                     "4",
                                     "-o",
                                     dir + "/out.mp2"};
    // A size is for variable X-PAD only; short X-PAD refuses one.
    if (std::string(c.xpad) != "short") args.insert(args.end(), {"--xpad-size", c.xpad_size});
    const ToolRun run = run_build_stream(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Received got = decode_with_library(read_file(dir + "/out.mp2"));

    // Has to be an ASSERT: the loop below indexes got.labels by the label count and would read
    // past the end of a shorter list.
    ASSERT_EQ(got.labels.size(), kLabels.size()) << "one event 400 per label";
    for (size_t i = 0; i < kLabels.size(); ++i) {
        const std::vector<uint8_t> want =
            c.charset_code == 0 ? ebu(kLabels[i]) : std::vector<uint8_t>(kLabels[i].begin(), kLabels[i].end());
        EXPECT_EQ(got.labels[i].first, c.charset_code) << "label " << i;
        EXPECT_EQ(got.labels[i].second, want) << "label " << i;
    }
    // Comparing the whole lists checks the number of slides and their order as well as their
    // bytes.
    EXPECT_EQ(got.slides, slides) << "one event 402 per slide, body byte for byte";
}

// The short X-PAD rows carry a size of "0" only to fill the field; it is not passed to the tool.
INSTANTIATE_TEST_SUITE_P(RatesAndKinds, BuildStreamRoundTrip,
                         ::testing::Values(RoundTrip{"48", "128", "stereo", "variable", "32", "utf-8", 15, "v48"},
                                           RoundTrip{"48", "96", "stereo", "variable", "16", "ebu-latin", 0, "v48scf2"},
                                           RoundTrip{"24", "64", "mono", "variable", "46", "utf-8", 15, "v24"},
                                           RoundTrip{"48", "48", "mono", "short", "0", "ebu-latin", 0, "s48"},
                                           RoundTrip{"24", "32", "stereo", "short", "0", "utf-8", 15, "s24"}),
                         [](const ::testing::TestParamInfo<RoundTrip> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::test::build_stream
