// The records of `korvane decode` for DL Plus, clear display and the slide
// parameters: JSON keys and values, the text lines, the library's records
// turned into them, DL Plus content type names and PNG file names.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tools/decode/event_records.h"
#include "tools/decode/events.h"
#include "tools/text/dlplus_names.h"

namespace korvane::test {
using namespace korvane::tool;
namespace {

using Json = nlohmann::json;

const std::string kNowPlaying = "Now playing: Feeling Good by Nina Simone";

// The record points into text and copies nothing, so the string must outlive every use of the
// label. That is why the tests keep their label in a named variable.
korvane_label label_of(const std::string &text, uint32_t charset = 15) {
    korvane_label l{};
    l.size = sizeof l;
    l.charset = charset;
    l.bytes = reinterpret_cast<const uint8_t *>(text.data());
    l.length = text.size();
    return l;
}

TEST(DecodeExtFormat, DlPlusRecordAndLine) {
    korvane_dlplus t{};
    t.size = sizeof t;
    t.item_toggle = 1;
    t.item_running = 1;
    t.count = 3;
    // In the now-playing text, "Now playing: " takes 13 characters, so the title spans 13 to 24. "
    // by " takes four more, and the artist starts at 29 with a length of 11.
    t.tags[0] = {1, 13, 12, 13, 12, {}};
    t.tags[1] = {4, 29, 11, 29, 11, {}};
    t.tags[2] = {100, 0, 3, 0, 3, {}};  // a reserved content type
    const std::string label = kNowPlaying;
    // The time is handed in beside the frame number: 832 frames of 24 ms make 19968 ms.
    const DlPlusEvent e = dlplus_event(label_of(label), t, 832, 19968);
    const Json j = Json::parse(dlplus_json(e));
    EXPECT_EQ(j["event"], "dlplus");
    EXPECT_EQ(j["frame"], 832);
    EXPECT_EQ(j["time"], "00:00:19.968");
    EXPECT_EQ(j["item_toggle"], 1);
    EXPECT_EQ(j["item_running"], 1);
    EXPECT_EQ(j["label"], kNowPlaying);
    ASSERT_EQ(j["tags"].size(), 3u);
    EXPECT_EQ(j["tags"][0], Json::parse(R"({"content_type":1,"name":"ITEM.TITLE","start":13,"length":12,)"
                                        R"("text":"Feeling Good"})"));
    EXPECT_EQ(j["tags"][1]["name"], "ITEM.ARTIST");
    EXPECT_EQ(j["tags"][1]["text"], "Nina Simone");
    // A reserved type keeps its tag in the record with a null name. The text line below falls back
    // to the number, "type 100".
    EXPECT_TRUE(j["tags"][2]["name"].is_null());
    EXPECT_EQ(dlplus_line(e),
              "00:00:19.968  " + kNowPlaying + "  [title: Feeling Good, artist: Nina Simone, type 100: Now]");
}

TEST(DecodeExtFormat, DlPlusTextFollowsTheLabelsCharacterSet) {
    // EBU Latin: 0x82 is é.
    const std::string label = "Caf\x82 Bleu";
    korvane_dlplus t{};
    t.size = sizeof t;
    t.count = 1;
    t.tags[0] = {1, 0, 4, 0, 4, {}};
    // The span counts positions in the label as sent, where é is one byte. Cutting four bytes
    // after the conversion to UTF-8 would split é, which takes two bytes there.
    EXPECT_EQ(dlplus_event(label_of(label, 0), t, 0, 0).tags[0].text, "Caf\xC3\xA9");
    // A span the record claims past the label is cut to it.
    t.tags[0] = {1, 5, 9, 5, 200, {}};
    // The label holds nine bytes, so from position 5 just four remain, whatever the 200 claims.
    EXPECT_EQ(dlplus_event(label_of(label, 0), t, 0, 0).tags[0].text, "Bleu");
}

TEST(DecodeExtFormat, ClearRecordAndLine) {
    // 495 frames of 24 ms are 11880 ms. The record is compared as a whole string, so the order of
    // its keys counts too.
    EXPECT_EQ(clear_json(ClearEvent{495, 11880}), R"({"event":"label_clear","frame":495,"time":"00:00:11.880"})");
    EXPECT_EQ(clear_line(ClearEvent{495, 11880}), "00:00:11.880  (display cleared)");
}

TEST(DecodeExtFormat, SlideParametersFromTheLibrarysRecord) {
    const std::string name = "0001.png", title = "M\xC3\xA9t\xC3\xA9o", url = "https://example.com/x";
    korvane_slide s{};
    s.size = sizeof s;
    s.transport_id = 1;
    // Differs on purpose from the format field below: the expected "png" and "image/png" show that
    // format decides, not the announced subtype.
    s.content_subtype = 1;  // announced as JPEG
    s.content_name = reinterpret_cast<const uint8_t *>(name.data());
    s.content_name_length = name.size();
    s.content_name_charset = 15;
    s.format = KORVANE_FORMAT_PNG;
    s.trigger = KORVANE_TIME_AT;
    s.trigger_time_ms = 1893492000000;
    s.expire = KORVANE_TIME_INVALID;
    s.has_category = 1;
    s.category_id = 9;
    // Zero is a real slide number and must come out as 0, not null; has_category tells whether the
    // two numbers count.
    s.slide_id = 0;
    s.category_title = reinterpret_cast<const uint8_t *>(title.data());
    s.category_title_length = title.size();
    s.click_through_url = reinterpret_cast<const uint8_t *>(url.data());
    s.click_through_url_length = url.size();
    SlideEvent e = slide_event(s, 10, 240);
    // slide_event gets just the library's record, the frame and the time, so the digest is filled
    // in afterwards.
    e.sha256 = std::string(64, 'b');
    const Json j = Json::parse(slide_json(e));
    EXPECT_EQ(j["transport_id"], 1);
    EXPECT_EQ(j["content_name"], name);
    EXPECT_EQ(j["format"], "png");
    EXPECT_EQ(j["mime"], "image/png");
    // The trigger time has three forms in JSON: milliseconds as a number for a fixed time, the
    // word "now", or null when there is none.
    EXPECT_EQ(j["trigger_time"], 1893492000000);
    EXPECT_EQ(j["expire_time"], "invalid");
    EXPECT_EQ(j["category"], 9);
    EXPECT_EQ(j["slide_id"], 0);
    EXPECT_EQ(j["category_title"], title);
    EXPECT_EQ(j["click_through_url"], url);

    s.format = KORVANE_FORMAT_JPEG;
    s.trigger = KORVANE_TIME_NOW;
    s.expire = KORVANE_TIME_NONE;
    // category_id still holds 9 here, so the nulls below prove that the flag decides and not the
    // number.
    s.has_category = 0;
    // The length stays at 7, so the null pointer alone must make the title null.
    s.category_title = nullptr;
    const Json k = Json::parse(slide_json(slide_event(s, 10, 240)));
    EXPECT_EQ(k["format"], "jpeg");
    EXPECT_EQ(k["mime"], "image/jpeg");
    EXPECT_EQ(k["trigger_time"], "now");
    EXPECT_TRUE(k["expire_time"].is_null());
    EXPECT_TRUE(k["category"].is_null());
    EXPECT_TRUE(k["slide_id"].is_null());
    EXPECT_TRUE(k["category_title"].is_null());
}

TEST(DecodeExtFormat, PngFilesAreWrittenAsPng) {
    struct Row {
        const char *name;
        uint32_t format;
        const char *file;
    };
    // The whole old extension is replaced, be it three or four letters long. A name that already
    // ends in .png in any case stays as it is, and so does a name whose format is JPEG or unknown.
    const Row rows[] = {{"0001-tid7.jpg", KORVANE_FORMAT_PNG, "0001-tid7.png"},
                        {"cover.jpeg", KORVANE_FORMAT_PNG, "cover.png"},
                        {"cover.PNG", KORVANE_FORMAT_PNG, "cover.PNG"},
                        {"cover.jpg", KORVANE_FORMAT_JPEG, "cover.jpg"},
                        {"cover.jpg", KORVANE_FORMAT_UNKNOWN, "cover.jpg"}};
    for (const Row &r : rows) EXPECT_EQ(with_format_extension(r.name, r.format), r.file) << r.name;
}

TEST(DecodeExtFormat, DlPlusNamesOfTheTable) {
    // Every named code maps back to itself; the reserved codes have no name.
    for (int code = 0; code < 128; ++code) {
        const auto name = dlplus_type_name(code);
        if (code == 54 || code == 55 || code >= 64) {
            EXPECT_FALSE(name) << code;
            continue;
        }
        // The test must stop here when a name is missing, because the next lines dereference it.
        ASSERT_TRUE(name) << code;
        if (code < 57 || code > 58) {
            EXPECT_EQ(dlplus_type_code(*name), code) << *name;  // 57, 58 share "PRIVATE" with 56
        }
    }
    EXPECT_EQ(dlplus_type_name(23), "INFO.TV");
    EXPECT_EQ(dlplus_type_name(51), "CHAT.CENTER");
    EXPECT_EQ(dlplus_type_name(63), "DESCRIPTOR.GET_DATA");
    // A decimal number is accepted in place of a name, up to 127, the highest of the codes walked
    // above. Names must match in upper case, and empty text is no code.
    EXPECT_EQ(dlplus_type_code("42"), 42);
    EXPECT_FALSE(dlplus_type_code("128"));
    EXPECT_FALSE(dlplus_type_code("item.title"));
    EXPECT_FALSE(dlplus_type_code(""));
}

}  // namespace
}  // namespace korvane::test
