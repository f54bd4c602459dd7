// build-stream's refusals: each bad option or input gives a one-line reason
// and its exit code (1 an input or output file, 2 options that do not go
// together; a value the option parser refuses keeps the parser's own
// non-zero code), and writes no stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "build_stream_tool.h"
#include "support/streams.h"

namespace korvane::test::build_stream {
namespace {

// Negative, so it cannot match an exit code that a process returns. The loop takes it as a sign to
// accept whatever code above 0 the parser uses.
constexpr int kParser = -1;

// One row of the table. The message is a fragment looked for anywhere in standard error, so it can
// leave out the program name. The note labels a failure, and the loop also compares it to find the
// row it may skip, so rewording that note takes a change in both places.
struct Refusal {
    std::vector<std::string> args;  // @ stands for the scratch folder
    int exit_code;                  // kParser: refused by the option parser
    std::string message;
    const char *note;
};

TEST(BuildStreamCli, RefusesBadOptionsAndInputsWithAReason) {
    const std::string dir = scratch_dir("cli");
    write_text(dir + "/labels.txt", "Fine\n");
    write_text(dir + "/latin.txt", "Ελληνικά\n");
    // One byte over the limit of 128. The letters are ASCII, so the count is the same in bytes and
    // in characters.
    write_text(dir + "/long.txt", std::string(129, 'x') + "\n");
    write_text(dir + "/blank.txt", "\n  \n");
    // 0xC3 opens a two-byte UTF-8 sequence, whose second byte must lie between 0x80 and 0xBF. 0x28
    // is an opening bracket, so the sequence is broken.
    write_text(dir + "/bad-utf8.txt", "ok \xC3\x28\n");
    // A good slide, so that the rows using it fail on their options instead. The check after the
    // loop calls fake_jpeg(800, 5) again and relies on equal arguments giving equal bytes.
    write_file(dir + "/slide.jpg", fake_jpeg(800, 5));
    write_text(dir + "/not.jpg", "GIF89a");
    std::string many;
    // Eleven lines, "Label 0" to "Label 10". A hold of 3600 s is allowed by itself, but eleven of
    // them make 39,600 s, past the ten hours (36,000 s) allowed for the whole plan.
    for (int i = 0; i < 11; ++i) many += "Label " + std::to_string(i) + "\n";
    write_text(dir + "/many.txt", many);
    // A slide of 3 GiB, sparse where the file system allows: refused by its
    // size before a byte of it is read.
    write_text(dir + "/huge.jpg", "\xFF\xD8\xFF");
    std::error_code sparse_error;
    // 3 << 30 is 3,221,225,472, which does not fit a 32-bit int, hence uint64_t. The error_code
    // overload reports a failure without throwing, and the loop then skips that one row.
    std::filesystem::resize_file(dir + "/huge.jpg", uint64_t{3} << 30, sparse_error);
    // Rows about other options still name a good label or slide file, since with no input the
    // reason would be "nothing to send". For --duration, 0 is expected to stop at the parser,
    // while nan, inf and 1e9 get past it and meet a later check with code 2.
    const std::vector<Refusal> cases = {
        {{"--labels", "@/labels.txt", "--bitrate", "100"}, 2, "bit rate must be one of", "no such bit rate"},
        {{"--labels", "@/labels.txt", "--rate", "24", "--bitrate", "192"}, 2, "at 24 kHz", "48 kHz rate at 24 kHz"},
        {{"--labels", "@/labels.txt", "--mode", "mono", "--bitrate", "256"}, 2, "at most 192", "mono above 192"},
        {{"--labels", "@/labels.txt", "--rate", "44"}, kParser, "--rate", "a rate DAB does not use"},
        {{"--labels", "@/labels.txt", "--xpad-size", "5"}, 2, "between 6 and 196", "variable X-PAD too small"},
        {{"--labels", "@/labels.txt", "--bitrate", "32", "--mode", "mono", "--xpad-size", "90"},
         2,
         "does not fit",
         "X-PAD larger than the frame"},
        {{"--slides", "@/slide.jpg", "--xpad-size", "10"}, 2, "at least 11", "slides need room for DGLI and start"},
        {{"--labels", "@/missing.txt"}, 1, "cannot read label file", "missing label file"},
        {{"--labels", "@/latin.txt", "--charset", "ebu-latin"}, 1, "no EBU Latin code", "Greek in EBU Latin"},
        {{"--labels", "@/long.txt"}, 1, "at most 128", "label over 128 bytes"},
        {{"--labels", "@/blank.txt"}, 1, "no label", "only blank lines"},
        {{"--labels", "@/bad-utf8.txt"}, 1, "not valid UTF-8", "invalid UTF-8"},
        {{"--slides", "@/not.jpg"}, 1, "not a JPEG", "a GIF as a slide"},
        {{"--slides", "@/none.jpg"}, 1, "cannot read slide", "missing slide"},
        {{"--labels", "@/labels.txt", "-o", "@/no/such/folder/out.mp2"}, 1, "cannot write", "unwritable output"},
        {{"--duration", "0"}, kParser, "--duration", "duration must be positive"},
        {{}, 2, "nothing to send", "neither labels, slides nor duration"},
        // Inputs of the wrong kind or size, checked before they are read.
        {{"--slides", "@"}, 1, "cannot read slide " + dir + ": Is a directory", "a folder as a slide"},
        {{"--labels", "@"}, 1, "cannot read label file " + dir + ": Is a directory", "a folder as label file"},
        {{"--slides", "/dev/zero"}, 1, "/dev/zero is larger than the 460,800 bytes", "an endless device as a slide"},
        {{"--labels", "/dev/zero"}, 1, "label file /dev/zero is larger than 1 MiB", "an endless label file"},
        {{"--slides", "@/huge.jpg"}, 1, "huge.jpg is larger than the 460,800 bytes", "a 3 GiB slide"},
        // Numbers that are not finite, or past the stated maximum.
        {{"--duration", "nan"}, 2, "--duration: must be more than 0 and at most 36000 seconds, not nan", "NaN"},
        {{"--duration", "inf"}, 2, "at most 36000 seconds, not inf", "infinite duration"},
        {{"--duration", "1e9"}, 2, "at most 36000 seconds, not 1e9", "duration past ten hours"},
        {{"--labels", "@/labels.txt", "--label-hold", "nan"}, 2, "--label-hold: must be more than 0", "NaN hold"},
        {{"--labels", "@/labels.txt", "--label-hold", "inf"}, 2, "at most 3600 seconds, not inf", "infinite hold"},
        {{"--labels", "@/labels.txt", "--label-hold", "1e9"}, 2, "at most 3600 seconds, not 1e9", "hold of 1e9 s"},
        {{"--labels", "@/labels.txt", "--label-hold", "0"},
         2,
         "more than 0 and at most 3600 seconds, not 0",
         "zero hold"},
        {{"--slides", "@/slide.jpg", "--slide-interval", "-inf"},
         2,
         "--slide-interval: must be more than 0",
         "negative infinite interval"},
        {{"--labels", "@/many.txt", "--label-hold", "3600"}, 2, "more than the ten hours", "a plan of eleven hours"},
        // Options that do not go together.
        {{"--slides", "--labels", "@/labels.txt"},
         2,
         "--slides: needs a file here, not the option --labels",
         "--slides without a file before the next option"},
        {{"--labels", "@/labels.txt", "-o", "@/labels.txt"}, 2, "is the label file", "output over the label file"},
        {{"--slides", "@/slide.jpg", "-o", "@/./slide.jpg"}, 2, "is the slide", "output over a slide"},
        {{"--labels", "@/labels.txt", "--xpad", "short", "--xpad-size", "255"},
         2,
         "--xpad-size is for variable X-PAD",
         "a size for short X-PAD"},
        {{"--labels", "@/labels.txt", "--bitrate", "0"}, 2, "--bitrate 0 is no bit rate", "bit rate 0"},
    };
    for (const Refusal &c : cases) {
        std::vector<std::string> args;
        bool has_output = false;
        // Taken by value because the table is const and the placeholder is replaced in place.
        for (std::string a : c.args) {
            // Just a leading @ is replaced. "@" alone becomes the folder itself, which the
            // directory rows need, and "@/./slide.jpg" keeps its "/./", so it names the slide by a
            // path spelled differently from the input.
            if (a[0] == '@') a = dir + a.substr(1);
            has_output = has_output || a == "-o";
            args.push_back(a);
        }
        // Rows without their own -o get the path that the checks below look for. It goes last, so
        // it also follows a --slides list and ends it. The row with no arguments runs with -o
        // alone.
        if (!has_output) args.insert(args.end(), {"-o", dir + "/out.mp2"});
        // The std::string makes this a comparison of text; two const char pointers would be
        // compared by address.
        if (std::string(c.note) == "a 3 GiB slide" && sparse_error) continue;  // no room for the file
        const ToolRun run = run_build_stream(args);
        if (c.exit_code == kParser) {
            EXPECT_GT(run.exit_code, 0) << c.note << ": " << run.err;
        } else {
            EXPECT_EQ(run.exit_code, c.exit_code) << c.note << ": " << run.err;
        }
        // These are EXPECT checks, so one bad row is reported and the later rows still run.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.note << ": " << run.err;
        EXPECT_FALSE(run.err.empty()) << c.note;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.note << ": one line";
        // The count includes any scratch path quoted in the message, so a very long temporary
        // folder name uses up part of the 200 bytes.
        EXPECT_LT(run.err.size(), 200u) << c.note << ": a message a person can read";
        EXPECT_FALSE(std::filesystem::exists(dir + "/out.mp2")) << c.note;
        // If a row did write a stream, it is removed here so that the rows after it are not blamed
        // for it. Removing a file that is not there is no error.
        std::filesystem::remove(dir + "/out.mp2");
    }
    // Two rows name an input as their output, so the inputs are compared once the whole table has
    // run.
    EXPECT_EQ(read_file(dir + "/labels.txt"), std::vector<uint8_t>({'F', 'i', 'n', 'e', '\n'})) << "input kept";
    EXPECT_EQ(read_file(dir + "/slide.jpg"), fake_jpeg(800, 5)) << "input kept";
}

// A stream that cannot be written whole (a full disk; here a file size
// limit) leaves nothing behind, nor harms the file it was to replace.
TEST(BuildStreamCli, AStreamThatCannotBeWrittenWholeIsRemoved) {
    const std::string dir = scratch_dir("full");
    write_text(dir + "/labels.txt", "Fine\n");
    // With no rate or bit rate given, the stream has 384-byte frames of 24 ms: 60 s is 2500
    // frames, and 2500 x 384 is 960,000.
    const std::vector<std::string> args = {"--labels", dir + "/labels.txt", "--duration", "60",
                                           "-o",       dir + "/out.mp2"};  // 960,000 bytes
    // The new file comes first because its check expects labels.txt alone in the folder; the
    // second round leaves an out.mp2 behind.
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "over an existing stream" : "a new file");
        if (existing) write_text(dir + "/out.mp2", "the stream of an earlier run");
        // 65,536 bytes have room for 170 whole frames out of 2500, so the write fails well after
        // it has begun, not when the file is opened.
        const ToolRun run = run_build_stream(args, 64 * 1024);
        EXPECT_EQ(run.exit_code, 1) << run.err;
        // The whole text is compared, including the system's wording for the error. The tool
        // therefore has to see the write fail and report it itself, not be ended by the signal
        // that a file size limit can raise.
        EXPECT_EQ(run.err, "korvane build-stream: cannot write " + dir + "/out.mp2: File too large\n");
        if (existing) {
            const std::string kept = "the stream of an earlier run";
            EXPECT_EQ(read_file(dir + "/out.mp2"), std::vector<uint8_t>(kept.begin(), kept.end()));
            // Listing the folder also catches a temporary file left under another name, which
            // checking out.mp2 alone would miss.
            EXPECT_EQ(folder_entries(dir), (std::set<std::string>{"labels.txt", "out.mp2"})) << "no partial file";
        } else {
            EXPECT_EQ(folder_entries(dir), std::set<std::string>{"labels.txt"}) << "no partial file";
        }
    }
    // The same arguments without the limit succeed, which shows that the limit caused the failures
    // above. This run also replaces the earlier stream kept by the second round.
    const ToolRun whole = run_build_stream(args);
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    EXPECT_EQ(read_file(dir + "/out.mp2").size(), 960000u);
}

TEST(BuildStreamCli, WritesToStandardOutputAndSaysWhatItWrote) {
    const std::string dir = scratch_dir("stdout");
    write_text(dir + "/labels.txt", "Piped\n");
    // "-" writes to standard output; the summary goes to standard error.
    const ToolRun run = run_build_stream({"--labels", dir + "/labels.txt", "--label-hold", "0.48", "-o", "-"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // No duration is given, so the single label sets the length: 0.48 s / 0.024 s is 20 frames, or
    // 7,680 bytes. The exact size also shows that no summary text got mixed into the stream.
    EXPECT_EQ(run.out.size(), 20u * 384u);
    EXPECT_NE(run.err.find("20 frames"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("1 labels"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace korvane::test::build_stream
