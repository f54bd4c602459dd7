// korvane decode on DAB+ streams: the reference streams give their
// manifests (labels with the AU that completed them, first JPEG slides,
// the summary's DAB+ counts) from a file and from a pipe, detected or
// named; build-stream --codec dabplus round trips; damage is repaired and
// counted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "support/streams.h"
#include "support/tool_fixture.h"
#include "support/tool_process.h"
#include "tools/decode/sha256.h"

namespace korvane::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs the korvane tool as a child process on DAB+ input and compares its JSON events, text output
// and exit code with what is expected. Expected values come from a stream's JSON manifest, from a
// decode of the undamaged stream, or from the inputs given to build-stream. Each test works on its
// own, and tests that need shared reference files skip when these are absent. Fatal assertions on
// exit codes and list sizes come before the code that indexes into the results.
class DecodeDabPlus : public ToolTest {};

// Each name is a stem: the stream is name.dabp and its expected values are in name.json.
const char *const kStreams[] = {"dabp-public-48k", "dabp-public-88k", "dabp-public-categories"};

TEST_F(DecodeDabPlus, ReferenceStreamsGiveTheirManifests) {
    size_t streams = 0;
    for (const char *name : kStreams) {
        const auto path = shared_file(std::string("streams/") + name + ".dabp");
        const auto manifest_path = shared_file(std::string("streams/") + name + ".json");
        // One missing pair only drops that stream; the test skips as a whole when no pair was
        // found.
        if (!path || !manifest_path) continue;
        ++streams;
        SCOPED_TRACE(name);
        const Json manifest = Json::parse(read_text(*manifest_path));
        // The number of AUs in a superframe differs between streams, so the time check below takes
        // it from the manifest.
        const uint64_t per_superframe = manifest["aac"]["aus_per_superframe"];
        for (const char *how : {"auto", "named", "pipe"}) {
            SCOPED_TRACE(how);
            std::vector<std::string> args = {"decode", "--json"};
            ToolRunOptions options;
            if (std::string(how) == "named") args.insert(args.end(), {"--format", "dabplus"});
            if (std::string(how) == "pipe") {
                options.stdin_path = *path;
                // The dash makes the tool read standard input, which the options connect to the
                // stream file.
                args.push_back("-");
            } else {
                args.push_back(*path);
            }
            const ToolResult r = run_tool(args, options);
            ASSERT_EQ(r.exit_code, 0) << r.err;
            const std::vector<Json> lines = json_lines(r.out);
            // Guards lines.back() below, which is undefined on an empty vector.
            ASSERT_FALSE(lines.empty());

            const std::vector<Json> labels = events(lines, "label");
            // Fatal, because the loop indexes the manifest by the position of the label event.
            ASSERT_EQ(labels.size(), manifest["labels"].size());
            for (size_t i = 0; i < labels.size(); ++i) {
                const Json &got = labels[i], &want = manifest["labels"][i];
                EXPECT_EQ(got["hex"], want["hex"]) << "label " << i;
                EXPECT_EQ(got["charset"], want["charset"]) << "label " << i;
                EXPECT_EQ(got["frame"], want["first_complete_in_au"]) << "label " << i;
                const uint64_t au = got["frame"];
                // The end of the AU that completed the label.
                const uint64_t ms = au / per_superframe * 120 + (au % per_superframe + 1) * 120 / per_superframe;
                char time[32];
                // The hour is fixed at 00 and the minutes do not wrap, so this holds for streams
                // shorter than an hour.
                std::snprintf(time, sizeof time, "00:%02u:%02u.%03u", unsigned(ms / 60000), unsigned(ms / 1000 % 60),
                              unsigned(ms % 1000));
                EXPECT_EQ(got["time"], time) << "label " << i;
            }

            // First deliveries of every slideshow image, JPEG and PNG.
            const std::vector<Json> want_slides = delivered_slides(manifest["slides"]);
            // Later deliveries of the same transport id are left out, and the rest are compared
            // with the manifest by position, so their order counts too.
            const std::vector<Json> first_slides = first_of_each_transport_id(events(lines, "slide"));
            ASSERT_EQ(first_slides.size(), want_slides.size());
            for (size_t i = 0; i < first_slides.size(); ++i) {
                EXPECT_EQ(first_slides[i]["sha256"], want_slides[i]["sha256"]) << "slide " << i;
                EXPECT_EQ(first_slides[i]["transport_id"], want_slides[i]["transport_id"]);
                EXPECT_EQ(first_slides[i]["frame"], want_slides[i]["complete_in_au"]) << "slide " << i;
            }

            const Json &summary = lines.back();
            EXPECT_EQ(summary["event"], "summary");
            EXPECT_EQ(summary["codec"], "dab+");
            EXPECT_EQ(summary["frames"], manifest["au_count"]);
            EXPECT_EQ(summary["superframes"], manifest["superframe_count"]);
            // On an undamaged stream every error and repair counter has to stay at zero; a false
            // repair or a lost sync would show here.
            EXPECT_EQ(summary["refused"], 0);
            EXPECT_EQ(summary["skipped_bytes"], 0);
            EXPECT_EQ(summary["au_crc_errors"], 0);
            EXPECT_EQ(summary["rs_corrected_bytes"], 0);
            EXPECT_EQ(summary["rs_uncorrectable"], 0);
            EXPECT_EQ(summary["labels"], labels.size());
        }
    }
    if (streams == 0) GTEST_SKIP() << "reference DAB+ streams absent";
}

TEST_F(DecodeDabPlus, TextSummarySaysTheSameInWords) {
    KORVANE_SHARED_OR_SKIP(path, "streams/dabp-public-48k.dabp");
    const ToolResult r = run_tool({"decode", path});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The summary is looked for on standard error, while the label and slide lines are read from
    // standard output. 750 superframes of 3 AUs make the 2250.
    EXPECT_NE(r.err.find("korvane: DAB+: 750 superframes, 2250 AUs (0 refused, 0 failed their CRC), Reed-Solomon "
                         "corrected 0 bytes, 0 codewords beyond repair, 0 bytes skipped, 10 labels"),
              std::string::npos)
        << r.err;
    size_t label_lines = 0;
    // Adds 1 for each line without the slide marker, so any other stray line on standard output
    // also breaks the count.
    for (const std::string &line : split_lines(r.out)) label_lines += line.find("  slide  ") == std::string::npos;
    EXPECT_EQ(label_lines, 10u) << "one line per label";
}

// Bursts in every 20th superframe that the code corrects, one superframe it
// cannot, garbage in front: the labels stay, the summary counts the repair.
TEST_F(DecodeDabPlus, DamageIsRepairedAndCounted) {
    KORVANE_SHARED_OR_SKIP(path, "streams/dabp-public-88k.dabp");
    const Bytes clean = read_file(path);
    // Superframe size in bytes: 120 for each 8 kbit/s, and 88 / 8 = 11, so 1320. The 11 is also
    // the number of interleaved Reed-Solomon codewords.
    const size_t length = 120 * 11;
    Bytes damaged = clean;
    size_t burst_bytes = 0;
    // Neighbouring bytes belong to different codewords, so a burst of 44 puts 4 errors in each of
    // the 11. The code corrects up to 5 per codeword.
    for (size_t sf = 3; sf * length < clean.size(); sf += 20)
        for (size_t i = 0; i < 4 * 11; ++i, ++burst_bytes) damaged[sf * length + 100 + i] ^= 0x5A;
    // 88 bytes put 8 errors in each codeword, more than can be corrected. Superframe 250 is not
    // among the burst ones (3, 23, ... 243, 263), so the two kinds of damage do not mix.
    for (size_t i = 0; i < 8 * 11; ++i) damaged[250 * length + 300 + i] ^= 0xFF;
    Bytes stream(777 + damaged.size(), 0x33);
    std::copy(damaged.begin(), damaged.end(), stream.begin() + 777);
    const ToolResult good = run_tool({"decode", "--json", path});
    const ToolResult bad = run_tool({"decode", "--json", write("damaged.dabp", stream)});
    ASSERT_EQ(bad.exit_code, 0) << bad.err;
    const std::vector<Json> g = json_lines(good.out), b = json_lines(bad.out);
    const Json &summary = b.back();
    // Exact equality: the codewords beyond repair must add nothing to the corrected bytes.
    EXPECT_EQ(summary["rs_corrected_bytes"], burst_bytes);
    EXPECT_EQ(summary["rs_uncorrectable"], 11);
    EXPECT_EQ(summary["skipped_bytes"], 777);
    // The division is by whole sixes: fewer than 6 failed AUs add 0 and all 500 superframes must
    // be counted, while 6 failures stand in for one uncounted superframe.
    EXPECT_EQ(summary["superframes"].get<int>() + summary["au_crc_errors"].get<int>() / 6, 500);
    // Every label delivered is one the clean stream delivered.
    std::set<std::string> clean_labels;
    for (const Json &l : events(g, "label")) clean_labels.insert(l["hex"]);
    EXPECT_FALSE(events(b, "label").empty());
    // Labels may be lost to the damage, but none may come out altered.
    for (const Json &l : events(b, "label")) EXPECT_EQ(clean_labels.count(l["hex"]), 1u);
}

TEST_F(DecodeDabPlus, BuildStreamRoundTrip) {
    const std::string labels = root_ + "/labels.txt";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // tool reads it. The ü checks that a non-ASCII character survives the round trip.
    std::ofstream(labels) << "Erste Zeile über DAB+\nSecond label\n";
    KORVANE_SHARED_OR_SKIP(slide, "streams/slides/s1-flat.jpg");
    const std::string stream = root_ + "/built.dabp";
    const ToolResult built = run_tool({"build-stream", "--codec", "dabplus", "--bitrate", "72", "--labels", labels,
                                       "--label-hold", "2", "--slides", slide, "--slide-interval", "1", "-o", stream});
    ASSERT_EQ(built.exit_code, 0) << built.err;
    EXPECT_NE(built.err.find("DAB+ superframes of 6 AUs"), std::string::npos) << built.err;
    for (const char *format : {"auto", "dabplus"}) {
        const ToolResult r = run_tool({"decode", "--json", "--format", format, stream});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const std::vector<Json> lines = json_lines(r.out);
        const std::vector<Json> got = events(lines, "label");
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0]["text"], "Erste Zeile über DAB+");
        EXPECT_EQ(got[1]["text"], "Second label");
        const std::vector<Json> slides = events(lines, "slide");
        ASSERT_EQ(slides.size(), 1u);
        // The hash is taken from the input file, so the slide must come back byte for byte.
        EXPECT_EQ(slides[0]["sha256"], tool::sha256_hex(tool::ByteSpan(read_file(slide))));
        EXPECT_EQ(lines.back()["codec"], "dab+");
        EXPECT_EQ(lines.back()["au_crc_errors"], 0);
    }
    // A named format is binding: the tool must refuse the stream with exit code 3 and not fall
    // back to detecting DAB+.
    const ToolResult as_mp2 = run_tool({"decode", "--format", "mp2", stream});
    EXPECT_EQ(as_mp2.exit_code, 3) << as_mp2.err;
}

}  // namespace
}  // namespace korvane::test
