// The report opened in a real browser (headless Chromium): one row per
// label, one thumbnail per slide, every thumbnail decodes, a slide opens at
// full size with its parameters (hostile ones shown as text), and no script
// error, blocked content or console message. Skipped where Chromium is not
// installed (scripts/ci-browser.sh installs it).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "report_support.h"
#include "support/streams.h"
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

// The reference ensemble's page: one section per service of the manifest,
// each with its label rows and thumbnails that all decode, and no error.
TEST(ReportInBrowserEnsemble, ShowsEveryServiceWithoutError) {
    KORVANE_TOOL_OR_SKIP();
    const auto browser = chromium();
    if (!browser) GTEST_SKIP() << "no chromium on PATH (nor KORVANE_CHROMIUM): scripts/ci-browser.sh installs it";
    const auto eti = shared_file("streams/eti-public.eti");
    const auto manifest_file = shared_file("streams/eti-public.json");
    if (!eti || !manifest_file) GTEST_SKIP() << "reference file streams/eti-public.eti or its manifest absent";
    const nlohmann::json manifest = nlohmann::json::parse(read_text(*manifest_file));
    const std::string page = scratch("browser-ensemble") + "/eti.html";
    const ToolResult run = run_tool({"report", *eti, "-o", page});
    ASSERT_EQ(run.exit_code, 0) << run.err;

    // The first slide of the page opens in the viewer, as a click does.
    const BrowserRun opened = open_in_browser(*browser, page, "slide-0");
    ASSERT_TRUE(opened.ran) << opened.failure;
    const auto &v = opened.verdict;
    EXPECT_TRUE(v["errors"].empty()) << v.dump();
    EXPECT_EQ(v["scripts"], 2) << v.dump();
    EXPECT_EQ(v["decoded"], v["slides"]) << v.dump();
    EXPECT_EQ(v["viewer"]["open"], true) << v.dump();
    EXPECT_GT(v["viewer"]["width"], 0) << v.dump();
    const auto &sections = v["sections"];
    ASSERT_EQ(sections.size(), manifest["services"].size()) << v.dump();
    for (size_t i = 0; i < sections.size(); ++i) {
        const auto &got = sections[i];
        const auto &want = manifest["services"][i];  // in SId order, as the page
        SCOPED_TRACE(want["sid"].get<std::string>());
        EXPECT_EQ(got["service"], want["sid"]);
        EXPECT_NE(got["title"].get<std::string>().find(want["label"].get<std::string>()), std::string::npos);
        EXPECT_EQ(got["labels"], want["expected_labels"].size());
        EXPECT_GE(got["slides"], first_deliveries(want["expected_slides"]).size());
        EXPECT_EQ(got["decoded"], got["slides"]);
        EXPECT_EQ(got["minutes"], 2);  // 90.5 s
    }
    EXPECT_EQ(opened.log.find(":CONSOLE"), std::string::npos) << opened.log;
}

}  // namespace
}  // namespace korvane::test::report
