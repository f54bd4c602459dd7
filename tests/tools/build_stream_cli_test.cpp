// build-stream's refusals: each bad option or input gives a one-line reason
// and its exit code (1 an input or output file, 2 options that do not go
// together; a value the option parser refuses keeps the parser's own
// non-zero code), and writes no stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "build_stream_tool.h"

namespace korvane::test::build_stream {
namespace {

constexpr int kParser = -1;

struct Refusal {
    std::vector<std::string> args;  // @ stands for the scratch folder
    int exit_code;  // kParser: refused by the option parser
    const char *message;
    const char *note;
};

TEST(BuildStreamCli, RefusesBadOptionsAndInputsWithAReason) {
    const std::string dir = scratch_dir("cli");
    write_text(dir + "/labels.txt", "Fine\n");
    write_text(dir + "/latin.txt", "Ελληνικά\n");
    write_text(dir + "/long.txt", std::string(129, 'x') + "\n");
    write_text(dir + "/blank.txt", "\n  \n");
    write_text(dir + "/bad-utf8.txt", "ok \xC3\x28\n");
    write_file(dir + "/slide.jpg", fake_jpeg(800, 5));
    write_text(dir + "/not.jpg", "GIF89a");
    const std::vector<Refusal> cases = {
        {{"--labels", "@/labels.txt", "--bitrate", "100"}, 2, "bit rate must be one of", "no such bit rate"},
        {{"--labels", "@/labels.txt", "--rate", "24", "--bitrate", "192"}, 2, "at 24 kHz", "48 kHz rate at 24 kHz"},
        {{"--labels", "@/labels.txt", "--mode", "mono", "--bitrate", "256"}, 2, "at most 192", "mono above 192"},
        {{"--labels", "@/labels.txt", "--rate", "44"}, kParser, "--rate", "a rate DAB does not use"},
        {{"--labels", "@/labels.txt", "--xpad-size", "5"}, 2, "between 6 and 196", "variable X-PAD too small"},
        {{"--labels", "@/labels.txt", "--bitrate", "32", "--mode", "mono", "--xpad-size", "90"}, 2, "does not fit",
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
    };
    for (const Refusal &c : cases) {
        std::vector<std::string> args;
        bool has_output = false;
        for (std::string a : c.args) {
            if (a[0] == '@') a = dir + a.substr(1);
            has_output = has_output || a == "-o";
            args.push_back(a);
        }
        if (!has_output) args.insert(args.end(), {"-o", dir + "/out.mp2"});
        const ToolRun run = run_build_stream(args);
        if (c.exit_code == kParser) {
            EXPECT_GT(run.exit_code, 0) << c.note << ": " << run.err;
        } else {
            EXPECT_EQ(run.exit_code, c.exit_code) << c.note << ": " << run.err;
        }
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.note << ": " << run.err;
        EXPECT_FALSE(run.err.empty()) << c.note;
        EXPECT_FALSE(std::filesystem::exists(dir + "/out.mp2")) << c.note;
        std::filesystem::remove(dir + "/out.mp2");
    }
}

TEST(BuildStreamCli, WritesToStandardOutputAndSaysWhatItWrote) {
    const std::string dir = scratch_dir("stdout");
    write_text(dir + "/labels.txt", "Piped\n");
    // "-" writes to standard output; the summary goes to standard error.
    const ToolRun run = run_build_stream({"--labels", dir + "/labels.txt", "--label-hold", "0.48", "-o", "-"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out.size(), 20u * 384u);
    EXPECT_NE(run.err.find("20 frames"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("1 labels"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace korvane::test::build_stream
