// build-stream's output read back by an independent reader: frames, headers,
// PAD layout and the label and MOT structures, at both rates and in both
// X-PAD kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "build_stream_pad_reader.h"
#include "build_stream_tool.h"

namespace korvane::test::build_stream {
namespace {

std::string join_faults(const StreamReport &r) {
    std::string s;
    for (size_t i = 0; i < r.faults.size() && i < 10; ++i) s += r.faults[i] + "\n";
    return s;
}

// Label changes in order (repeated transmissions collapsed).
std::vector<std::vector<uint8_t>> label_changes(const StreamReport &r) {
    // Only the bytes are compared, not the toggle bit, so A, A, B, A comes back as A, B, A. Two
    // equal labels in a row would merge into one, so the texts of a test must differ from their
    // neighbours.
    std::vector<std::vector<uint8_t>> out;
    for (const auto &l : r.labels)
        if (out.empty() || out.back() != l.bytes) out.push_back(l.bytes);
    return out;
}

std::vector<uint8_t> bytes_of(const std::string &s) { return {s.begin(), s.end()}; }

struct FormatCase {
    int khz;
    int kbps;
    const char *mode;
    // The header's two mode bits: 0 stereo, 1 joint stereo, 2 dual channel, 3 mono. They have to
    // agree with the mode string of the same row.
    int mode_bits;
    // 144 * kbps / khz: 128 kbit/s at 48 kHz gives 384 bytes, 8 kbit/s at 24 kHz gives 48. The
    // division is exact in each row, so no frame needs a padding byte.
    size_t frame_bytes;
    // Two bytes at 48 kHz below 56 kbit/s per channel, otherwise four. 96 kbit/s stereo has 48 per
    // channel and gets 2; 112 kbit/s has 56 and gets 4.
    size_t scf_crc;
    const char *note;
};

class BuildStreamFrames : public ::testing::TestWithParam<FormatCase> {};

TEST_P(BuildStreamFrames, EveryFrameIsAValidLayerIIFrameWithPadWhereTheFormatPutsIt) {
    const FormatCase &c = GetParam();
    const std::string dir = scratch_dir("frames");
    write_text(dir + "/labels.txt", "Frame check\nZweite Zeile mit Umlauten: äöü\n");
    // Splits the rows by X-PAD kind: the 96- and 48-byte frames take short X-PAD, the others, from
    // 144 bytes up, a variable field of 16.
    const bool tiny = c.frame_bytes < 100;
    std::vector<std::string> args = {"--rate",       std::to_string(c.khz),
                                     "--bitrate",    std::to_string(c.kbps),
                                     "--mode",       c.mode,
                                     "--xpad",       tiny ? "short" : "variable",
                                     "--labels",     dir + "/labels.txt",
                                     "--label-hold", "1.2",
                                     "--duration",   "2.4",
                                     "-o",           dir + "/out.mp2"};
    // A size is for variable X-PAD only; short X-PAD refuses one.
    if (!tiny) args.insert(args.end(), {"--xpad-size", "16"});
    const ToolRun run = run_build_stream(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto stream = read_file(dir + "/out.mp2");
    const StreamReport r = read_stream(stream);
    EXPECT_TRUE(r.faults.empty()) << c.note << "\n" << join_faults(r);
    // A frame holds 1152 samples, which is 24 ms at 48 kHz and 48 ms at 24 kHz, so 2.4 s make 100
    // or 50 frames.
    const size_t frames = static_cast<size_t>(2400 / (c.khz == 48 ? 24 : 48));
    ASSERT_EQ(r.frames.size(), frames) << c.note;
    EXPECT_EQ(stream.size(), frames * c.frame_bytes) << c.note;
    for (const FrameInfo &f : r.frames) {
        ASSERT_EQ(f.khz, c.khz) << c.note;
        ASSERT_EQ(f.kbps, c.kbps) << c.note;
        ASSERT_EQ(f.mode, c.mode_bits) << c.note;
        ASSERT_EQ(f.length, c.frame_bytes) << c.note;
        ASSERT_EQ(f.scf_crc, c.scf_crc) << c.note;
    }
    // The reader finds the X-PAD in front of a ScF-CRC of the expected
    // length; a writer that put it elsewhere yields no label.
    const auto changes = label_changes(r);
    // An ASSERT, because changes[0] is read next. With a hold of 1.2 s in a stream of 2.4 s both
    // labels get their turn, and the second must complete too.
    ASSERT_EQ(changes.size(), 2u) << c.note;
    EXPECT_EQ(changes[0], bytes_of("Frame check")) << c.note;
}

INSTANTIATE_TEST_SUITE_P(
    RatesAndModes, BuildStreamFrames,
    ::testing::Values(FormatCase{48, 128, "stereo", 0, 384, 4, "128 kbit/s stereo: 64 per channel"},
                      FormatCase{48, 64, "stereo", 0, 192, 2, "64 kbit/s stereo: 32 per channel, short ScF-CRC"},
                      FormatCase{48, 96, "stereo", 0, 288, 2, "96 kbit/s stereo: 48 per channel"},
                      FormatCase{48, 112, "stereo", 0, 336, 4, "112 kbit/s stereo: 56 per channel"},
                      FormatCase{48, 80, "joint-stereo", 1, 240, 2, "joint stereo counts two channels"},
                      FormatCase{48, 160, "dual-channel", 2, 480, 4, "dual channel"},
                      FormatCase{48, 48, "mono", 3, 144, 2, "48 kbit/s mono, short ScF-CRC"},
                      FormatCase{48, 56, "mono", 3, 168, 4, "56 kbit/s mono"},
                      FormatCase{48, 192, "mono", 3, 576, 4, "192 kbit/s mono, the mono maximum"},
                      FormatCase{48, 384, "stereo", 0, 1152, 4, "the largest 48 kHz frame"},
                      FormatCase{48, 32, "mono", 3, 96, 2, "the smallest 48 kHz frame, short X-PAD"},
                      FormatCase{24, 48, "stereo", 0, 288, 4, "24 kHz keeps a 4-byte ScF-CRC"},
                      FormatCase{24, 8, "mono", 3, 48, 4, "the smallest 24 kHz frame, short X-PAD"},
                      FormatCase{24, 160, "joint-stereo", 1, 960, 4, "the largest 24 kHz frame"}),
    [](const ::testing::TestParamInfo<FormatCase> &info) {
        // Google Test allows only letters, digits and underscores in these names, so joint-stereo
        // turns into jointstereo, as in khz48_80_jointstereo.
        std::string mode = info.param.mode;
        mode.erase(std::remove(mode.begin(), mode.end(), '-'), mode.end());
        return "khz" + std::to_string(info.param.khz) + "_" + std::to_string(info.param.kbps) + "_" + mode;
    });

struct PadCase {
    int khz;
    int kbps;
    const char *mode;
    const char *xpad;
    // Passed on only for variable X-PAD. In the short rows the "0" just ends up in the test name,
    // as in khz48_64_short0.
    const char *xpad_size;
    const char *note;
};

class BuildStreamPad : public ::testing::TestWithParam<PadCase> {
protected:
    // Labels that exercise the segmenting: one character, exactly 16 bytes,
    // UTF-8 characters cut at segment boundaries, the 128-byte maximum.
    static std::vector<std::string> labels() {
        // 63 times "Ab" make 126 bytes, and the two-byte character brings them to 128, which is
        // eight full segments of 16.
        std::string full;
        while (full.size() < 126) full += "Ab";
        full += "\xC3\xA9";  // e acute in the last two bytes: 128 in all
        // Each label differs from the one before it, because label_changes would merge equal
        // neighbours and the toggle check tells labels apart by their bytes. None contains a line
        // break, as the file holds one label per line.
        return {"X", "Exactly sixteen!", "Grüße aus Köln: Käsespätzle, Äpfel & Öl — 日本語のラベル", full,
                "Ελληνικά και Русский"};
    }
};

TEST_P(BuildStreamPad, LabelsAndSlidesComeBackWithTheirStructure) {
    const PadCase &c = GetParam();
    const std::string dir = scratch_dir("pad");
    std::string text;
    for (const auto &l : labels()) text += l + "\n";
    write_text(dir + "/labels.txt", text);
    const std::vector<std::vector<uint8_t>> slides = {fake_jpeg(1500, 1), fake_jpeg(5000, 2), fake_jpeg(2100, 3)};
    for (size_t i = 0; i < slides.size(); ++i) write_file(dir + "/s" + std::to_string(i) + ".jpg", slides[i]);
    std::vector<std::string> args = {"--rate",
                                     std::to_string(c.khz),
                                     "--bitrate",
                                     std::to_string(c.kbps),
                                     "--mode",
                                     c.mode,
                                     "--xpad",
                                     c.xpad,
                                     "--labels",
                                     dir + "/labels.txt",
                                     "--label-hold",
                                     "4",
                                     "--slides",
                                     dir + "/s0.jpg",
                                     dir + "/s1.jpg",
                                     dir + "/s2.jpg",
                                     "--slide-interval",
                                     "3",
                                     "-o",
                                     dir + "/out.mp2"};
    if (std::string(c.xpad) != "short") args.insert(args.end(), {"--xpad-size", c.xpad_size});
    const ToolRun run = run_build_stream(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const StreamReport r = read_stream(read_file(dir + "/out.mp2"));
    // Stops here on a fault, since the checks below index into lists that a broken stream could
    // leave short.
    ASSERT_TRUE(r.faults.empty()) << c.note << "\n" << join_faults(r);
    EXPECT_FALSE(r.ends_inside_item) << "without a duration the stream ends after the last item";

    std::vector<std::vector<uint8_t>> expected;
    for (const auto &l : labels()) expected.push_back(bytes_of(l));
    EXPECT_EQ(label_changes(r), expected) << c.note;
    for (const auto &l : r.labels) EXPECT_EQ(l.charset, 15) << c.note;
    // Each label goes out several times, the toggle bit flips from one label
    // to the next, and a clear display command comes before each new label.
    EXPECT_GE(r.labels.size(), 2 * expected.size()) << c.note;
    // Walks over neighbouring transmissions, repeats included: the toggle must change exactly
    // where the text changes, which is how a receiver tells a new label from a repeat.
    for (size_t i = 1; i < r.labels.size(); ++i) {
        if (r.labels[i].bytes != r.labels[i - 1].bytes) {
            EXPECT_NE(r.labels[i].toggle, r.labels[i - 1].toggle) << c.note;
        } else {
            EXPECT_EQ(r.labels[i].toggle, r.labels[i - 1].toggle) << c.note;
        }
    }
    // One command per label, the first label included, and none for the repeats.
    ASSERT_EQ(r.commands.size(), expected.size()) << c.note;
    size_t next_label = 0;
    for (const CommandSeen &cmd : r.commands) {
        EXPECT_EQ(cmd.command, 1) << c.note;
        // The first transmission of label next_label completes after its command.
        size_t first = 0;
        // Counts the starts of runs of equal labels. For transmissions A A B B and next_label 1, i
        // = 0 raises seen to 1 and i = 2 matches, so first becomes 2.
        size_t seen = 0;
        for (size_t i = 0; i < r.labels.size(); ++i) {
            if (i == 0 || r.labels[i].bytes != r.labels[i - 1].bytes) {
                if (seen++ == next_label) {
                    first = i;
                    break;
                }
            }
        }
        // The frame numbers may be equal, since one X-PAD field can hold several subfields and so
        // finish a command and a label together.
        EXPECT_LE(cmd.frame, r.labels[first].frame) << c.note << " label " << next_label;
        if (next_label > 0) {
            // first - 1 is the last repeat of the previous label, and the command must not come in
            // a frame before that repeat is complete.
            EXPECT_GE(cmd.frame, r.labels[first - 1].frame) << c.note;
        }
        ++next_label;
    }
    // Commands have a toggle of their own, compared here from command to command and not with the
    // labels.
    for (size_t i = 1; i < r.commands.size(); ++i) EXPECT_NE(r.commands[i].toggle, r.commands[i - 1].toggle);

    // The reader adds an object each time a body completes, so this count also means that each
    // slide is sent just once.
    ASSERT_EQ(r.objects.size(), slides.size()) << c.note;
    for (size_t i = 0; i < slides.size(); ++i) {
        const MotObjectSeen &o = r.objects[i];
        EXPECT_EQ(o.body, slides[i]) << c.note << " slide " << i;
        EXPECT_EQ(o.content_type, 2);
        EXPECT_EQ(o.content_subtype, 1);
        EXPECT_EQ(o.trigger_time, std::vector<uint8_t>(4, 0)) << "TriggerTime now";
        // The expected parameter is the byte 0x40 followed by the bare file name; the directory
        // from the command line must not appear in it.
        std::vector<uint8_t> name = {0x40};
        const std::string file = "s" + std::to_string(i) + ".jpg";
        name.insert(name.end(), file.begin(), file.end());
        EXPECT_EQ(o.content_name, name);
        // Compares with each earlier slide: under a reused id the segments of two objects could be
        // mixed up.
        for (size_t k = 0; k < i; ++k) EXPECT_NE(o.transport_id, r.objects[k].transport_id);
    }

    if (std::string(c.xpad) == "short") {
        EXPECT_GT(r.ci_less_short_frames, 0u);
        EXPECT_EQ(r.ci_less_variable_frames, 0u);
    } else {
        // Data groups run on in CI-less frames; 17- to 20-byte label
        // segments go out in a type 2 and a type 3 subfield.
        EXPECT_GT(r.ci_less_variable_frames, 0u) << c.note;
        EXPECT_GT(r.segments_split, 0u) << c.note;
    }
}

INSTANTIATE_TEST_SUITE_P(
    XpadKinds, BuildStreamPad,
    ::testing::Values(PadCase{48, 128, "stereo", "variable", "32", "48 kHz, variable X-PAD of 32"},
                      PadCase{48, 80, "stereo", "variable", "11", "48 kHz, the smallest X-PAD for slides"},
                      PadCase{48, 192, "mono", "variable", "196", "48 kHz, the largest variable X-PAD"},
                      PadCase{24, 64, "stereo", "variable", "58", "24 kHz, variable X-PAD of 58"},
                      PadCase{48, 64, "mono", "short", "0", "48 kHz, short X-PAD"},
                      PadCase{24, 48, "mono", "short", "0", "24 kHz, short X-PAD"}),
    [](const ::testing::TestParamInfo<PadCase> &info) {
        // The mode is left out, so rate, bit rate and X-PAD must keep the names distinct, as
        // Google Test requires.
        return "khz" + std::to_string(info.param.khz) + "_" + std::to_string(info.param.kbps) + "_" + info.param.xpad +
               info.param.xpad_size;
    });

TEST(BuildStreamCharset, EbuLatinLabelsCarryTheRepertoireBytes) {
    const std::string dir = scratch_dir("ebu");
    // ü 0x99, ß 0x8D, ł 0x24, $ 0xAB, é 0x82, € 0xA9 (EBU Latin differs from
    // ASCII at 0x24).
    write_text(dir + "/labels.txt", "Grüße\nł$é€\n");
    const ToolRun run = run_build_stream(
        {"--labels", dir + "/labels.txt", "--charset", "ebu-latin", "--label-hold", "2", "-o", dir + "/out.mp2"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const StreamReport r = read_stream(read_file(dir + "/out.mp2"));
    ASSERT_TRUE(r.faults.empty()) << join_faults(r);
    // One byte per character: the first label shrinks from 7 bytes of UTF-8 to 5, the second from
    // 8 to 4.
    const std::vector<std::vector<uint8_t>> expected = {{'G', 'r', 0x99, 0x8D, 'e'}, {0x24, 0xAB, 0x82, 0xA9}};
    EXPECT_EQ(label_changes(r), expected);
    // The charset field has to agree with the bytes sent: 0 here, where the UTF-8 labels of the
    // pad test carry 15.
    for (const auto &l : r.labels) EXPECT_EQ(l.charset, 0);
}

}  // namespace
}  // namespace korvane::test::build_stream
