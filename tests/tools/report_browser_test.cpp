// The report opened in a real browser (headless Chromium): one row per
// label, one thumbnail per slide, every thumbnail decodes, a slide opens at
// full size with its parameters (hostile ones shown as text), and no script
// error, blocked content or console message. Skipped where Chromium is not
// installed (scripts/ci-browser.sh installs it).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "report_support.h"
#include "support/tool_process.h"

namespace korvane::test::report {
namespace {

const std::string kDemo = std::string(KORVANE_SOURCE_DIR) + "/examples/demo.mp2";

struct BrowserCase {
    const char *name;
    bool hostile;  // hostile labels and ContentNames instead of the demo
    bool assets;   // slides in an assets folder instead of embedded
};

void PrintTo(const BrowserCase &c, std::ostream *os) { *os << c.name; }

class ReportInBrowser : public ::testing::TestWithParam<BrowserCase> {};

TEST_P(ReportInBrowser, ShowsEveryLabelAndSlideWithoutError) {
    KORVANE_TOOL_OR_SKIP();
    const auto browser = chromium();
    if (!browser) GTEST_SKIP() << "no chromium on PATH (nor KORVANE_CHROMIUM): scripts/ci-browser.sh installs it";
    const BrowserCase &c = GetParam();
    const std::string dir = scratch(std::string("browser-") + c.name);
    std::string stream = kDemo;
    size_t labels = 6, slides = 3;
    if (c.hostile) {
        stream = dir + "/hostile.mp2";
        std::string error;
        ASSERT_TRUE(build_stream(dir, kHostileLabels, kHostileSlideNames, stream, error)) << error;
        labels = kHostileLabels.size();
        slides = kHostileSlideNames.size();
    }
    const std::string page = dir + "/report.html";
    std::vector<std::string> args = {"report", stream, "-o", page};
    if (c.assets) args.insert(args.end(), {"--assets", dir + "/assets"});
    const ToolResult run = run_tool(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;

    // The page opens the second slide (the first of the hostile stream) in
    // its viewer, as a click does.
    const size_t shown = c.hostile ? 0 : 1;
    const BrowserRun opened = open_in_browser(*browser, page, "slide-" + std::to_string(shown));
    ASSERT_TRUE(opened.ran) << opened.failure;
    const auto &v = opened.verdict;
    EXPECT_EQ(v["labels"], labels) << v.dump();
    EXPECT_EQ(v["slides"], slides) << v.dump();
    EXPECT_EQ(v["decoded"], slides) << v.dump();
    EXPECT_EQ(v["images"], slides + 1) << v.dump();  // and the viewer's: no element the broadcast made
    EXPECT_EQ(v["scripts"], 2) << v.dump();
    EXPECT_GE(v["minutes"], 1) << v.dump();
    EXPECT_TRUE(v["errors"].empty()) << v.dump();
    // The viewer shows the slide at full size with its parameters.
    const auto &viewer = v["viewer"];
    EXPECT_EQ(viewer["open"], true) << v.dump();
    EXPECT_EQ(viewer["width"], 320) << v.dump();
    EXPECT_EQ(viewer["height"], 240) << v.dump();
    const std::string text = viewer["text"].is_string() ? viewer["text"].get<std::string>() : "";
    EXPECT_NE(text.find(c.hostile ? kHostileSlideNames[0] : std::string("slide2-bars.jpg")), std::string::npos) << text;
    EXPECT_NE(text.find("320 \u00d7 240"), std::string::npos) << text;
    // Chromium logs every console message, the policy's refusals included.
    EXPECT_EQ(opened.log.find(":CONSOLE"), std::string::npos) << opened.log;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReportInBrowser,
                         ::testing::Values(BrowserCase{"demo", false, false}, BrowserCase{"demo_assets", false, true},
                                           BrowserCase{"hostile", true, false},
                                           BrowserCase{"hostile_assets", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::test::report
