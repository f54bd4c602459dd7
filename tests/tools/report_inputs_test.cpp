// korvane report of every input korvane decode reads: DAB+ streams and
// Layer II streams with PNG slides, DL Plus and categorised slides show what
// decode reports of them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "report_support.h"
#include "support/streams.h"
#include "support/tool_process.h"
#include "tools/report/html_escape.h"

namespace korvane::test::report {
namespace {

using Json = nlohmann::json;
using korvane::tool::html_escape;

std::vector<Json> decode_events(const std::vector<std::string> &args) {
    std::vector<std::string> all = {"decode", "--json"};
    all.insert(all.end(), args.begin(), args.end());
    const ToolResult run = run_tool(all);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::vector<Json> events;
    for (const std::string &line : split_lines(run.out)) events.push_back(Json::parse(line));
    return events;
}

size_t count_events(const std::vector<Json> &events, const char *kind) {
    size_t n = 0;
    for (const Json &e : events) n += e["event"] == kind;
    return n;
}

struct StreamCase {
    const char *file;  // below the shared streams folder
    bool dabplus;
};

void PrintTo(const StreamCase &c, std::ostream *os) { *os << c.file; }

class ReportOfStream : public ::testing::TestWithParam<StreamCase> {};

// Every label (with its DL Plus artist and title), clear display and slide
// (with its format, category and click-through link) that decode reports is
// on the page; a DAB+ stream's strip counts CRC failures and corrections.
TEST_P(ReportOfStream, ShowsWhatDecodeReports) {
    KORVANE_TOOL_OR_SKIP();
    const StreamCase &c = GetParam();
    const auto stream = shared_file(std::string("streams/") + c.file);
    if (!stream) GTEST_SKIP() << "reference stream streams/" << c.file << " absent (KORVANE_SHARED_DIR)";
    const std::string page = scratch(std::string("stream-") + c.file) + "/page.html";
    const ToolResult run = run_tool({"report", *stream, "-o", page});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string html = read_text(page);
    const std::vector<Json> events = decode_events({*stream});

    EXPECT_EQ(count(html, "<tr class=\"label\">"), count_events(events, "label"));
    EXPECT_EQ(count(html, "<tr class=\"clear\">"), count_events(events, "label_clear"));
    EXPECT_EQ(count(html, "<img class=\"thumb\""), count_events(events, "slide"));
    std::set<std::string> formats;
    for (const Json &e : events) {
        if (e["event"] == "dlplus") {
            for (const Json &tag : e["tags"]) {
                if (tag["name"] == "ITEM.ARTIST") {
                    EXPECT_NE(html.find("Artist <b>" + html_escape(tag["text"]) + "</b>"), std::string::npos);
                }
                if (tag["name"] == "ITEM.TITLE") {
                    EXPECT_NE(html.find("Title <b>" + html_escape(tag["text"]) + "</b>"), std::string::npos);
                }
            }
        }
        if (e["event"] != "slide") continue;
        formats.insert(e["format"].get<std::string>());
        if (e["category_title"].is_string()) {
            EXPECT_NE(html.find(html_escape(e["category_title"])), std::string::npos) << e.dump();
        }
        if (e["click_through_url"].is_string()) {
            EXPECT_NE(html.find("<a href=\"" + html_escape(e["click_through_url"]) + "\""), std::string::npos)
                << e.dump();
        }
    }
    const std::vector<std::string> shown = slide_values(html, "Format");
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), formats.size());
    for (const std::string &f : formats)
        EXPECT_NE(html.find(std::string("<dt>Format</dt><dd>") + (f == "png" ? "PNG" : "JPEG")), std::string::npos);
    EXPECT_EQ(html.find("CRC failures, ") != std::string::npos, c.dabplus);
    EXPECT_EQ(html.find("bytes corrected, ") != std::string::npos, c.dabplus);
    EXPECT_NE(html.find(c.dabplus ? "<p class=\"sub\">DAB+ \u00b7" : "<p class=\"sub\">DAB \u00b7"), std::string::npos);

    // --format as decode reads it: the stream's own is the same page, the
    // other is refused.
    const std::string again = page + ".again.html";
    ASSERT_EQ(run_tool({"report", "--format", c.dabplus ? "dabplus" : "mp2", *stream, "-o", again}).exit_code, 0);
    EXPECT_EQ(count(read_text(again), "<tr class=\"label\">"), count_events(events, "label"));
    const ToolResult wrong = run_tool({"report", "--format", c.dabplus ? "mp2" : "dabplus", *stream, "-o", again});
    EXPECT_EQ(wrong.exit_code, 3) << wrong.err;
}

INSTANTIATE_TEST_SUITE_P(Streams, ReportOfStream,
                         ::testing::Values(StreamCase{"dabp-public-48k.dabp", true},
                                           StreamCase{"dabp-public-categories.dabp", true},
                                           StreamCase{"sls-public-png.mp2", false},
                                           StreamCase{"mono160-dlplus.mp2", false}),
                         [](const auto &info) {
                             std::string n = info.param.file;
                             for (char &ch : n)
                                 if (ch == '-' || ch == '.') ch = '_';
                             return n;
                         });

}  // namespace
}  // namespace korvane::test::report
