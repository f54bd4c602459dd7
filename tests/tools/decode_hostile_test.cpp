// korvane decode under hostile conditions: an input that shrinks or is still
// being recorded, files past 4 GiB, a disk that fills up, joined
// recordings, tagged files, and the options and messages a new user meets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/pad_stream.h"
#include "support/streams.h"
#include "support/tool_fixture.h"
#include "support/tool_process.h"
#include "tools/decode/sha256.h"

namespace korvane::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The tool's own lines on standard error, without the library's banner.
std::vector<std::string> tool_lines(const std::string &err) {
    std::vector<std::string> lines;
    for (const std::string &line : split_lines(err))
        if (line.rfind("korvane: ", 0) == 0) lines.push_back(line);
    return lines;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

PadItem label_item(const std::string &text) {
    PadItem item;
    item.label = PadLabel{15, Bytes(text.begin(), text.end())};
    return item;
}

PadItem slide_item(uint16_t tid, const std::string &name, Bytes body) {
    PadItem item;
    item.is_label = false;
    Bytes field = {0xF0};
    field.insert(field.end(), name.begin(), name.end());
    item.slide = PadSlide{tid, field, std::move(body)};
    return item;
}

Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed);
    return b;
}

// The tool as a child whose standard output is a pipe the test reads.
class Child {
public:
    struct Setup {
        bool close_stdin = false;
        std::string cwd;
        int pipe_size = 0;  // F_SETPIPE_SZ of the output pipe; 0: as it comes
    };

    Child(const std::vector<std::string> &args, const Setup &setup) {
        int out[2];
        if (::pipe(out) != 0) return;
        if (setup.pipe_size > 0) (void)::fcntl(out[0], F_SETPIPE_SZ, setup.pipe_size);
        char err_name[] = "/tmp/korvane-child-err-XXXXXX";
        const int err = ::mkstemp(err_name);
        err_path_ = err_name;
        const std::string tool = tool_path();
        std::vector<std::string> argv_strings = {tool};
        argv_strings.insert(argv_strings.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &a : argv_strings) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::close(err);
            if (setup.close_stdin) ::close(STDIN_FILENO);
            if (!setup.cwd.empty() && ::chdir(setup.cwd.c_str()) != 0) ::_exit(126);
            ::execv(tool.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err);
        out_ = out[0];
    }
    ~Child() {
        if (out_ >= 0) ::close(out_);
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (!err_path_.empty()) ::unlink(err_path_.c_str());
    }

    pid_t pid() const { return pid_; }
    int out_fd() const { return out_; }

    // Reads standard output until text appears in what was read (true), or
    // until 20 s pass without it (false).
    bool read_until(const std::string &text) {
        for (int rounds = 0; rounds < 200; ++rounds) {
            pollfd ready{out_fd(), POLLIN, 0};
            if (::poll(&ready, 1, 100) != 1) continue;
            char buf[65536];
            const ssize_t n = ::read(out_fd(), buf, sizeof buf);
            if (n <= 0) break;
            out_text_.append(buf, static_cast<size_t>(n));
            if (out_text_.find(text) != std::string::npos) return true;
        }
        return out_text_.find(text) != std::string::npos;
    }
    // Reads the rest of standard output and waits for the exit.
    ToolResult finish() {
        char buf[65536];
        for (ssize_t n; (n = ::read(out_fd(), buf, sizeof buf)) > 0;) out_text_.append(buf, static_cast<size_t>(n));
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        ToolResult r;
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = out_text_;
        r.err = read_text(err_path_);
        return r;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool waited_ = false;
    std::string err_path_;
    std::string out_text_;
};

class DecodeHostile : public ToolTest {
protected:
    static Bytes demo() { return read_file(std::string(KORVANE_SOURCE_DIR) + "/examples/demo.mp2"); }
};

// A recording truncated under the reader (a recorder rotating its files)
// ends the run as a read error: every complete event written, the summary
// printed, exit 1, never a signal.
TEST_F(DecodeHostile, AFileThatShrinksWhileReadEndsAsAReadError) {
    // A new label in every frame: output comes much faster than input.
    std::vector<PadItem> items;
    for (int i = 0; i < 24000; ++i) items.push_back(label_item("Label number " + std::to_string(i)));
    const std::string path = write("shrinking.mp2", pad_stream(items));
    ASSERT_GT(read_file(path).size(), size_t{8} << 20);

    Child::Setup setup;
    setup.pipe_size = 4096;
    Child child({"decode", "--json", path}, setup);
    ASSERT_GT(child.pid(), 0);
    // The tool blocks on its full output pipe early in the file: wait for
    // that, then cut the file under it.
    int queued = 0;
    for (int i = 0; i < 20000 && queued < 4096; ++i) {
        ::usleep(1000);
        ASSERT_EQ(::ioctl(child.out_fd(), FIONREAD, &queued), 0);
    }
    ASSERT_GE(queued, 4096) << "the tool never filled its output";
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    const ToolResult r = child.finish();

    EXPECT_EQ(r.exit_code, 1) << r.err;
    const auto lines = json_lines(r.out);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back()["event"], "summary");
    EXPECT_EQ(lines.back()["labels"], events(lines, "label").size());
    EXPECT_LT(lines.back()["labels"], 24000) << "the rest of the file is gone";
    const auto errors = events(lines, "error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0]["message"].get<std::string>().find("it shrank to 0 bytes while"), std::string::npos)
        << errors[0];
    const auto err = tool_lines(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_EQ(err[0], "korvane: " + errors[0]["message"].get<std::string>());
}

// Sizes and offsets are 64-bit on every target: frames after a 4 GiB hole
// are found, and the hole is counted in full.
TEST_F(DecodeHostile, AFileLargerThan4GiBIsReadToItsEnd) {
    const Bytes head = pad_stream({label_item("Before the hole")});
    const Bytes tail = pad_stream({label_item("After the hole")});
    const std::string path = root_ + "/sparse.mp2";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const off_t tail_at = (off_t{1} << 32) + 4096;
    const bool made = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                      ::pwrite(fd, tail.data(), tail.size(), tail_at) == static_cast<ssize_t>(tail.size());
    struct stat st {};
    ::fstat(fd, &st);
    ::close(fd);
    if (!made || st.st_blocks * 512 > (off_t{64} << 20))
        GTEST_SKIP() << "the file system under " << root_ << " cannot hold a sparse file of 4 GiB";

    const ToolResult r = run_tool({"decode", "--json", path});
    ::unlink(path.c_str());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto lines = json_lines(r.out);
    const auto labels = events(lines, "label");
    ASSERT_EQ(labels.size(), 2u) << r.out;
    EXPECT_EQ(labels[1]["text"], "After the hole");
    const Json &summary = lines.back();
    EXPECT_EQ(summary["frames"], (head.size() + tail.size()) / 384);
    EXPECT_EQ(summary["skipped_bytes"], static_cast<uint64_t>(tail_at) - head.size());
}

// A slide that cannot be written whole is removed and reported once;
// decoding goes on, later slides are tried again, and the exit code is 4.
TEST_F(DecodeHostile, ASlideThatCannotBeWrittenLeavesNothingAndDecodingGoesOn) {
    const Bytes small = pattern(1000, 1), big = pattern(9000, 2), later = pattern(2000, 3);
    const std::string stream =
        write("slides.mp2", pad_stream({slide_item(1, "a.jpg", small), label_item("One"), slide_item(2, "b.jpg", big),
                                        label_item("Two"), slide_item(3, "c.jpg", later), label_item("Three")}));
    const std::string folder = root_ + "/out";
    for (const bool json : {true, false}) {
        SCOPED_TRACE(json ? "JSON" : "text");
        (void)std::system(("rm -rf '" + folder + "'").c_str());
        ToolRunOptions limited;
        limited.file_size_limit = 4096;  // as a disk that is full for the big one
        std::vector<std::string> args = {"decode", stream, "-o", folder};
        if (json) args.insert(args.begin() + 1, "--json");
        const ToolResult r = run_tool(args, limited);
        EXPECT_EQ(r.exit_code, 4) << r.err;
        const std::string failure = "cannot write slide '" + folder + "/0002-tid2.jpg': File too large";
        const auto err = tool_lines(r.err);
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.front(), "korvane: " + failure);
        EXPECT_EQ(std::count(err.begin(), err.end(), "korvane: " + failure), 1) << "reported once";
        EXPECT_EQ(folder_entries(folder), (std::set<std::string>{"0001-tid1.jpg", "0003-tid3.jpg"}));
        EXPECT_EQ(read_file(folder + "/0001-tid1.jpg"), small);
        EXPECT_EQ(read_file(folder + "/0003-tid3.jpg"), later) << "a later slide is written again";
        if (json) {
            const auto lines = json_lines(r.out);
            EXPECT_EQ(events(lines, "label").size(), 3u) << "labels keep coming";
            const auto slides = events(lines, "slide");
            ASSERT_EQ(slides.size(), 3u);
            EXPECT_TRUE(slides[1]["file"].is_null());
            EXPECT_EQ(slides[1]["sha256"], tool::sha256_hex(tool::ByteSpan(big)));
            EXPECT_EQ(events(lines, "error").size(), 1u);
            EXPECT_EQ(lines.back()["slides_not_saved"], 1);
        } else {
            const auto lines = split_lines(r.out);
            ASSERT_EQ(lines.size(), 6u) << r.out;
            EXPECT_NE(lines[2].find("slide  (not saved)  9000 bytes  b.jpg"), std::string::npos) << lines[2];
            EXPECT_NE(err.back().find("1 slides not saved"), std::string::npos) << err.back();
        }
    }
}

// Two recordings joined, a 48 kHz service and then a 24 kHz one, are two
// services: the decoders start afresh at the change, so that an object of
// the second with the transport id of one of the first is delivered, and
// so is a label equal to the last of the first.
TEST_F(DecodeHostile, ARateChangeIsANewService) {
    const Bytes first = pad_stream({label_item("Same words"), slide_item(7, "one.jpg", pattern(1500, 4))});
    const Bytes second =
        pad_stream({label_item("Same words"), slide_item(7, "two.jpg", pattern(1800, 5))}, FrameShape{24, 160});
    const ToolResult r = run_tool({"decode", "--json", write("joined.mp2", cat({first, second}))});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto lines = json_lines(r.out);
    const auto slides = events(lines, "slide");
    ASSERT_EQ(slides.size(), 2u) << r.out;
    EXPECT_EQ(slides[1]["content_name"], "two.jpg");
    EXPECT_EQ(slides[1]["size"], 1800);
    EXPECT_EQ(events(lines, "label").size(), 2u);
    EXPECT_EQ(lines.back()["services"], 2);

    const ToolResult text = run_tool({"decode", write("joined.mp2", cat({first, second}))});
    const auto err = tool_lines(text.err);
    ASSERT_FALSE(err.empty());
    EXPECT_NE(err.back().find(", 2 services (the sampling rate changed)"), std::string::npos) << err.back();
}

// Event times are the end of the frame that completed the event: when a
// listener had it. The demo's first label is complete in frame 1 (0-based).
TEST_F(DecodeHostile, EventTimeIsTheEndOfTheCompletingFrame) {
    const ToolResult r = run_tool({"decode", "--json", write("demo.mp2", demo())});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto lines = json_lines(r.out);
    for (const Json &e : lines) {
        if (e["event"] != "label" && e["event"] != "slide") continue;
        const uint64_t ms = (e["frame"].get<uint64_t>() + 1) * 24;
        char want[32];
        std::snprintf(want, sizeof want, "00:%02u:%02u.%03u", unsigned(ms / 60000), unsigned(ms / 1000 % 60),
                      unsigned(ms % 1000));
        EXPECT_EQ(e["time"], want) << e;
    }
    EXPECT_EQ(lines.front()["frame"], 1);
    EXPECT_EQ(lines.front()["time"], "00:00:00.048");
}

// Files users have: a cover picture larger than the first-frame window in
// an ID3v2 tag, Layer II at a rate DAB does not use.
TEST_F(DecodeHostile, TaggedFilesAndRatesDabDoesNotUse) {
    const size_t cover = 200 * 1024;
    Bytes id3 = {'I',
                 'D',
                 '3',
                 4,
                 0,
                 0,
                 static_cast<uint8_t>(cover >> 21 & 0x7F),
                 static_cast<uint8_t>(cover >> 14 & 0x7F),
                 static_cast<uint8_t>(cover >> 7 & 0x7F),
                 static_cast<uint8_t>(cover & 0x7F)};
    id3.resize(10 + cover, 0xFF);
    Bytes id3v1 = {'T', 'A', 'G'};
    id3v1.resize(128, 'x');
    const ToolResult tagged = run_tool({"decode", "--json", write("tagged.mp2", cat({id3, demo(), id3v1}))});
    ASSERT_EQ(tagged.exit_code, 0) << tagged.err;
    const auto lines = json_lines(tagged.out);
    EXPECT_EQ(lines.back()["labels"], 6);
    EXPECT_EQ(lines.back()["frames"], 2500);

    struct Row {
        uint8_t b1, b2;
        size_t length;
        const char *rate;
    };
    const Row rows[] = {{0xFD, 0x80, 417, "44.1"}, {0xFD, 0x88, 576, "32"}, {0xF5, 0x80, 417, "22.05"}};
    for (const Row &row : rows) {
        Bytes stream;
        for (int i = 0; i < 100; ++i) {
            Bytes f(row.length, 0);
            f[0] = 0xFF, f[1] = row.b1, f[2] = row.b2;
            stream.insert(stream.end(), f.begin(), f.end());
        }
        const std::string path = write("foreign.mp2", stream);
        const ToolResult r = run_tool({"decode", path});
        EXPECT_EQ(r.exit_code, 3) << row.rate;
        EXPECT_EQ(r.err, "korvane: '" + path + "': MPEG Audio Layer II at " + row.rate +
                             " kHz: DAB uses 48 and 24 kHz only\n");
    }
}

// Under --json every end has its summary last, and an error is also an
// error object; -q leaves out progress and summary; --events filters.
TEST_F(DecodeHostile, JsonErrorsQuietAndEventFilters) {
    const std::string stream = write("demo.mp2", demo());
    const std::string text = write("text.txt", Bytes(70000, 'x'));
    write("file", {'x'});
    struct Row {
        std::vector<std::string> args;
        int exit_code;
        std::string message;
    };
    const Row rows[] = {
        {{"decode", "--json", root_ + "/missing.mp2"},
         1,
         "cannot open '" + root_ + "/missing.mp2': No such file or directory"},
        {{"decode", "--json", text}, 3, "'" + text + "': not an MPEG Audio Layer II or DAB+ stream"},
        {{"decode", "--json", "-o", root_ + "/file", stream}, 4, "output folder '" + root_ + "/file'"},
    };
    for (const Row &row : rows) {
        const ToolResult r = run_tool(row.args);
        EXPECT_EQ(r.exit_code, row.exit_code) << r.err;
        const auto lines = json_lines(r.out);
        ASSERT_EQ(lines.size(), 2u) << r.out;
        EXPECT_EQ(lines[0]["event"], "error");
        const std::string message = lines[0]["message"];
        EXPECT_NE(message.find(row.message), std::string::npos) << message;
        EXPECT_EQ(lines[1]["event"], "summary");
        EXPECT_EQ(lines[1]["frames"], 0);
        EXPECT_EQ(r.err, "korvane: " + message + "\n");
    }

    const ToolResult quiet = run_tool({"decode", "-q", stream});
    ASSERT_EQ(quiet.exit_code, 0) << quiet.err;
    EXPECT_TRUE(tool_lines(quiet.err).empty()) << quiet.err;
    // Six labels, the five clear displays between them and three slides.
    EXPECT_EQ(split_lines(quiet.out).size(), 14u);
    const ToolResult quiet_json = run_tool({"decode", "--quiet", "--json", stream});
    EXPECT_TRUE(events(json_lines(quiet_json.out), "summary").empty());

    struct Filter {
        std::vector<std::string> args;
        size_t labels, slides;
    };
    const Filter filters[] = {{{"--events", "label"}, 6, 0},
                              {{"--events", "slide"}, 0, 3},
                              {{"--events", "label,slide"}, 6, 3},
                              {{"--events", "slide", "--events", "label"}, 6, 3}};
    for (const Filter &f : filters) {
        std::vector<std::string> args = {"decode", "--json", stream};
        args.insert(args.end(), f.args.begin(), f.args.end());
        const ToolResult r = run_tool(args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const auto lines = json_lines(r.out);
        EXPECT_EQ(events(lines, "label").size(), f.labels) << f.args[1];
        EXPECT_EQ(events(lines, "slide").size(), f.slides) << f.args[1];
        EXPECT_EQ(lines.back()["labels"], 6) << "counted all the same";
    }
    const ToolResult bad = run_tool({"decode", "--events", "labels", stream});
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_NE(bad.err.find("--events"), std::string::npos) << bad.err;
}

// --follow reads a file that is still being recorded, like tail -f, until
// interrupted; the summary still comes.
TEST_F(DecodeHostile, FollowKeepsReadingAGrowingFileUntilInterrupted) {
    const Bytes all = demo();
    const size_t first_part = 200 * 384;  // the first label, not the first slide
    const std::string path = write("growing.mp2", Bytes(all.begin(), all.begin() + first_part));
    Child child({"decode", "--json", "--follow", path}, {});
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(child.read_until("\"event\":\"label\"")) << "the first label did not come";

    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char *>(all.data() + first_part),
               static_cast<std::streamsize>(all.size() - first_part));
    ASSERT_TRUE(child.read_until("Thanks for listening")) << "the appended part was not read";
    ASSERT_EQ(::kill(child.pid(), SIGINT), 0);
    const ToolResult r = child.finish();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto lines = json_lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back()["event"], "summary");
    // The last label is complete in frame 2086; the silent frames after it
    // may or may not have been read when the interrupt came.
    EXPECT_GE(lines.back()["frames"].get<uint64_t>(), 2087u);
    EXPECT_LE(lines.back()["frames"].get<uint64_t>(), 2500u);
    EXPECT_EQ(lines.back()["labels"], 6);
    EXPECT_EQ(lines.back()["slides"], 3);
}

// Messages a new user meets: each one line naming the real problem.
TEST_F(DecodeHostile, MessagesSayWhatIsWrong) {
    const std::string stream = write("-weird.mp2", demo());
    struct Row {
        std::vector<std::string> args;
        bool close_stdin;
        int exit_code;
        std::string message;  // the whole first line of standard error
    };
    const Row rows[] = {
        {{"decode", "-o", root_ + "/out", "-"}, true, 1, "korvane: cannot read standard input: it is closed"},
        {{"decode", "-o", "", "x.mp2"}, false, 2, "korvane: --output: must not be empty (see --help)"},
        {{"frobnicate"},
         false,
         2,
         "korvane: unknown command 'frobnicate': the commands are decode, build-stream, build-ensemble or report (see "
         "--help)"},
        {{"-V"}, false, 2, "korvane: unknown option -V (see --help)"},
        {{"--bogus"}, false, 2, "korvane: unknown option --bogus (see --help)"},
        {{}, false, 2, "korvane: a command is required: decode, build-stream, build-ensemble or report (see --help)"},
        {{"decode", "-weird.mp2"},
         false,
         2,
         "korvane: unknown option -w (a file named -weird.mp2: give ./-weird.mp2 or put -- before it)"},
        {{"decode", "--json", "--", "-weird.mp2"}, false, 0, ""},
        {{"decode", "--json", "./-weird.mp2"}, false, 0, ""},
    };
    for (const Row &row : rows) {
        Child::Setup setup;
        setup.close_stdin = row.close_stdin;
        setup.cwd = root_;
        Child child(row.args, setup);
        const ToolResult r = child.finish();
        const std::string note = row.args.empty() ? "(no arguments)" : row.args.back();
        EXPECT_EQ(r.exit_code, row.exit_code) << note << ": " << r.err;
        const auto err = tool_lines(r.err);
        if (row.message.empty()) {
            EXPECT_TRUE(err.empty()) << note << ": " << r.err;
            EXPECT_EQ(json_lines(r.out).back()["labels"], 6) << note;
        } else {
            ASSERT_EQ(err.size(), 1u) << note << ": " << r.err;
            EXPECT_EQ(err[0], row.message) << note;
        }
    }
    EXPECT_FALSE(std::ifstream(root_ + "/out/0001-tid1.jpg").good());
}

// Characters that reorder or hide text never reach the terminal as they
// are; JSON keeps them, and --names file names never hold them.
TEST_F(DecodeHostile, CharactersThatReorderOrHideTextAreReplacedOnTheTerminal) {
    const std::string rlo = "\xE2\x80\xAE", zwsp = "\xE2\x80\x8B", bom = "\xEF\xBB\xBF", lsep = "\xE2\x80\xA8",
                      isolate = "\xE2\x81\xA6", pop = "\xE2\x81\xA9";
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string label = "Safe" + rlo + "txt.exe" + zwsp + bom + lsep + isolate + "x" + pop;
    const std::string name = "rtl" + rlo + "gpj.exe";
    const std::string stream = write("bidi.mp2", pad_stream({label_item(label), slide_item(9, name, pattern(500, 9))}));
    const ToolResult text = run_tool({"decode", stream});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    const auto lines = split_lines(text.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(14), "Safe" + fffd + "txt.exe" + fffd + fffd + fffd + fffd + "x" + fffd);
    EXPECT_NE(lines[1].find("rtl" + fffd + "gpj.exe"), std::string::npos) << lines[1];
    for (const std::string &hidden : {rlo, zwsp, bom, lsep, isolate, pop})
        EXPECT_EQ(text.out.find(hidden), std::string::npos);

    const ToolResult json = run_tool({"decode", "--json", "--names", "-o", root_ + "/out", stream});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    const auto got = json_lines(json.out);
    EXPECT_EQ(got[0]["text"], label) << "JSON keeps the text as sent";
    EXPECT_EQ(got[1]["content_name"], name);
    EXPECT_EQ(got[1]["file"], root_ + "/out/rtl_gpj.exe.jpg");
}

}  // namespace
}  // namespace korvane::test
