// korvane report of every input korvane decode reads: DAB+ streams and
// Layer II streams with PNG slides, DL Plus and categorised slides show what
// decode reports of them; an ETI ensemble gets one section per service with
// the labels and slides the manifest expects; and hostile ensemble and
// service labels stay text.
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

// Runs decode on the same tool binary and parses its output as one JSON object per line. The exit
// code is checked with EXPECT because gtest's ASSERT macros return without a value and so cannot
// be used in a function that returns one. A line that is not JSON makes parse throw, which gtest
// reports as a failure of the running test.
std::vector<Json> decode_events(const std::vector<std::string> &args) {
    std::vector<std::string> all = {"decode", "--json"};
    all.insert(all.end(), args.begin(), args.end());
    const ToolResult run = run_tool(all);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::vector<Json> events;
    for (const std::string &line : split_lines(run.out)) events.push_back(Json::parse(line));
    return events;
}

// Adds each comparison as 0 or 1. The events are const, and operator[] on a const Json needs the
// key to be present, so every line decode prints must have an "event" member.
size_t count_events(const std::vector<Json> &events, const char *kind) {
    size_t n = 0;
    for (const Json &e : events) n += e["event"] == kind;
    return n;
}

// dabplus selects the wording expected on the page and the value passed to --format, so it must
// agree with what the file really holds.
struct StreamCase {
    const char *file;  // below the shared streams folder
    bool dabplus;
};

// gtest finds this through argument-dependent lookup, so it has to stay in the namespace of
// StreamCase. Failures then show the file name instead of the raw bytes of the struct.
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
    // The stream's name goes into the scratch name, so each case asks for a folder of its own.
    const std::string page = scratch(std::string("stream-") + c.file) + "/page.html";
    const ToolResult run = run_tool({"report", *stream, "-o", page});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string html = read_text(page);
    // The expected values come from decoding the same file rather than from fixed numbers, so the
    // comparisons below hold for whatever a stream carries, and a new stream needs just a
    // StreamCase.
    const std::vector<Json> events = decode_events({*stream});

    EXPECT_EQ(count(html, "<tr class=\"label\">"), count_events(events, "label"));
    EXPECT_EQ(count(html, "<tr class=\"clear\">"), count_events(events, "label_clear"));
    EXPECT_EQ(count(html, "<img class=\"thumb\""), count_events(events, "slide"));
    std::set<std::string> formats;
    for (const Json &e : events) {
        if (e["event"] == "dlplus") {
            for (const Json &tag : e["tags"]) {
                if (tag["name"] == "ITEM.ARTIST") {
                    // The text is escaped before the search because the page holds it in that
                    // form: an artist "A & B" is looked for as "A &amp; B".
                    EXPECT_NE(html.find("Artist <b>" + html_escape(tag["text"]) + "</b>"), std::string::npos);
                }
                if (tag["name"] == "ITEM.TITLE") {
                    EXPECT_NE(html.find("Title <b>" + html_escape(tag["text"]) + "</b>"), std::string::npos);
                }
            }
        }
        // From here on only slide events are of interest; the fields read below belong to them.
        if (e["event"] != "slide") continue;
        formats.insert(e["format"].get<std::string>());
        // The title is optional: where it is not a string there is nothing to look for.
        if (e["category_title"].is_string()) {
            EXPECT_NE(html.find(html_escape(e["category_title"])), std::string::npos) << e.dump();
        }
        // The needle ends with the closing quote, so the whole address has to match and not just
        // its start. Every address given as a string must be linked, so a stream added here may
        // only carry addresses that the report accepts as web links.
        if (e["click_through_url"].is_string()) {
            EXPECT_NE(html.find("<a href=\"" + html_escape(e["click_through_url"]) + "\""), std::string::npos)
                << e.dump();
        }
    }
    // The set removes repeats: ten PNG slides and one JPEG give two distinct values. The equal
    // number, together with the search for each expected name below, shows that no format is lost
    // and none is added.
    const std::vector<std::string> shown = slide_values(html, "Format");
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()).size(), formats.size());
    for (const std::string &f : formats)
        EXPECT_NE(html.find(std::string("<dt>Format</dt><dd>") + (f == "png" ? "PNG" : "JPEG")), std::string::npos);
    // Comparing the search result with the flag tests both directions: a DAB+ page must contain
    // the wording and a Layer II page must not.
    EXPECT_EQ(html.find("CRC failures, ") != std::string::npos, c.dabplus);
    EXPECT_EQ(html.find("bytes corrected, ") != std::string::npos, c.dabplus);
    EXPECT_NE(html.find(c.dabplus ? "<p class=\"sub\">DAB+ \u00b7" : "<p class=\"sub\">DAB \u00b7"), std::string::npos);

    // --format as decode reads it: the stream's own is the same page, the
    // other is refused.
    const std::string again = page + ".again.html";
    ASSERT_EQ(run_tool({"report", "--format", c.dabplus ? "dabplus" : "mp2", *stream, "-o", again}).exit_code, 0);
    EXPECT_EQ(count(read_text(again), "<tr class=\"label\">"), count_events(events, "label"));
    // The report writes to the same path as the run before, whose page has already been read, so
    // nothing below depends on what is left there.
    const ToolResult wrong = run_tool({"report", "--format", c.dabplus ? "mp2" : "dabplus", *stream, "-o", again});
    EXPECT_EQ(wrong.exit_code, 3) << wrong.err;
}

INSTANTIATE_TEST_SUITE_P(Streams, ReportOfStream,
                         ::testing::Values(StreamCase{"dabp-public-48k.dabp", true},
                                           StreamCase{"dabp-public-categories.dabp", true},
                                           StreamCase{"sls-public-png.mp2", false},
                                           StreamCase{"mono160-dlplus.mp2", false}),
                         [](const auto &info) {
                             // gtest allows only letters, digits and underscores in these names,
                             // so "sls-public-png.mp2" becomes "sls_public_png_mp2". Two files
                             // that differ only in a dash or a dot would get the same name, which
                             // gtest rejects.
                             std::string n = info.param.file;
                             for (char &ch : n)
                                 if (ch == '-' || ch == '.') ch = '_';
                             return n;
                         });

// The reference ensemble: the header names the ensemble, its EId and every
// service; each service has its section, with the manifest's labels in order
// and its slides' first deliveries.
TEST(ReportOfEnsemble, OneSectionPerServiceAsTheManifestSays) {
    KORVANE_TOOL_OR_SKIP();
    const auto eti = shared_file("streams/eti-public.eti");
    const auto manifest_file = shared_file("streams/eti-public.json");
    if (!eti || !manifest_file) GTEST_SKIP() << "reference file streams/eti-public.eti or its manifest absent";
    const Json manifest = Json::parse(read_text(*manifest_file));
    const std::string page = scratch("ensemble") + "/eti.html";
    const ToolResult run = run_tool({"report", *eti, "-o", page});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string html = read_text(page);

    EXPECT_NE(html.find("<dt>Ensemble</dt><dd>" + html_escape(manifest["ensemble"]["label"]) +
                        " <span class=\"charset\">EId " + manifest["ensemble"]["eid"].get<std::string>()),
              std::string::npos);
    // Sections are looked up by service id. The equal count here and the lookup of each manifest
    // id below together rule out both a missing section and an extra one.
    const auto sections = service_sections(html);
    ASSERT_EQ(sections.size(), manifest["services"].size());
    for (const Json &want : manifest["services"]) {
        const std::string sid = want["sid"];
        // Adds the service id to any failure in this pass of the loop, since the checks are the
        // same for each service.
        SCOPED_TRACE(sid);
        // This has to stop the test, because at() below throws for an id that is not there.
        ASSERT_EQ(sections.count(sid), 1u);
        const std::string &section = sections.at(sid);
        const std::string label = html_escape(want["label"]);
        // This entry is searched in the whole page because it belongs to the header, while the
        // heading and the line under it must be inside the service's own section.
        EXPECT_NE(
            html.find("\">" + label + "</a> <span class=\"charset\">" + sid + " " + want["type"].get<std::string>()),
            std::string::npos);
        EXPECT_NE(section.find("<h2>" + label + " <small class=\"charset\">" + sid + "</small></h2>"),
                  std::string::npos);
        EXPECT_NE(section.find("<p class=\"sub\">" + want["type"].get<std::string>() + " \u00b7"), std::string::npos);

        const Json &labels = want["expected_labels"];
        EXPECT_EQ(count(section, "<tr class=\"label\">"), labels.size());
        // Each search starts at the previous hit and not at the top of the section, so a text that
        // occurs only before it is not found. That is what checks the order; the row count above
        // checks the number.
        size_t at = 0;
        for (const Json &l : labels) {
            at = section.find("<td class=\"text\">" + html_escape(l["text"]), at);
            ASSERT_NE(at, std::string::npos) << l["text"];
        }

        // The two lists are read separately and paired by index, so they must be equally long
        // before digests[i] can be taken for tids[i].
        const std::vector<std::string> tids = slide_values(section, "Transport id");
        const std::vector<std::string> digests = slide_values(section, "SHA-256");
        ASSERT_EQ(tids.size(), digests.size());
        EXPECT_EQ(count(section, "<img class=\"thumb\""), tids.size());
        // Keeps the first slide shown for each transport id, in page order: ids 5, 6, 5 leave 5
        // and 6, each with the digest of its first appearance. Later deliveries are not compared
        // with the manifest.
        std::vector<std::pair<std::string, std::string>> first;
        std::set<std::string> seen;
        for (size_t i = 0; i < tids.size(); ++i)
            if (seen.insert(tids[i]).second) first.emplace_back(tids[i], digests[i]);
        const std::vector<Json> expected = first_deliveries(want["expected_slides"]);
        ASSERT_EQ(first.size(), expected.size());
        for (size_t i = 0; i < first.size(); ++i) {
            // The manifest holds the id as a number and the page as decimal text, hence the
            // conversion.
            EXPECT_EQ(first[i].first, std::to_string(expected[i]["transport_id"].get<int>())) << i;
            EXPECT_EQ(first[i].second, expected[i]["sha256"]) << i;
        }
    }
}

// Labels of 16 bytes or less that would be markup: the ensemble's and two
// services'.
const std::string kHostileEnsemble = "</h1><script>";
// The second label closes an attribute in either kind of quote and also carries a ready-made
// entity, which must be escaped again as "&amp;amp;" to be shown as it was sent. Neither label
// contains a colon, which separates the parts of the --service argument below.
const std::vector<std::string> kHostileServices = {"<img src=x>", "\"'><b>&amp;"};

TEST(ReportOfEnsemble, HostileEnsembleAndServiceLabelsStayText) {
    KORVANE_TOOL_OR_SKIP();
    const std::string dir = scratch("hostile-ensemble");
    // Both services use the example from the source tree, so this test needs no shared reference
    // streams.
    const std::string demo = std::string(KORVANE_SOURCE_DIR) + "/examples/demo.mp2";
    const std::string eti = dir + "/hostile.eti";
    const ToolResult built =
        run_tool({"build-ensemble", "--ensemble", kHostileEnsemble, "--service", kHostileServices[0] + ":mp2:" + demo,
                  "--service", kHostileServices[1] + ":mp2:" + demo, "--frames", "600", "-o", eti});
    ASSERT_EQ(built.exit_code, 0) << built.err;
    const std::string page = dir + "/hostile.html";
    const ToolResult run = run_tool({"report", eti, "-o", page});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string html = read_text(page);

    EXPECT_EQ(service_sections(html).size(), 2u);
    // Two is the number of the page's own scripts. The ensemble label holds a script tag, so a
    // single place that printed it raw would raise the count.
    EXPECT_EQ(count(html, "<script"), 2u);
    // The bare "<b>" catches a label that was escaped only in part and so no longer matches as a
    // whole. It also needs a page without DL Plus items, because the report itself puts artist and
    // title in <b>.
    for (const std::string &raw : {kHostileEnsemble, kHostileServices[0], kHostileServices[1], std::string("<b>")})
        EXPECT_EQ(count(html, raw), 0u) << raw;
    for (const std::string &label : {kHostileEnsemble, kHostileServices[0], kHostileServices[1]})
        EXPECT_GE(count(html, html_escape(label)), 2u) << label;  // the header and its section at least
    EXPECT_NE(html.find("<title>" + html_escape(kHostileEnsemble)), std::string::npos);
    // The only links are the header's to the sections.
    EXPECT_EQ(count(html, "href="), count(html, "href=\"#s"));
}

}  // namespace
}  // namespace korvane::test::report
