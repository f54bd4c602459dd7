// korvane decode run as a user runs it: the reference streams give their
// manifests, damaged input decodes the same, errors give one line and their
// exit code, hostile ContentNames never write outside the folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>

#include "support/pad_stream.h"
#include "support/streams.h"
#include "support/tool_fixture.h"
#include "support/tool_process.h"
#include "tools/decode/sha256.h"

namespace korvane::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Adds nothing to ToolTest; it only gives these tests a suite of their own. The folder root_,
// which they write their input to, comes from the base.
class DecodeCli : public ToolTest {};

std::string sha256_of(const Bytes &bytes) { return tool::sha256_hex(tool::ByteSpan(bytes)); }

// The frames are all built from the same shape, so a caller can find frame i from the total length
// divided by the count.
Bytes some_frames(size_t count) {
    Bytes stream;
    for (size_t i = 0; i < count; ++i) {
        const Bytes f = no_xpad_frame(FrameShape{48, 128});
        stream.insert(stream.end(), f.begin(), f.end());
    }
    return stream;
}

TEST_F(DecodeCli, ErrorsGiveOneLineAndTheirExitCode) {
    const std::string stream = write("ok.mp2", some_frames(10));
    // Longer than 64 KiB, so the search for a first frame ends before the text does.
    const std::string text = write("text.txt", Bytes(70000, 'x'));
    const std::string empty = write("empty.mp2", {});
    // The zeros fill exactly 64 KiB. The frames after them are valid, so the refusal comes from
    // where they start and not from what they are.
    Bytes late(64 * 1024, 0x00);
    const Bytes frames = some_frames(10);
    late.insert(late.end(), frames.begin(), frames.end());
    const std::string late_path = write("late.mp2", late);
    // A plain file, used below as an output folder and as the parent of one.
    write("file", {'x'});

    struct Row {
        std::vector<std::string> args;
        std::string stdin_path;
        // 1: the input cannot be opened or read; 2: wrong usage; 3: the input is no stream of the
        // format asked for; 4: the output fails.
        int exit_code;
        // Looked for inside the line, so a row may give just the part that matters, such as the
        // name of the option.
        std::string message;
        const char *note;
    };
    const Row rows[] = {
        {{"decode", root_ + "/missing.mp2"},
         "",
         1,
         "korvane: cannot open '" + root_ + "/missing.mp2': No such file or directory",
         "missing file"},
        {{"decode", root_}, "", 1, "korvane: cannot read '" + root_ + "': Is a directory", "a folder"},
        {{"decode", text}, "", 3, "korvane: '" + text + "': not an MPEG Audio Layer II or DAB+ stream", "text"},
        {{"decode", empty}, "", 3, "not an MPEG Audio Layer II or DAB+ stream", "empty file"},
        {{"decode", late_path}, "", 3, "not an MPEG Audio Layer II or DAB+ stream", "first frame after 64 KiB"},
        {{"decode", "-"},
         text,
         3,
         "korvane: standard input: not an MPEG Audio Layer II or DAB+ stream",
         "text piped in"},
        {{"decode", "--format", "mp2", text},
         "",
         3,
         "korvane: '" + text + "': not an MPEG Audio Layer II stream",
         "text read as Layer II"},
        {{"decode", "--format", "dabplus", stream},
         "",
         3,
         "korvane: '" + stream + "': not a DAB+ stream",
         "Layer II read as DAB+"},
        {{"decode", "--format", "aac", stream}, "", 2, "--format", "unknown format"},
        {{"decode", "-o", root_ + "/file/sub", stream},
         "",
         4,
         "korvane: cannot create output folder '" + root_ + "/file/sub'",
         "folder below a file"},
        {{"decode", "-o", root_ + "/file", stream}, "", 4, "output folder '" + root_ + "/file'", "a file as folder"},
        {{"decode", "--bogus", stream}, "", 2, "korvane: ", "unknown option"},
        {{"decode"}, "", 2, "FILE", "no input"},
        {{"decode", "--names", stream}, "", 2, "--names", "--names without -o"},
        {{"decode", stream, "extra"}, "", 2, "korvane: ", "two inputs"},
    };
    for (const Row &row : rows) {
        ToolRunOptions options;
        options.stdin_path = row.stdin_path;
        const ToolResult r = run_tool(row.args, options);
        EXPECT_EQ(r.exit_code, row.exit_code) << row.note << ": " << r.err;
        const auto lines = split_lines(r.err);
        // Must stop the test when it fails, as lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u) << row.note << ": " << r.err;
        EXPECT_NE(lines[0].find(row.message), std::string::npos) << row.note << ": " << lines[0];
        // Whoever reads standard output must not take an error message for an event.
        EXPECT_TRUE(r.out.empty()) << row.note;
    }
}

TEST_F(DecodeCli, SummaryCountsFramesWhosePadIsNotRead) {
    Bytes stream = some_frames(10);
    // All ten frames have the same length, so L is exact.
    const size_t L = stream.size() / 10;
    // The second last byte of frame 3 is the first byte of its F-PAD, with the type in the top two
    // bits: 0x40 is type 1, 0xC0 type 3. With frames of 384 bytes, say, this is byte 3 * 384 + 382
    // = 1534.
    stream[3 * L + L - 2] = 0x40;  // F-PAD type 1: not a type the library reads
    stream[7 * L + L - 2] = 0xC0;  // type 3
    const ToolResult r = run_tool({"decode", "--json", write("fpad.mp2", stream)});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Json summary = json_lines(r.out).back();
    // Refused frames stay in the frame count: 10 frames, of which 2 are refused.
    EXPECT_EQ(summary["frames"], 10);
    EXPECT_EQ(summary["refused"], 2);
    EXPECT_EQ(summary["labels"], 0);
}

TEST_F(DecodeCli, ReferenceStreamsGiveTheirManifests) {
    int streams = 0;
    for (const char *name : {"stereo80-sls", "mono160-dlplus", "mono48-short", "lsf48-sls"}) {
        const auto mp2 = shared_file(std::string("streams/") + name + ".mp2");
        const auto manifest_path = shared_file(std::string("streams/") + name + ".json");
        // A stream that is not there is passed over, and the test is skipped only if none was
        // found. With some of them present it passes on those alone.
        if (!mp2 || !manifest_path) continue;
        ++streams;
        SCOPED_TRACE(name);
        const Json manifest = Json::parse(read_text(*manifest_path));
        const std::string out_dir = root_ + "/" + name;
        const ToolResult r = run_tool({"decode", "--json", "-o", out_dir, *mp2});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const auto lines = json_lines(r.out);
        ASSERT_FALSE(lines.empty());
        // A Layer II frame has 1152 samples: 24 ms at 48 kHz, 48 ms at the half rate of 24 kHz.
        const int frame_ms = manifest["sampling_rate_hz"] == 48000 ? 24 : 48;

        const auto labels = events(lines, "label");
        const Json &want_labels = manifest["labels"];
        // The sizes must agree before the loop, which indexes both lists with i.
        ASSERT_EQ(labels.size(), want_labels.size());
        for (size_t i = 0; i < labels.size(); ++i) {
            const Json &got = labels[i], &want = want_labels[i];
            EXPECT_EQ(got["text"], want["text"]) << "label " << want["order"];
            EXPECT_EQ(got["hex"], want["hex"]) << "label " << want["order"];
            EXPECT_EQ(got["charset"], want["charset"]);
            EXPECT_EQ(got["length"], want["length"]);
            EXPECT_EQ(got["frame"], want["first_complete_in_frame"]) << "label " << want["order"];
            // Stamped with the end of the frame that completed the label.
            const uint64_t ms = (got["frame"].get<uint64_t>() + 1) * frame_ms;
            // Frames count from 0, so frame 181 at 24 ms ends at 182 * 24 = 4368 ms,
            // "00:00:04.368". The hours are fixed at 00 and the minutes are not reduced, so this
            // holds for streams of less than an hour.
            char time[32];
            std::snprintf(time, sizeof time, "00:%02u:%02u.%03u", unsigned(ms / 60000), unsigned(ms / 1000 % 60),
                          unsigned(ms % 1000));
            EXPECT_EQ(got["time"], time);
        }

        // The first delivery of each transport id; re-sends of a delivered
        // object are not delivered again while it holds its slot.
        const std::vector<Json> want_slides = delivered_slides(manifest["slides"]);
        const std::vector<Json> first_slides = first_of_each_transport_id(events(lines, "slide"));
        ASSERT_EQ(first_slides.size(), want_slides.size());
        for (size_t i = 0; i < first_slides.size(); ++i) {
            const Json &got = first_slides[i], &want = want_slides[i];
            EXPECT_EQ(got["transport_id"], want["transport_id"]);
            EXPECT_EQ(got["size"], want["size"]);
            EXPECT_EQ(got["sha256"], want["sha256"]);
            EXPECT_EQ(got["content_name"], want["content_name"]["name"]);
            EXPECT_EQ(got["frame"], want["complete_in_frame"]);
            EXPECT_EQ(got["width"], 320);
            EXPECT_EQ(got["height"], 240);
            const std::string file = got["file"];
            // rfind with position 0 can match only at the start, so it tests for the prefix.
            EXPECT_EQ(file.rfind(out_dir + "/", 0), 0u) << file;
            // Hashes the file as it lies on disk; the checksum in the event could be right and the
            // saved file still wrong.
            EXPECT_EQ(sha256_of(read_file(file)), want["sha256"]) << file;
        }

        const Json &summary = lines.back();
        EXPECT_EQ(summary["event"], "summary");
        EXPECT_EQ(summary["frames"], manifest["frame_count"]);
        EXPECT_EQ(summary["refused"], 0);
        EXPECT_EQ(summary["skipped_bytes"], 0);
        EXPECT_EQ(summary["labels"], labels.size());
        // All slide events count here, later deliveries of the same transport id included, not
        // just the first ones compared above.
        EXPECT_EQ(summary["slides"], events(lines, "slide").size());
        EXPECT_TRUE(summary["seconds"].is_number());
    }
    if (streams == 0) GTEST_SKIP() << "reference streams absent";
}

TEST_F(DecodeCli, GarbageBetweenFramesAndATruncatedTailDecodeTheSame) {
    KORVANE_SHARED_OR_SKIP(mp2, "streams/stereo80-sls.mp2");
    const Bytes clean = read_file(mp2);
    const auto frames = split_frames(clean);
    // Makes sure that the garbage below goes in at ten places or more.
    ASSERT_GT(frames.size(), 1000u);
    std::mt19937 rng(42);
    Bytes damaged;
    size_t garbage_bytes = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Bytes &f = frames[i];
        const bool last = i + 1 == frames.size();
        // The last frame is cut to half its length, so the stream ends inside a frame.
        damaged.insert(damaged.end(), f.begin(), last ? f.begin() + static_cast<long>(f.size() / 2) : f.end());
        // Garbage follows frames 5, 102, 199 and so on. It never follows the last frame, which has
        // to stay the cut end of the stream.
        if (i % 97 != 5 || last) continue;
        Bytes g(1 + rng() % 700);
        // 1 to 700 bytes, about a third of them 0xFF, the byte a frame header starts with, so the
        // search for the next frame meets many false starts.
        for (auto &b : g) b = rng() % 3 == 0 ? 0xFF : static_cast<uint8_t>(rng());
        g[0] = 0x00;  // no header right at the boundary
        // The four bytes go to positions 5 to 8, so shorter garbage has no room for them.
        if (g.size() > 10) {
            const uint8_t fake[] = {0xFF, 0xFD, 0x54, 0x00};  // a false sync in the garbage
            std::copy(std::begin(fake), std::end(fake), g.begin() + 5);
        }
        damaged.insert(damaged.end(), g.begin(), g.end());
        garbage_bytes += g.size();
    }
    const std::string damaged_path = write("damaged.mp2", damaged);

    // The expected events come from the same tool on the clean stream, so this test shows that
    // damage changes nothing, not that the events are right.
    const ToolResult want = run_tool({"decode", "--json", mp2});
    ASSERT_EQ(want.exit_code, 0) << want.err;
    const auto want_lines = json_lines(want.out);
    const ToolResult from_file = run_tool({"decode", "--json", damaged_path});
    ToolRunOptions piped;
    piped.stdin_path = damaged_path;
    const ToolResult from_pipe = run_tool({"decode", "--json", "-"}, piped);
    for (const ToolResult *r : {&from_file, &from_pipe}) {
        ASSERT_EQ(r->exit_code, 0) << r->err;
        const auto lines = json_lines(r->out);
        // Equal numbers also require that the last frame, lost in the damaged stream, completes no
        // label or slide in the clean one.
        ASSERT_EQ(lines.size(), want_lines.size());
        // The summary is left out, because its counts must differ. The other lines can be equal to
        // the letter, times included, since time is counted in frames handed on and not in bytes.
        for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i], want_lines[i]) << "event " << i;
        const Json &summary = lines.back();
        EXPECT_EQ(summary["frames"], frames.size() - 1) << "the truncated frame is not handed on";
        EXPECT_EQ(summary["skipped_bytes"], garbage_bytes + (frames.back().size() - frames.back().size() / 2));
    }
}

TEST_F(DecodeCli, TextOutputAndAClosedStandardOutput) {
    KORVANE_SHARED_OR_SKIP(mp2, "streams/mono160-dlplus.mp2");
    const ToolResult text = run_tool({"decode", mp2});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    const auto lines = split_lines(text.out);
    ASSERT_FALSE(lines.empty());
    // Frames 2 and 182, stamped with their ends.
    EXPECT_EQ(lines[0], "00:00:00.096  Écoute en direct : Hélène, Jürgen et Zoë à Ålesund, ça commence !");
    // Without an output folder a slide is still announced, with its size and name, and is no
    // error.
    EXPECT_EQ(lines[1], "00:00:04.416  slide  (not saved: no -o folder)  9216 bytes  0000.jpg");
    const auto err = split_lines(text.err);
    ASSERT_FALSE(err.empty());
    // Only the start of the summary is compared; the text after the slide count is left open.
    EXPECT_EQ(err.back().rfind("korvane: 1873 frames (0 refused), 0 bytes skipped, 5 labels, 1 slides, ", 0), 0u)
        << err.back();

    ToolRunOptions closed;
    // A reader that has gone away is no error for the tool: it ends with 0 and prints neither a
    // message nor its summary.
    closed.closed_stdout = true;
    for (const bool json : {true, false}) {
        std::vector<std::string> args = {"decode", mp2};
        // Inserts the option after "decode", which has to remain the first argument.
        if (json) args.insert(args.begin() + 1, "--json");
        const ToolResult r = run_tool(args, closed);
        EXPECT_EQ(r.exit_code, 0) << (json ? "JSON" : "text");
        for (const std::string &line : split_lines(r.err))
            EXPECT_EQ(line.find("korvane:"), std::string::npos) << "no message or summary: " << line;
    }
}

// An output that fails part way ends the run with exit 4 and its reason, and
// keeps what was decoded before: the labels already printed and the summary.
TEST_F(DecodeCli, OutputFailingMidRunKeepsWhatWasDecoded) {
    const std::string demo = std::string(KORVANE_SOURCE_DIR) + "/examples/demo.mp2";
    // The demo's first label comes at frame 1, its first slide (4,781 bytes)
    // at frame 122: a file size limit of 4 KiB lets the label through and
    // stops the slide's file, and the two larger slides after it.
    ToolRunOptions limited;
    limited.file_size_limit = 4096;
    const std::string folder = root_ + "/slides";
    const ToolResult r = run_tool({"decode", "--json", demo, "-o", folder}, limited);
    EXPECT_EQ(r.exit_code, 4) << r.err;
    const auto lines = json_lines(r.out);
    ASSERT_GE(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines.front()["event"], "label");
    EXPECT_EQ(lines.back()["event"], "summary");
    // All six labels of the stream are counted, those after the failed slides too.
    EXPECT_EQ(lines.back()["labels"], 6) << "decoding went on after the failed slide";
    // A slide counts as delivered even when its file could not be written; slides_not_saved tells
    // how many of the three were lost.
    EXPECT_EQ(lines.back()["slides"], 3);
    EXPECT_EQ(lines.back()["slides_not_saved"], 3);
    const auto errors = events(lines, "error");
    ASSERT_EQ(errors.size(), 3u);
    // Each of the three slides gives its own error event. The same text appears on standard error
    // behind "korvane: ".
    const std::string first = "cannot write slide '" + folder + "/0001-tid1.jpg': File too large";
    EXPECT_EQ(errors[0]["message"], first);
    std::vector<std::string> err;  // the tool's lines, not the library's banner
    for (const std::string &line : split_lines(r.err))
        if (line.rfind("korvane: ", 0) == 0) err.push_back(line);
    ASSERT_EQ(err.size(), 3u) << r.err;
    EXPECT_EQ(err.front(), "korvane: " + first);
    // The limit stops a write after part of the file is on disk, so the tool has to remove that
    // part itself.
    EXPECT_TRUE(folder_entries(folder).empty()) << "no slide left half-written";

    // /dev/full can be opened like any file, but every write to it fails for lack of space, so the
    // error first shows when output is written.
    ToolRunOptions full;
    full.stdout_path = "/dev/full";
    for (const bool json : {true, false}) {
        std::vector<std::string> args = {"decode", demo};
        if (json) args.insert(args.begin() + 1, "--json");
        const ToolResult f = run_tool(args, full);
        EXPECT_EQ(f.exit_code, 4) << (json ? "JSON" : "text");
        const auto ferr = split_lines(f.err);
        ASSERT_FALSE(ferr.empty());
        // Only the last line is compared, since other lines may come before it on standard error.
        EXPECT_EQ(ferr.back(), "korvane: cannot write to standard output: No space left on device");
    }
}

// From a live pipe each label shows on standard output as soon as its
// frames have arrived, while the stream goes on; a recorded file may be
// written in blocks, a pipe may not.
TEST_F(DecodeCli, ALivePipeShowsEachLabelAsItArrives) {
    const Bytes demo = read_file(std::string(KORVANE_SOURCE_DIR) + "/examples/demo.mp2");
    // 38,400 bytes fit into a pipe's usual 64 KiB buffer on Linux, so the write below completes in
    // one go, however slowly the tool starts to read.
    const size_t first_part = 100 * 384;  // the first label comes at frame 1
    ASSERT_GT(demo.size(), first_part);
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    // Fetched before the fork, so that the child has little more to do than set up its descriptors
    // and call exec.
    const std::string tool = tool_path();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        // The child must not keep in[1]: holding a write end of its own standard input, it would
        // never see the end of the stream. The copies made by dup2 stay open.
        for (const int fd : {in[0], in[1], out[0], out[1], null}) ::close(fd);
        ::execl(tool.c_str(), tool.c_str(), "decode", "--json", "-", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ASSERT_EQ(::write(in[1], demo.data(), first_part), static_cast<ssize_t>(first_part));

    // The stream has not ended: the label must come now.
    pollfd ready{out[0], POLLIN, 0};
    // Waits at most ten seconds, so a tool that holds its output back fails the test instead of
    // hanging it.
    const int polled = ::poll(&ready, 1, 10000);
    std::string early(4096, '\0');
    // Takes what is there at this moment without waiting for more. After a timeout nothing is
    // read, and early becomes empty.
    const ssize_t got = polled == 1 ? ::read(out[0], early.data(), early.size()) : -1;
    early.resize(got > 0 ? static_cast<size_t>(got) : 0);
    EXPECT_NE(early.find("\"event\":\"label\""), std::string::npos) << "nothing within 10 s: " << early;

    // The rest, then the end of the stream.
    const size_t rest = demo.size() - first_part;
    // May block until the tool has read enough. Nothing empties the output pipe meanwhile, so the
    // events printed during this write have to fit into its buffer; a much longer demo would need
    // reading and writing by turns.
    EXPECT_EQ(::write(in[1], demo.data() + first_part, rest), static_cast<ssize_t>(rest));
    ::close(in[1]);
    std::string all = early;
    char buf[4096];
    // Ends when the last write end of the output pipe is closed. That takes the tool's exit and
    // also the parent's own close of out[1] after the fork.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) all.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Checked only after the output has been read to its end, so the tool cannot be stuck on a
    // full pipe while it is waited for.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto lines = json_lines(all);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["event"], "summary");
    // Early and later output are counted together, so no label may be lost or doubled between the
    // two parts.
    EXPECT_EQ(lines.back()["labels"], events(lines, "label").size());
}

// Takes the name with its character set byte in front, as name_field builds it.
PadItem slide_item(uint16_t tid, Bytes name_field, Bytes body) {
    PadItem item;
    item.is_label = false;
    item.slide = PadSlide{tid, std::move(name_field), std::move(body)};
    return item;
}

// The character set byte, then the name as raw bytes with no conversion and no final zero, so
// control and invalid bytes go into the stream unchanged.
Bytes name_field(uint8_t charset_byte, const std::string &name) {
    Bytes field;
    field.push_back(charset_byte);
    for (const char c : name) field.push_back(static_cast<uint8_t>(c));
    return field;
}

TEST_F(DecodeCli, HostileContentNamesNeverLeaveTheFolder) {
    const std::vector<std::string> names = {
        "../../etc/x", "/abs", std::string(99, 'A'), "\x1b]0;owned\x07.jpg", "..", ".bashrc", "a/../../../b", "dup.jpg",
        "dup.jpg",     "sub/",
    };
    std::vector<PadItem> items;
    std::vector<Bytes> bodies;
    for (size_t i = 0; i < names.size(); ++i) {
        // Each body has its own length, 300, 397, 494 and so on, and its own bytes, so a file
        // holding the wrong slide is noticed. None is a JPEG, which is why width is expected to be
        // null.
        Bytes body(300 + 97 * i);
        for (size_t k = 0; k < body.size(); ++k) body[k] = static_cast<uint8_t>(k * 31 + i);
        bodies.push_back(body);
        items.push_back(slide_item(static_cast<uint16_t>(100 + i), name_field(0x00, names[i]), body));
    }
    // UTF-8 and ISO 8859-1 names.
    bodies.push_back(Bytes(50, 0xAA));
    // An accented letter, a slash and the right-to-left override U+202E.
    items.push_back(slide_item(200, name_field(0xF0, "caf\xC3\xA9/\xE2\x80\xAE.jpg"), bodies.back()));
    bodies.push_back(Bytes(60, 0xBB));
    // Here 0xE9 is an accented letter and 0x85 a C1 control.
    items.push_back(slide_item(201, name_field(0x40, "\xE9t\xE9\x85.jpg"), bodies.back()));
    const std::string stream = write("hostile.mp2", pad_stream(items));
    // Neither out nor slides exists yet; the tool creates both.
    const std::string out_dir = root_ + "/out/slides";

    std::vector<std::string> first_files;
    // The passes share one folder and their order matters: the second must find the names of the
    // first taken, and the third must replace those same files.
    for (const char *pass : {"first", "again", "force"}) {
        SCOPED_TRACE(pass);
        std::vector<std::string> args = {"decode", "--json", "--names", "-o", out_dir, stream};
        if (std::string(pass) == "force") args.insert(args.begin() + 1, "--force");
        const ToolResult r = run_tool(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const auto slides = events(json_lines(r.out), "slide");
        ASSERT_EQ(slides.size(), bodies.size());
        std::vector<std::string> files;
        for (size_t i = 0; i < slides.size(); ++i) {
            const std::string file = slides[i]["file"];
            // Has to hold before the prefix is cut off in the next line.
            ASSERT_EQ(file.rfind(out_dir + "/", 0), 0u) << file;
            const std::string base = file.substr(out_dir.size() + 1);
            EXPECT_EQ(base.find('/'), std::string::npos) << file;
            // Rules out "." and ".." as well as hidden files such as .bashrc.
            EXPECT_NE(base[0], '.') << file;
            // The name of 99 letters has to be shortened for this.
            EXPECT_LE(base.size(), 70u) << file;
            EXPECT_EQ(read_file(file), bodies[i]) << file;
            EXPECT_TRUE(slides[i]["width"].is_null()) << "not a JPEG";
            files.push_back(file);
        }
        EXPECT_EQ(std::set<std::string>(files.begin(), files.end()).size(), files.size()) << "one file each";
        if (std::string(pass) == "first") {
            first_files = files;
            // Indexes follow the names above: 7 and 8 are the two dup.jpg, 4 is "..". The last
            // falls back to a number counted from 1 and the transport id, 100 + 4.
            EXPECT_EQ(files[7], out_dir + "/dup.jpg");
            EXPECT_EQ(files[8], out_dir + "/dup-2.jpg") << "a taken name gets a counter";
            EXPECT_EQ(files[4], out_dir + "/0005-tid104.jpg") << "nothing usable left of '..'";
        } else if (std::string(pass) == "again") {
            for (size_t i = 0; i < files.size(); ++i) EXPECT_NE(files[i], first_files[i]) << "never overwritten";
        } else {
            // Together with the check for distinct files this shows that --force replaces files of
            // earlier runs only: the second dup.jpg still gets dup-2.jpg and does not overwrite
            // the first.
            EXPECT_EQ(files, first_files) << "--force replaces";
        }
    }
    // Seen from out/slides, "../../etc/x" would end up in an etc folder right here, and a single
    // step up would show in the next check.
    EXPECT_EQ(folder_entries(root_), (std::set<std::string>{"hostile.mp2", "out"}));
    EXPECT_EQ(folder_entries(root_ + "/out"), std::set<std::string>{"slides"});
    struct stat st {};
    // The absolute name must not have been taken literally, with or without an added extension.
    // This needs a machine that has no such file of its own.
    EXPECT_NE(::stat("/abs", &st), 0);
    EXPECT_NE(::stat("/abs.jpg", &st), 0);

    // The text output carries the names without their control bytes.
    const ToolResult text = run_tool({"decode", stream});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    // Newlines are let through because they end the tool's own lines. The cast keeps UTF-8 bytes
    // from counting as negative where char is signed.
    for (const char c : text.out) EXPECT_FALSE(static_cast<uint8_t>(c) < 0x20 && c != '\n') << int(c);
}

TEST_F(DecodeCli, LabelsInEveryCharacterSetReachTheOutputSafely) {
    const std::vector<PadLabel> labels = {
        {0, {'E', 'B', 'U', ' ', 0x9B, 0x0A, 'x', 0x1F, 'y'}},
        {6, {0x00, 'U', 0x00, 'C', 0x00, 'S', 0x20, 0xAC}},
        {15, {0x1B, '[', '2', 'J', 0xC3, 0xA9, 0xC3}},
        {3, {0x1B, 0x41}},
    };
    std::vector<PadItem> items;
    for (const PadLabel &label : labels) {
        PadItem item;
        item.label = label;
        items.push_back(item);
    }
    const std::string stream = write("labels.mp2", pad_stream(items));
    const ToolResult json = run_tool({"decode", "--json", stream});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    const auto got = events(json_lines(json.out), "label");
    // One event per label, in stream order; the indexes below rely on it.
    ASSERT_EQ(got.size(), labels.size());
    EXPECT_EQ(got[0]["text"], "EBU ç xy");
    EXPECT_EQ(got[1]["text"], "UCS€");
    EXPECT_EQ(got[2]["text"], "\xEF\xBF\xBD[2Jé\xEF\xBF\xBD");
    // Null, not an empty text, tells a reader of the JSON to use the hex field.
    EXPECT_TRUE(got[3]["text"].is_null());
    EXPECT_EQ(got[3]["hex"], "1b41");
    EXPECT_EQ(got[3]["charset"], 3);

    const ToolResult text = run_tool({"decode", stream});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    const auto lines = split_lines(text.out);
    ASSERT_EQ(lines.size(), labels.size());
    // Skips the time, 12 characters as in 00:00:00.096, and the two spaces after it.
    EXPECT_EQ(lines[3].substr(14), "[charset 3] 1b41");
    for (const char c : text.out) EXPECT_FALSE(static_cast<uint8_t>(c) < 0x20 && c != '\n') << int(c);
}

}  // namespace
}  // namespace korvane::test
