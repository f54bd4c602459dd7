// korvane report run as a user runs it: the page holds what korvane decode
// reports, hostile labels and ContentNames from build-stream stay text,
// --assets writes the slides beside the page, and errors give decode's exit
// codes without a half-written or lost page.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "report_support.h"
#include "support/tool_process.h"

namespace korvane::test::report {
namespace {

namespace fs = std::filesystem;

const std::string kDemo = std::string(KORVANE_SOURCE_DIR) + "/examples/demo.mp2";

// Lengths of the src values of the elements that start with tag.
std::vector<size_t> src_lengths(const std::string &html, const std::string &tag) {
    // Takes the first src that follows each tag, which need not lie in the tag itself. The 5 is
    // the length of the text up to and including the opening quote: with src at 10 and the closing
    // quote at 18, the value has 18 - 10 - 5 = 3 characters.
    std::vector<size_t> lengths;
    for (size_t at = html.find(tag); at != std::string::npos; at = html.find(tag, at + 1)) {
        const size_t src = html.find("src=\"", at);
        // A missing src is passed on as npos, so one test below ends the loop for both a missing
        // attribute and an unclosed one.
        const size_t end = src == std::string::npos ? src : html.find('"', src + 5);
        if (end == std::string::npos) break;
        lengths.push_back(end - src - 5);
    }
    return lengths;
}

class ReportCli : public ::testing::Test {
protected:
    void SetUp() override {
        KORVANE_TOOL_OR_SKIP();
        // The folder is named after the running test, so tests do not share their files.
        dir_ = scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // What korvane decode --json reports: labels and slides.
    static std::pair<size_t, size_t> decoded_counts(const std::string &input) {
        // Runs the tool a second time as the reference for the page and parses one JSON object per
        // output line; events other than labels and slides are ignored. The exit code is checked
        // with EXPECT because ASSERT cannot be used in a function that returns a value.
        const ToolResult run = run_tool({"decode", "--json", input});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        size_t labels = 0, slides = 0;
        for (const std::string &line : split_lines(run.out)) {
            const auto j = nlohmann::json::parse(line);
            if (j["event"] == "label") ++labels;
            if (j["event"] == "slide") ++slides;
        }
        return {labels, slides};
    }

    std::string dir_;
};

TEST_F(ReportCli, ThePageHoldsWhatDecodeReports) {
    const std::string page = dir_ + "/demo.html";
    const ToolResult run = run_tool({"report", kDemo, "-o", page});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string html = read_text(page);
    const auto [labels, slides] = decoded_counts(kDemo);
    // Without these two guards, a decode that found nothing would agree with an empty page, 0 to
    // 0.
    ASSERT_GT(labels, 0u);
    ASSERT_GT(slides, 0u);
    EXPECT_EQ(count(html, "<tr class=\"label\">"), labels);
    EXPECT_EQ(count(html, "<img class=\"thumb\""), slides);
    for (const char *text :
         {"Grüße aus Köln", "Ελληνικά · Русский · 日本語のラベル", "slide2-bars.jpg", "00:01:00.000"})
        EXPECT_NE(html.find(text), std::string::npos) << text;
    // Thumbnails in the timeline, the slides only for the viewer: each of
    // these 320 x 240 slides has a smaller thumbnail.
    const auto thumbs = src_lengths(html, "<img class=\"thumb\"");
    const auto fulls = src_lengths(html, "<template id=\"full-");
    ASSERT_EQ(thumbs.size(), slides);
    ASSERT_EQ(fulls.size(), slides);
    // The length of a src stands for the size of the image embedded in it. The factor asks for a
    // real saving: a thumbnail of 3,000 characters needs a full image of more than 6,000.
    for (size_t i = 0; i < slides; ++i) EXPECT_LT(thumbs[i] * 2, fulls[i]) << i;
    EXPECT_NE(run.err.find("6 labels, 3 slides"), std::string::npos) << run.err;
}

TEST_F(ReportCli, TheReceptionStripShowsTheDamagedMinute) {
    // Three minutes, 384 bytes per frame (128 kbit/s): garbage in the
    // middle of the second minute, and a frame there cut short.
    const std::string clean = dir_ + "/clean.mp2";
    // The built stream must be clean, since the test expects the minutes around the damage to be
    // reported as ok.
    ASSERT_EQ(run_tool({"build-stream", "--duration", "180", "-o", clean}).exit_code, 0);
    std::string bytes = read_text(clean);
    // A frame lasts 24 ms, so 3750 frames are 90 s and start at byte 1,440,000. The extra 100
    // bytes put the insertion inside a frame, which splits it as well as adding garbage.
    const size_t at = 3750 * 384 + 100;  // 90 s in, inside a frame
    ASSERT_GT(bytes.size(), at);
    bytes.insert(at, std::string(5000, '\x5A'));
    const std::string damaged = dir_ + "/damaged.mp2";
    write_file(damaged, bytes);

    const ToolResult decode = run_tool({"decode", "--json", damaged});
    ASSERT_EQ(decode.exit_code, 0) << decode.err;
    // The summary is the last line of decode's JSON output; its totals are compared with the page
    // below.
    const auto summary = nlohmann::json::parse(split_lines(decode.out).back());
    // At least the 5000 inserted bytes; pieces of the split frame may add to them, so the exact
    // figure is taken from the summary and not fixed here.
    ASSERT_GE(summary["skipped_bytes"].get<uint64_t>(), 5000u);

    const std::string page = dir_ + "/damaged.html";
    ASSERT_EQ(run_tool({"report", damaged, "-o", page}).exit_code, 0);
    const std::string html = read_text(page);
    // The trailing space matches a minute of whatever status, while the next check counts the ok
    // ones: 3 minutes with 2 ok leave one for the warning.
    EXPECT_EQ(count(html, "class=\"minute "), 3u);
    EXPECT_EQ(count(html, "class=\"minute ok\""), 2u);
    const std::string skipped = std::to_string(summary["skipped_bytes"].get<uint64_t>()) + " bytes skipped";
    const size_t warn = html.find("class=\"minute warn\"");
    ASSERT_NE(warn, std::string::npos);
    // The 7 skips the attribute name, the equals sign and the opening quote, so the tip runs from
    // there to the next quote.
    const size_t title = html.find("title=\"", warn) + 7;
    const std::string tip = html.substr(title, html.find('"', title) - title);
    // rfind with position 0 can match only at the start, so this is a prefix test. Minutes count
    // from 1: the damage at 90 s falls in minute 2.
    EXPECT_EQ(tip.rfind("minute 2: ", 0), 0u) << tip;
    // The whole stream's refusals and skips lie in that minute.
    EXPECT_NE(tip.find(", " + std::to_string(summary["refused"].get<uint64_t>()) + " refused, " + skipped),
              std::string::npos)
        << tip;
}

// A dash as input makes the tool read the stream from standard input. The page must hold as many
// labels as decoding the file by its path gives, and must name its source as standard input.
TEST_F(ReportCli, ReadsAPipe) {
    const std::string page = dir_ + "/pipe.html";
    ToolRunOptions options;
    options.stdin_path = kDemo;
    const ToolResult run = run_tool({"report", "-", "-o", page}, options);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string html = read_text(page);
    EXPECT_EQ(count(html, "<tr class=\"label\">"), decoded_counts(kDemo).first);
    EXPECT_NE(html.find("standard input"), std::string::npos);
}

TEST_F(ReportCli, HostileLabelsAndContentNamesStayText) {
    const std::string stream = dir_ + "/hostile.mp2";
    std::string error;
    ASSERT_TRUE(build_stream(dir_, kHostileLabels, kHostileSlideNames, stream, error)) << error;
    const std::string page = dir_ + "/hostile.html";
    const ToolResult run = run_tool({"report", stream, "-o", page});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string html = read_text(page);
    // Decode is checked against the lists the stream was built from, so a hostile label lost on
    // the way cannot pass as one that was made harmless.
    const auto [labels, slides] = decoded_counts(stream);
    EXPECT_EQ(labels, kHostileLabels.size());
    EXPECT_EQ(slides, kHostileSlideNames.size());
    EXPECT_EQ(count(html, "<tr class=\"label\">"), labels);
    // The page has two scripts of its own; a third would mean that a label or name had become
    // markup.
    EXPECT_EQ(count(html, "<script"), 2u);
    EXPECT_EQ(count(html, "<img "), slides + 3u);  // thumbnails and the three distinct full images
    for (const char *raw : {"<h1>forged", "<style>body", "<!--", "<img src=x", "</td></tr></table><h1>"})
        EXPECT_EQ(count(html, raw), 0u) << raw;
    // The absence of raw markup would also hold if the text were dropped, so the escaped forms
    // must be present. Ampersands are escaped even where the label already looks like an entity: a
    // label's &amp; comes out as &amp;amp;.
    for (const char *escaped :
         {"&lt;script&gt;alert(&#39;label&#39;)&lt;/script&gt;", "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;",
          "&lt;script src=data:,alert(&#39;name&#39;)&gt;.jpg", "javascript:alert(3).jpg",
          "Tom &amp; Jerry &amp;amp; &amp;lt;b&amp;gt; &#39;quoted&#39;"})
        EXPECT_NE(html.find(escaped), std::string::npos) << escaped;
    EXPECT_EQ(count(html, "href="), 0u);  // nothing the stream sent is a link
}

TEST_F(ReportCli, AssetsGoBesideThePageAndAreReferencedRelatively) {
    // The folder name holds a space to show that references are percent-encoded, while the files
    // on disk keep the plain name. Page and assets share the parent folder, so the expected
    // references start with the assets folder's own name.
    const std::string page = dir_ + "/out/page.html";
    fs::create_directories(dir_ + "/out");
    const ToolResult run = run_tool({"report", kDemo, "-o", page, "--assets", dir_ + "/out/demo assets"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string html = read_text(page);
    // With an assets folder, no image may remain embedded in the page.
    EXPECT_EQ(count(html, "data:image"), 0u);
    EXPECT_EQ(count(html, "src=\"demo%20assets/thumb-"), 3u);
    EXPECT_EQ(count(html, "src=\"demo%20assets/slide-"), 3u);
    size_t files = 0;
    for (const auto &e : fs::directory_iterator(dir_ + "/out/demo assets")) {
        ++files;
        // Each file written must be named in the page, so none is left unreferenced.
        EXPECT_NE(html.find(e.path().filename().string()), std::string::npos) << e.path();
    }
    EXPECT_EQ(files, 6u);
    // Written again, the same names are reused.
    ASSERT_EQ(run_tool({"report", kDemo, "-o", page, "--assets", dir_ + "/out/demo assets"}).exit_code, 0);
    // Still three thumbnails and three slides: a second run must not add files under new names.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ + "/out/demo assets"), fs::directory_iterator()), 6);
}

// The name does two jobs: it labels the case and selects the arguments in the test body. A new row
// needs a matching branch there, or the tool runs with the bare report command.
struct ErrorCase {
    const char *name;
    int exit_code;
    const char *message;  // in the one line on standard error
};

void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.name; }

// ReportCli already derives from the test base class, so the parameter comes from the interface
// alone; TestWithParam would bring in that base a second time.
class ReportErrors : public ReportCli, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ReportErrors, ExitWithDecodesCodesAndKeepTheOldPage) {
    const ErrorCase &c = GetParam();
    const std::string page = dir_ + "/page.html";
    // Written before each run, so the comparison at the end shows that a failed report leaves an
    // existing page untouched.
    write_file(page, "old page");
    std::vector<std::string> args = {"report"};
    const std::string name = c.name;
    if (name == "missing input") {
        args.insert(args.end(), {dir_ + "/none.mp2", "-o", page});
    } else if (name == "folder input") {
        args.insert(args.end(), {dir_, "-o", page});
    } else if (name == "not layer ii") {
        // The letter x never forms the 0xFF byte that a Layer II header starts with, so there is
        // no frame to find.
        write_file(dir_ + "/noise.bin", std::string(100000, 'x'));
        args.insert(args.end(), {dir_ + "/noise.bin", "-o", page});
    } else if (name == "page in a missing folder") {
        args.insert(args.end(), {kDemo, "-o", dir_ + "/missing/page.html"});
    } else if (name == "page is a folder") {
        // The subfolder keeps the target from being an empty folder, which is easier to replace
        // than one with contents.
        fs::create_directories(dir_ + "/taken.html/x");
        args.insert(args.end(), {kDemo, "-o", dir_ + "/taken.html"});
    } else if (name == "assets is a file") {
        // The old page doubles as the assets path: it exists as a regular file, so no folder can
        // be made there, and it must survive the attempt.
        args.insert(args.end(), {kDemo, "-o", page, "--assets", page});
    } else if (name == "no output") {
        args.insert(args.end(), {kDemo});
    }
    const ToolResult run = run_tool(args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    // The last line on standard error must start with the tool's prefix; the message itself may
    // stand anywhere in the output.
    EXPECT_EQ(split_lines(run.err).back().rfind("korvane: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Temporaries are recognised by a leading dot in their name, and the loop below looks at the
    // test's folder itself, not at folders within it.
    EXPECT_EQ(read_text(page), "old page");
    // No temporary left behind.
    for (const auto &e : fs::directory_iterator(dir_))
        EXPECT_NE(e.path().filename().string().rfind('.', 0), 0u) << e.path();
}

// The exit codes separate the causes: 1 for input that cannot be read, 2 for a wrong command line,
// 3 for input that is no supported stream and 4 for output that cannot be written.
INSTANTIATE_TEST_SUITE_P(Cases, ReportErrors,
                         ::testing::Values(ErrorCase{"missing input", 1, "cannot open"},
                                           ErrorCase{"folder input", 1, "Is a directory"},
                                           ErrorCase{"not layer ii", 3, "not an MPEG Audio Layer II or DAB+ stream"},
                                           ErrorCase{"page in a missing folder", 4, "cannot write"},
                                           ErrorCase{"page is a folder", 4, "cannot write"},
                                           ErrorCase{"assets is a file", 4, "assets folder"},
                                           ErrorCase{"no output", 2, "--output"}),
                         [](const auto &info) {
                             // Test names may not hold spaces, so "folder input" becomes
                             // folder_input.
                             std::string n = info.param.name;
                             for (char &c : n)
                                 if (c == ' ') c = '_';
                             return n;
                         });

}  // namespace
}  // namespace korvane::test::report
