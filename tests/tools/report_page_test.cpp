// The report's parts without the tool: escaping and links, base64, the
// collector, thumbnails, atomic files, and the page built from a report
// whose every broadcast field is hostile.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "report_support.h"
#include "tools/decode/jpeg_size.h"
#include "tools/report/atomic_file.h"
#include "tools/report/base64.h"
#include "tools/report/html_escape.h"
#include "tools/report/html_report.h"
#include "tools/report/report_collector.h"
#include "tools/report/thumbnail.h"

namespace korvane::test::report {
namespace {

namespace fs = std::filesystem;
using tool::ByteSpan;

// Views the string's bytes without copying them, so the string must outlive the span. A literal
// passed in makes a temporary string that lasts until the end of the full expression: fine as a
// call argument, dangling if the span is stored.
ByteSpan text_bytes(const std::string &s) { return ByteSpan(reinterpret_cast<const uint8_t *>(s.data()), s.size()); }

struct EscapeCase {
    const char *in;
    const char *out;
};

class HtmlEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(HtmlEscape, LeavesNoMarkupCharacter) { EXPECT_EQ(tool::html_escape(GetParam().in), GetParam().out); }

// "&amp;" must come out as "&amp;amp;": input is never taken as already escaped. The script case
// guards the opposite mistake, since replacing "&" after "<" would turn "&lt;" into "&amp;lt;".
// Both kinds of quote are covered because values also go into attributes, and text outside ASCII
// passes unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlEscape,
    ::testing::Values(EscapeCase{"plain text", "plain text"},
                      EscapeCase{"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
                      EscapeCase{"\"><img src=x onerror=alert(1)>", "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"},
                      EscapeCase{"it's", "it&#39;s"}, EscapeCase{"&amp;", "&amp;amp;"},
                      EscapeCase{"Grüße · 日本", "Grüße · 日本"}, EscapeCase{"", ""}));

struct UrlCase {
    const char *url;
    bool linked;
};

class SafeHttpUrl : public ::testing::TestWithParam<UrlCase> {};

// Only whether an address is accepted is compared, not the value returned. The address is printed
// on failure to tell the cases apart.
TEST_P(SafeHttpUrl, LinksOnlyWebAddresses) {
    EXPECT_EQ(tool::safe_http_url(GetParam().url).has_value(), GetParam().linked) << GetParam().url;
}

// The scheme is matched without regard to case, and must be http or https at the very start: a
// leading space, a relative path or "//host" is refused. So is an address with no host, and one
// with a quote, space, control character or angle bracket, even when it begins like a good one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeHttpUrl,
    ::testing::Values(UrlCase{"http://example.org/", true}, UrlCase{"https://example.org/a?b=c&d=e#f", true},
                      UrlCase{"HTTPS://EXAMPLE.ORG", true}, UrlCase{"javascript:alert(1)", false},
                      UrlCase{"JavaScript:alert(1)", false}, UrlCase{" javascript:alert(1)", false},
                      UrlCase{"data:text/html,<script>alert(1)</script>", false}, UrlCase{"vbscript:msgbox", false},
                      UrlCase{"//example.org/", false}, UrlCase{"/relative", false}, UrlCase{"http:///path", false},
                      UrlCase{"https://", false}, UrlCase{"http://example.org/\" onmouseover=\"alert(1)", false},
                      UrlCase{"http://exa mple.org/", false}, UrlCase{"http://example.org/\x01", false},
                      UrlCase{"http://example.org/<b>", false}, UrlCase{"ftp://example.org/", false}));

// Lengths 0 to 6 reach each remainder of division by three twice: one byte left over gives "==",
// two give "=", and none gives no padding.
TEST(Base64, MatchesTheRfcVectors) {
    const std::pair<const char *, const char *> vectors[] = {{"", ""},
                                                             {"f", "Zg=="},
                                                             {"fo", "Zm8="},
                                                             {"foo", "Zm9v"},
                                                             {"foob", "Zm9vYg=="},
                                                             {"fooba", "Zm9vYmE="},
                                                             {"foobar", "Zm9vYmFy"}};
    for (const auto &[in, out] : vectors) EXPECT_EQ(tool::base64(text_bytes(in)), out) << in;
}

TEST(ReportCollector, KeepsEachImageOnceAndCountsReceptionPerMinute) {
    // Services are told apart by key and listed in the order they first appear, so the empty key
    // becomes services[0] and "0x1234" becomes services[1].
    tool::ReportCollector collector("in.mp2");
    const std::vector<uint8_t> a = {1, 2, 3}, b = {4, 5};
    tool::SlideEvent slide;
    // The digest decides whether two slides share an image. The two "aa" slides both refer to
    // image 0, while "bb" gets image 1, although it belongs to another service: the image list is
    // shared by the whole report.
    slide.sha256 = "aa";
    collector.add_slide("", slide, ByteSpan(a));
    slide.time_ms = 70000;
    collector.add_slide("", slide, ByteSpan(a));  // the carousel sends it again
    slide.sha256 = "bb";
    collector.add_slide("0x1234", slide, ByteSpan(b));
    // Frames of 24 ms put 60000 / 24 = 2500 in a full minute. The CRC failure at 60000 ms is the
    // first frame of minute 1, not the last of minute 0. From 120000 ms on each frame is refused,
    // which gives minute 2 its 500 frames, all refused.
    for (uint64_t t = 0; t < 132000; t += 24) collector.add_frame("", t, 24, t >= 120000, t == 60000);
    // 65000 ms falls in minute 1, so the 100 bytes must appear both there and in the report's
    // total.
    collector.add_skipped("", 65000, 100);

    const tool::Report &r = collector.report();
    ASSERT_EQ(r.images.size(), 2u);
    EXPECT_EQ(r.images[0].bytes, a);
    ASSERT_EQ(r.services.size(), 2u);
    EXPECT_EQ(r.services[0].slides[1].image, 0u);
    EXPECT_EQ(r.services[1].key, "0x1234");
    EXPECT_EQ(r.services[1].slides[0].image, 1u);
    const auto &minutes = r.services[0].minutes;
    ASSERT_EQ(minutes.size(), 3u);
    EXPECT_EQ(minutes[0].frames, 2500u);
    EXPECT_EQ(minutes[1].crc_failures, 1u);
    EXPECT_EQ(minutes[1].skipped_bytes, 100u);
    EXPECT_EQ(minutes[2].refused, minutes[2].frames);
    // The last frame starts at 131976 ms, so the length includes that frame's 24 ms and is not
    // just the latest start time.
    EXPECT_EQ(r.length_ms, 132000u);
    EXPECT_EQ(r.skipped_bytes, 100u);
}

// Reads the picture as text and copies it byte by byte into the unsigned type the image functions
// take.
std::vector<uint8_t> example_jpeg() {
    const std::string text = read_text(std::string(KORVANE_SOURCE_DIR) + "/examples/slide1-sunset.jpg");
    return {text.begin(), text.end()};
}

TEST(Thumbnailer, ScalesAJpegIntoTheBox) {
    const std::vector<uint8_t> jpeg = example_jpeg();
    ASSERT_FALSE(jpeg.empty());
    tool::Thumbnailer thumbnailer;
    // The box is a limit for both sides, not an exact size: the picture may come out smaller than
    // 160 by 120 on one of them.
    const auto thumb = thumbnailer.make(ByteSpan(jpeg), 160, 120);
    ASSERT_TRUE(thumb.has_value());
    EXPECT_LE(thumb->width, 160);
    EXPECT_LE(thumb->height, 120);
    tool::JpegProbe probe;
    // The size is read back from the JPEG just made, so width and height are checked against the
    // actual picture and not only against the box.
    const auto size = probe.size(ByteSpan(thumb->jpeg));
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, thumb->width);
    EXPECT_EQ(size->height, thumb->height);
    // Already small enough: the slide is its own thumbnail.
    EXPECT_FALSE(thumbnailer.make(ByteSpan(jpeg), 4000, 4000).has_value());
}

TEST(Thumbnailer, RefusesWhatIsNoJpegAndSurvivesACutOne) {
    tool::Thumbnailer thumbnailer;
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
    EXPECT_FALSE(thumbnailer.make(ByteSpan(png), 160, 120).has_value());
    const std::vector<uint8_t> jpeg = example_jpeg();
    tool::JpegProbe probe;
    // Two bytes leave only the JPEG start marker, 20 end within the headers, a third usually ends
    // in the picture data, and the last cut normally removes just the end marker. Either no
    // thumbnail or a readable one is accepted. The same Thumbnailer is used throughout, so a
    // failed picture must not spoil the next call. The example must be longer than 20 bytes, or
    // the span would run past its end.
    for (const size_t cut : {size_t{2}, size_t{20}, jpeg.size() / 3, jpeg.size() - 2}) {
        const auto thumb = thumbnailer.make(ByteSpan(jpeg.data(), cut), 160, 120);
        // libjpeg-turbo fills in what is missing; what comes out is a JPEG.
        if (thumb) {
            EXPECT_TRUE(probe.size(ByteSpan(thumb->jpeg)).has_value()) << cut;
        }
    }
}

TEST(AtomicFile, ReplacesWholeOrLeavesTheTargetAndNoTemporary) {
    const std::string dir = scratch("atomic");
    const std::string target = dir + "/page.html";
    std::string error;
    ASSERT_TRUE(tool::write_file_atomically(target, text_bytes("first"), error)) << error;
    ASSERT_TRUE(tool::write_file_atomically(target, text_bytes("second"), error)) << error;
    EXPECT_EQ(read_text(target), "second");
    // A folder in the way: the rename fails, the temporary goes.
    fs::create_directories(dir + "/taken.html/inside");
    // The folder in the way is not empty, so a rename cannot replace it; the failure has to come
    // back as false with the target named in the error.
    EXPECT_FALSE(tool::write_file_atomically(dir + "/taken.html", text_bytes("x"), error));
    EXPECT_NE(error.find("taken.html"), std::string::npos) << error;
    // Here the parent folder does not exist, so the write has nowhere to go. It must fail without
    // creating that folder, which the count below would reveal.
    EXPECT_FALSE(tool::write_file_atomically(dir + "/missing/page.html", text_bytes("x"), error));
    // The listing does not descend into folders, so "inside" is not counted. A temporary left
    // beside the target by either failed write would make it three.
    size_t entries = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 2u);  // page.html and taken.html
}

// A report whose every field from the broadcast tries to break out.
tool::Report hostile_report() {
    tool::ReportCollector collector("<b>in</b>.mp2");
    collector.set_ensemble("<script>alert('ensemble')</script>");
    // Creates the service before any label or slide arrives. It is the only one in the report, so
    // its section is the "#s0" that the link test expects.
    collector.service("0x1234").label = "\"><svg onload=alert(1)>";
    const std::vector<uint8_t> jpeg = example_jpeg();
    uint64_t t = 0;
    for (const std::string &text : kHostileLabels) {
        tool::ReportLabel label;
        // The time advances before it is stored, so the labels come at 1000, 2000, 3000 ms and so
        // on. The slide times below are chosen to fall between them.
        label.time_ms = t += 1000;
        label.charset = 15;
        label.bytes.assign(text.begin(), text.end());
        label.artist = "<i onclick=alert(1)>artist</i>";
        label.title = "'><script>alert(2)</script>";
        collector.add_label("0x1234", std::move(label));
    }
    // Only the third address may become a link. The second starts with https but contains angle
    // brackets, which is enough to refuse it.
    const char *const urls[] = {"javascript:alert(1)", "https://example.org/?a=1&b=<x>",
                                "https://example.org/ok?a=1&b=2", "data:text/html,<script>x</script>"};
    // Slides come at 1500, 2500, 3500 and 4500 ms, one for each address; the bound must match the
    // length of urls. The names are taken in rotation, so a shorter list of names still works.
    for (size_t i = 0; i < 4; ++i) {
        tool::ReportSlide slide;
        slide.time_ms = 1500 + 1000 * i;
        slide.content_name = kHostileSlideNames[i % kHostileSlideNames.size()];
        slide.category = 1;
        slide.category_title = "<u>news</u>\" onfocus=\"alert(1)";
        slide.click_through_url = urls[i];
        slide.size = jpeg.size();
        // All four slides are added under one digest, so the report holds a single image with four
        // slides referring to it. The counts of one full image and one template below rest on
        // this.
        collector.add_slide("0x1234", slide, ByteSpan(jpeg), "same");
    }
    // The frames end just after 8 seconds, inside the first minute, so the page gets one minute in
    // its strip.
    for (uint64_t f = 0; f < 8000; f += 24) collector.add_frame("0x1234", f, 24, false, false);
    // The report is returned by value because the collector is gone once the function returns.
    return collector.report();
}

// Images are prepared first because the renderer takes the references filled in here. The report
// is a local that outlives both calls.
std::string hostile_page() {
    const tool::Report report = hostile_report();
    std::vector<tool::ImageRef> refs;
    std::string error;
    EXPECT_TRUE(tool::prepare_images(report, "page.html", "", refs, error)) << error;
    return tool::render_html_report(report, refs);
}

TEST(HtmlReport, ShowsHostileBroadcastTextAsText) {
    const std::string page = hostile_page();
    // Only the page's own scripts and elements.
    EXPECT_EQ(count(page, "<script"), 2u);
    EXPECT_EQ(count(page, "<img "), 4u + 1u);  // four thumbnails, one full image
    // Each fragment shows up only if a character was left raw. The ones starting with a quote look
    // for a value that broke out of its attribute. "<b>in" is used rather than "<b>", because the
    // page itself puts DL Plus artist and title in <b>.
    for (const char *raw :
         {"<svg", "<i onclick", "<u>", "<b>in", "<h1>forged", "<style>body", "<!--", "\" onfocus", "' onclick"})
        EXPECT_EQ(count(page, raw), 0u) << raw;
    EXPECT_EQ(count(page, "onerror"), count(page, "onerror=alert"));  // only inside escaped text
    EXPECT_NE(page.find("&lt;script&gt;alert(&#39;label&#39;)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("&quot;&gt;&lt;img src=x onerror=alert(2)&gt;.jpg"), std::string::npos);
    // The entities in this label are escaped once more, so the reader sees "&amp;" and "&lt;b&gt;"
    // as sent, not what a browser would make of them.
    EXPECT_NE(page.find("Tom &amp; Jerry &amp;amp; &amp;lt;b&amp;gt;"), std::string::npos);
}

TEST(HtmlReport, LinksOnlyWebAddressesAndNeverPassesTheReferrer) {
    const std::string page = hostile_page();
    EXPECT_EQ(count(page, "<a "), 2u);  // the service's section, and the one web link
    EXPECT_EQ(count(page, "<a href=\"#s0\">&quot;&gt;&lt;svg onload=alert(1)&gt;</a>"), 1u);
    // The "&" between the parameters is written as "&amp;" inside the attribute; the browser turns
    // it back, so the link still leads to the address that was broadcast.
    EXPECT_NE(page.find("<a href=\"https://example.org/ok?a=1&amp;b=2\" rel=\"noopener noreferrer\""),
              std::string::npos);
    EXPECT_EQ(count(page, "href=\"javascript"), 0u);
    EXPECT_EQ(count(page, "href=\"data"), 0u);
    // A refused address is not hidden: it stays on the page as plain text with the reason beside
    // it.
    EXPECT_NE(page.find("javascript:alert(1) (not a web link: not linked)"), std::string::npos);
    EXPECT_NE(page.find("<meta name=\"referrer\" content=\"no-referrer\">"), std::string::npos);
}

TEST(HtmlReport, HasOneRowPerLabelAndOneThumbnailPerSlide) {
    const std::string page = hostile_page();
    EXPECT_EQ(count(page, "<tr class=\"label\">"), kHostileLabels.size());
    EXPECT_EQ(count(page, "<img class=\"thumb\""), 4u);
    EXPECT_EQ(count(page, "<template id=\"full-"), 1u);  // one distinct body
    EXPECT_EQ(count(page, "class=\"minute "), 1u);
    EXPECT_EQ(count(page, "class=\"tick label-tick\""), kHostileLabels.size());
    EXPECT_EQ(count(page, "class=\"tick slide-tick\""), 4u);
    // No network: every source is inline.
    EXPECT_EQ(count(page, "src=\"http"), 0u);
    // Four thumbnails and one full image make five. If the full image were embedded for each
    // slide, there would be eight.
    EXPECT_EQ(count(page, "src=\"data:image/jpeg;base64,"), 5u);
    // The policy names both scripts by digest and allows no other.
    EXPECT_EQ(count(page, "'sha256-"), 2u);
    // The needle spans two directives, so it also fixes their order: the one allowing inline
    // styles has to come directly before script-src. Reordering the policy breaks this check even
    // if its meaning stays the same.
    EXPECT_EQ(count(page, "unsafe-inline'; script-src"), 1u);  // styles only
}

TEST(HtmlReport, PutsEachSlideWithTheLabelOnAir) {
    const std::string page = hostile_page();
    // Labels at 1 s, 2 s, ...; slides at 1.5 s to 4.5 s: one in each of the
    // rows of the first four labels.
    size_t row = page.find("<tr class=\"label\">");
    // Six rows cover the four with a slide and two without. Slide i comes at 1.5 + i seconds,
    // between label i at 1 + i and the next one, so row 0 gets the slide at 1.5 s and row 4, at 5
    // s, gets none. kHostileLabels must hold at least six labels, or the assertion stops the test.
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(row, std::string::npos);
        const size_t next = page.find("<tr class=\"label\">", row + 1);
        // Cuts the page from one label row to the start of the next, so a figure is counted for
        // the row it stands in. For the last row the cut runs to the end of the page.
        const std::string cells = page.substr(row, next == std::string::npos ? std::string::npos : next - row);
        EXPECT_EQ(count(cells, "<figure"), i < 4 ? 1u : 0u) << "row " << i;
        row = next;
    }
}

// DL Plus goes with the label it tags, a clear display gets its row where it
// came (after the label it cleared, before the next even at the same time)
// and takes the slides until that next label, and a DAB+ service's strip
// counts CRC failures and Reed-Solomon corrections.
TEST(HtmlReport, ShowsDlPlusClearDisplayAndDabPlusCounts) {
    tool::ReportCollector collector("s.dabp");
    // Returns the event so that dlplus can later name the exact label its tags belong to.
    const auto label = [&](uint64_t t, const std::string &text) {
        tool::LabelEvent l;
        l.time_ms = t;
        l.bytes.assign(text.begin(), text.end());
        collector.add_label("", l);
        return l;
    };
    const auto dlplus = [&](const tool::LabelEvent &of, const char *artist) {
        tool::DlPlusEvent e;
        e.label = of;
        tool::DlPlusTagEvent tag;
        tag.name = "ITEM.ARTIST";
        tag.text = artist;
        e.tags.push_back(tag);
        collector.add_dlplus("", e);
    };
    const tool::LabelEvent first = label(1000, "Song by <Band>");
    dlplus(first, "<Band>");
    collector.add_clear("", tool::ClearEvent{0, 2000});
    const std::vector<uint8_t> jpeg = example_jpeg();
    tool::SlideEvent slide;
    slide.time_ms = 2500;
    slide.sha256 = "cc";
    // The format shown comes from this field and not from the bytes: the body is a JPEG, yet the
    // page is expected to say PNG.
    slide.format = "png";
    collector.add_slide("", slide, ByteSpan(jpeg));
    // The clear and the next label share the time 3000, so only the order of these two calls tells
    // which came first. Swapping them would change the page and the order checked at the end.
    collector.add_clear("", tool::ClearEvent{0, 3000});
    label(3000, "Next");
    dlplus(first, "stale");  // tags of a label no longer the last: dropped
    // One frame at 0 ms and the faults at 60 ms both fall in minute 1 of the strip: 1 AU, 2 CRC
    // failures and 17 corrected bytes, as the text checked below states.
    collector.add_frame("", 0, 120, false, false);
    collector.add_faults("", 60, 2, 17);
    tool::ServiceReport &s = collector.service("");
    // None of the calls above carries the codec or says which counters apply, so they are set on
    // the service itself, before the page is rendered.
    s.codec = "DAB+";
    s.counts_crc = s.counts_rs = true;

    const tool::Report &r = collector.report();
    ASSERT_EQ(r.services[0].labels.size(), 2u);
    EXPECT_EQ(r.services[0].labels[0].artist, std::optional<std::string>("<Band>"));
    // The stale tags arrived while "Next" was the last label. Attaching them by arrival alone
    // would have given it an artist.
    EXPECT_FALSE(r.services[0].labels[1].artist.has_value());
    std::vector<tool::ImageRef> refs;
    std::string error;
    ASSERT_TRUE(tool::prepare_images(r, "page.html", "", refs, error)) << error;
    const std::string page = tool::render_html_report(r, refs);
    EXPECT_NE(page.find("Artist <b>&lt;Band&gt;</b>"), std::string::npos);
    EXPECT_EQ(count(page, "<tr class=\"label\">"), 2u);
    EXPECT_EQ(count(page, "<tr class=\"clear\">"), 2u);
    // These are the first hits in the whole page, so the order check also relies on the page's own
    // text not using "Next" before the table.
    const size_t song = page.find("Song by"), clear = page.find("<tr class=\"clear\">"), figure = page.find("<figure"),
                 second_clear = page.find("<tr class=\"clear\">", clear + 1), next = page.find("Next");
    // The figure must stand between the two clear rows: the slide at 2500 ms came after the
    // display was cleared at 2000 ms, so it belongs to the clear row and not to the song's label.
    EXPECT_TRUE(song < clear && clear < figure && figure < second_clear && second_clear < next);
    EXPECT_NE(page.find("<dt>Format</dt><dd>PNG</dd>"), std::string::npos);
    EXPECT_NE(page.find("minute 1: 1 AUs, 0 refused, 2 CRC failures, 17 bytes corrected, 0 bytes skipped"),
              std::string::npos);
    EXPECT_NE(page.find("<p class=\"sub\">DAB+ \u00b7"), std::string::npos);
}

}  // namespace
}  // namespace korvane::test::report
