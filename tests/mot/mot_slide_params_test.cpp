// Slideshow parameters of MOT headers: MOT time in both forms and its
// impossible values, the bounded UTF-8 texts, ContentName with and without
// its character set byte, header updates, headers of the public PAD
// encoder's categorised slides, and the image format by signature.
#include "mot/mot_slide_params.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using korvane::ByteView;
using korvane::MotSlideParams;
using korvane::MotTimeKind;
using Bytes = std::vector<uint8_t>;

// The view does not own its bytes. Many tests pass a temporary that is gone after the statement
// and read the texts later, which works because MotSlideParams keeps its own copies.
ByteView view(const Bytes &b) { return ByteView(b.data(), b.size()); }
Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }
// Built from a pointer range, so zero bytes inside the text are kept and an empty view gives an
// empty string.
std::string str(ByteView v) { return std::string(v.data(), v.data() + v.size()); }

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A parameter with PLI 3 and the 7-bit or (over 127 bytes) 15-bit length.
Bytes param(uint8_t id, const Bytes &data) {
    // The top two bits are the PLI and the low six the parameter id, so an id must be below 0x40.
    // For example 0x25 becomes 0xE5.
    Bytes b{static_cast<uint8_t>(0xC0 | id)};
    // The top bit of the first length byte marks the 15-bit form; the other seven bits hold the
    // high part. 600 bytes is 0x258 and gives 0x82, 0x58, while 200 bytes gives 0x80, 0xC8. Data
    // above 32767 bytes would not fit.
    if (data.size() > 127) {
        b.push_back(static_cast<uint8_t>(0x80 | data.size() >> 8));
        b.push_back(static_cast<uint8_t>(data.size() & 0xFF));
    } else {
        b.push_back(static_cast<uint8_t>(data.size()));
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

constexpr int64_t k20250601_1234 = 1748781240000;  // 2025-06-01 12:34:00 UTC, MJD 60827

// In the data, the top bit says whether a time is given; when it is 0 the meaning is now. Then
// come 17 bits of MJD, two spare bits, a flag for the long form, five bits of hour and six of
// minute. BB 66 C3 22 reads as MJD 60827, hour 12, minute 34. The long form adds six bits of
// seconds and ten of milliseconds.
struct TimeCase {
    const char *note;
    Bytes data;
    MotTimeKind kind;
    int64_t unix_ms;
};

class MotTimeRead : public ::testing::TestWithParam<TimeCase> {};

TEST_P(MotTimeRead, ReadsBothFormsAndRefusesImpossibleTimes) {
    const korvane::MotTime t = korvane::mot_read_time(view(GetParam().data));
    EXPECT_EQ(t.kind, GetParam().kind) << GetParam().note;
    // The value has a meaning for a given time only, so the rows of the other kinds carry 0 in
    // unix_ms and it is not compared.
    if (t.kind == MotTimeKind::At) {
        EXPECT_EQ(t.unix_ms, GetParam().unix_ms) << GetParam().note;
    }
}

// CB instead of C3 sets the long-form flag, and E3 15 adds 56 seconds and 789 milliseconds. The
// invalid rows each put one field just past its limit with the others in range: C6 00 is hour 24,
// C5 FC is 23:60, and EF E8 is second 59 with millisecond 1000. A set long-form flag needs six
// bytes, so four of them are refused rather than read as the short form.
INSTANTIATE_TEST_SUITE_P(
    Cases, MotTimeRead,
    ::testing::Values(
        TimeCase{"now", {0, 0, 0, 0}, MotTimeKind::Now, 0}, TimeCase{"now, one byte", {0x00}, MotTimeKind::Now, 0},
        TimeCase{"short form", {0xBB, 0x66, 0xC3, 0x22}, MotTimeKind::At, k20250601_1234},
        TimeCase{"long form", {0xBB, 0x66, 0xCB, 0x22, 0xE3, 0x15}, MotTimeKind::At, k20250601_1234 + 56789},
        TimeCase{"a longer field is accepted", {0xBB, 0x66, 0xC3, 0x22, 0xAA}, MotTimeKind::At, k20250601_1234},
        TimeCase{"MJD 40587 is the Unix epoch",
                 {0x80 | 40587 >> 10, (40587 >> 2) & 0xFF, (40587 & 3) << 6, 0x00},
                 MotTimeKind::At,
                 0},
        TimeCase{"hour 24", {0xBB, 0x66, 0xC6, 0x00}, MotTimeKind::Invalid, 0},
        TimeCase{"minute 60", {0xBB, 0x66, 0xC5, 0xFC}, MotTimeKind::Invalid, 0},
        TimeCase{"second 60", {0xBB, 0x66, 0xCD, 0xFB, 0xF0, 0x00}, MotTimeKind::Invalid, 0},
        TimeCase{"millisecond 1000", {0xBB, 0x66, 0xCD, 0xFB, 0xEF, 0xE8}, MotTimeKind::Invalid, 0},
        TimeCase{"short form cut", {0xBB, 0x66, 0xC3}, MotTimeKind::Invalid, 0},
        TimeCase{"long form in four bytes (PLI 2)", {0xBB, 0x66, 0xCB, 0x22}, MotTimeKind::Invalid, 0},
        TimeCase{"empty", {}, MotTimeKind::Invalid, 0}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

// Repeated parameters follow opposite rules: the first ExpireTime stands, while the last
// TriggerTime does. The second ExpireTime has hour 24, so it would turn the kind to Invalid if it
// were taken. The first TriggerTime says now, so an At result can only come from the second.
TEST(MotSlideParams, TimesCategoryAndTheRuleOfFirstAndLast) {
    // 0x85 and 0x84 are PLI 2 with ids 5 and 4. PLI 2 means exactly four data bytes and no length
    // byte, so the next parameter starts five bytes further on.
    const Bytes ext = cat({{0x85, 0, 0, 0, 0},                 // TriggerTime now, PLI 2
                           {0x84, 0xBB, 0x66, 0xC3, 0x22},     // ExpireTime
                           {0x84, 0xBB, 0x66, 0xC6, 0x00},     // a second ExpireTime: ignored
                           {0x85, 0xBB, 0x66, 0xC3, 0x22},     // a second TriggerTime: counts
                           param(0x25, {0x07, 0x02, 0x99})});  // CategoryID/SlideID, one byte more
    const MotSlideParams p = korvane::mot_read_slide_params(view(ext), false);
    EXPECT_EQ(p.trigger.kind, MotTimeKind::At);
    EXPECT_EQ(p.trigger.unix_ms, k20250601_1234);
    EXPECT_EQ(p.expire.kind, MotTimeKind::At);
    EXPECT_TRUE(p.has_category);
    // The first byte is the category, the second the slide; the surplus 0x99 is ignored and does
    // not spoil the pair.
    EXPECT_EQ(p.category_id, 7);
    EXPECT_EQ(p.slide_id, 2);
    EXPECT_FALSE(p.category_title.present);
    EXPECT_FALSE(p.content_name.present);
}

TEST(MotSlideParams, NothingPresentIsAbsent) {
    const MotSlideParams p = korvane::mot_read_slide_params(view(param(0x25, {0x07})), false);
    EXPECT_FALSE(p.has_category);  // one byte carries no CategoryID/SlideID
    // Absent is a kind of its own: Invalid stands for a time that was sent but cannot be read,
    // Absent for one that was not sent.
    EXPECT_EQ(p.trigger.kind, MotTimeKind::Absent);
    EXPECT_EQ(p.expire.kind, MotTimeKind::Absent);
}

TEST(MotSlideParams, AParameterPastTheExtensionEndsTheReadingAndKeepsWhatCameBefore) {
    // 0xE7 is PLI 3 with id 0x27 and 0x20 promises 32 bytes. The length has to be checked against
    // what remains before any data is taken, and the two bytes that are there must not pass as a
    // shortened URL.
    Bytes ext = cat({param(0x26, text("Jazz")), {0xE7, 0x20, 'h', 't'}});  // URL says 32 bytes, 2 there
    const MotSlideParams p = korvane::mot_read_slide_params(view(ext), false);
    EXPECT_EQ(str(p.category_title.view()), "Jazz");
    EXPECT_FALSE(p.click_through_url.present);
    // A 15-bit length whose second byte is missing.
    const MotSlideParams q = korvane::mot_read_slide_params(view({0xE7, 0x81}), false);
    // 0x81 has the top bit set and so calls for a second length byte, which would lie past the end
    // of the view.
    EXPECT_FALSE(q.click_through_url.present);
}

// The two flags are independent: cut reports text dropped at the size limit, replaced reports
// bytes that were not valid UTF-8.
struct TextCase {
    const char *note;
    uint8_t id;
    Bytes data;
    std::string kept;
    bool cut, replaced;
};

class MotTextRead : public ::testing::TestWithParam<TextCase> {};

// MotText is a different type for each capacity, so titles and URLs cannot share one variable.
// This plain copy gives the test one type to compare.
struct Seen {
    std::string kept;
    bool cut, replaced;
};

template <size_t N>
Seen seen(const korvane::MotText<N> &t) {
    return {str(t.view()), t.cut, t.replaced};
}

// Any id other than 0x26 and 0x27 is taken as the alternative location URL, so a new row with a
// further text parameter needs its own branch here.
Seen seen_text(const MotSlideParams &p, uint8_t id) {
    if (id == 0x26) return seen(p.category_title);
    if (id == 0x27) return seen(p.click_through_url);
    return seen(p.alternative_location_url);
}

TEST_P(MotTextRead, IsBoundedAndValidUtf8) {
    const TextCase &c = GetParam();
    // The parameter is built with the charset of ContentName left out of play; the false affects
    // only how a ContentName is read.
    const Seen t = seen_text(korvane::mot_read_slide_params(view(param(c.id, c.data)), false), c.id);
    EXPECT_EQ(t.kept, c.kept) << c.note;
    EXPECT_EQ(t.cut, c.cut) << c.note;
    EXPECT_EQ(t.replaced, c.replaced) << c.note;
}

const std::string kE = "\xC3\xA9";  // é

// Limits count bytes, not characters: 128 for a title, 512 for a URL. After 127 letters a two-byte
// character would end at 129, so it is dropped whole and 127 bytes remain; placed first, it leaves
// room for 126 letters. A stray 0xFF and an unfinished 0xC3 at the end each become the three bytes
// of U+FFFD. That expected string is written in two pieces because the letter b would otherwise be
// read as part of the hex escape before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, MotTextRead,
    ::testing::Values(
        TextCase{"title as sent", 0x26, text("M" + kE + "t" + kE + "o"), "M" + kE + "t" + kE + "o", false, false},
        TextCase{"title of 128 bytes", 0x26, text(std::string(128, 'a')), std::string(128, 'a'), false, false},
        TextCase{"title over 128 bytes is cut", 0x26, text(std::string(200, 'a')), std::string(128, 'a'), true, false},
        TextCase{"a cut never splits a character", 0x26, text(std::string(127, 'a') + kE), std::string(127, 'a'), true,
                 false},
        TextCase{"text after a character is cut at the limit", 0x26, text(kE + std::string(200, 'a')),
                 kE + std::string(126, 'a'), true, false},
        TextCase{"a character after a title's worth of text is cut", 0x26, text(std::string(128, 'a') + kE),
                 std::string(128, 'a'), true, false},
        TextCase{"invalid UTF-8 is replaced", 0x26, Bytes{'a', 0xFF, 'b', 0xC3},
                 "a\xEF\xBF\xBD"
                 "b\xEF\xBF\xBD",
                 false, true},
        TextCase{"URL of 512 bytes", 0x27, text(std::string(512, 'u')), std::string(512, 'u'), false, false},
        TextCase{"URL over 512 bytes is cut", 0x27, text(std::string(600, 'u')), std::string(512, 'u'), true, false},
        TextCase{"alternative location URL", 0x28, text("https://a.example/x.png"), "https://a.example/x.png", false,
                 false},
        TextCase{"empty URL", 0x27, Bytes{}, "", false, false}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

// charset_byte tells whether the first byte was consumed as a character set. When it is false the
// whole data is the name and the charset is reported as 0.
struct NameCase {
    const char *note;
    Bytes data;
    bool loose;
    int charset;
    bool charset_byte;
    std::string name;
};

class MotContentName : public ::testing::TestWithParam<NameCase> {};

TEST_P(MotContentName, TakesTheCharsetByteOrLooselyNone) {
    const NameCase &c = GetParam();
    const MotSlideParams p = korvane::mot_read_slide_params(view(param(0x0C, c.data)), c.loose);
    // Even a field with nothing but the charset byte counts as present, with an empty name, so
    // presence cannot be judged by the name's length.
    ASSERT_TRUE(p.content_name.present) << c.note;
    EXPECT_EQ(p.content_name_charset, c.charset) << c.note;
    EXPECT_EQ(p.content_name_charset_byte, c.charset_byte) << c.note;
    EXPECT_EQ(str(p.content_name.view()), c.name) << c.note;
}

// The character set is the upper half of the first byte: 0x40 gives 4 and 0xF0 gives 15. The
// character 0 is 0x30, which strict reading takes as set 3 and so loses from the name; loose
// reading refuses that set and keeps it. The letter a is 0x61, whose low half is not zero, so
// loose reading takes it as text too. The 128-byte limit applies to the name after the charset
// byte.
INSTANTIATE_TEST_SUITE_P(Cases, MotContentName,
                         ::testing::Values(NameCase{"EBU Latin", cat({{0x00}, text("0000.png")}), false, 0, true,
                                                    "0000.png"},
                                           NameCase{"ISO 8859-1", cat({{0x40}, text("a.jpg")}), true, 4, true, "a.jpg"},
                                           NameCase{"UTF-8", cat({{0xF0}, text("b.jpg")}), true, 15, true, "b.jpg"},
                                           NameCase{"strict: no charset byte loses the first character",
                                                    text("0000.jpg"), false, 3, true, "000.jpg"},
                                           NameCase{"loose: reserved set 3 is taken as a name", text("0000.jpg"), true,
                                                    0, false, "0000.jpg"},
                                           NameCase{"loose: Rfa bits set", text("a.jpg"), true, 0, false, "a.jpg"},
                                           NameCase{"over 128 bytes is cut", cat({{0x00}, text(std::string(300, 'n'))}),
                                                    false, 0, true, std::string(128, 'n')},
                                           NameCase{"only the charset byte", Bytes{0xF0}, false, 15, true, ""}),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(MotSlideParams, HeaderUpdateChangesTriggerAndCategoryOnly) {
    // The object starts with trigger now, category 1, slide 1 and the title Old. The update
    // differs in all of these but has the same name, so each field shows whether it was taken
    // over.
    MotSlideParams object = korvane::mot_read_slide_params(view(cat({{0x85, 0, 0, 0, 0},
                                                                     param(0x0C, cat({{0x00}, text("a.jpg")})),
                                                                     param(0x25, {1, 1}),
                                                                     param(0x26, text("Old"))})),
                                                           false);
    const MotSlideParams update = korvane::mot_read_slide_params(view(cat({{0x85, 0xBB, 0x66, 0xC3, 0x22},
                                                                           param(0x0C, cat({{0x00}, text("a.jpg")})),
                                                                           param(0x25, {4, 2}),
                                                                           param(0x26, text("New"))})),
                                                                 false);
    // The name ties an update to its object, so it is compared before the update is applied.
    EXPECT_TRUE(korvane::mot_same_content_name(object, update));
    korvane::mot_apply_header_update(object, update);
    EXPECT_EQ(object.trigger.kind, MotTimeKind::At);
    EXPECT_EQ(object.category_id, 4);
    EXPECT_EQ(object.slide_id, 2);
    // The update did carry a new title, so the old one still being here shows that it was passed
    // over, not merely missing.
    EXPECT_EQ(str(object.category_title.view()), "Old");

    // An update without either leaves them.
    korvane::mot_apply_header_update(object, korvane::mot_read_slide_params(view(param(0x26, text("X"))), false));
    // A parameter missing from the update means no change. Copying its Absent state or zero ids
    // would wipe the time and category set just before.
    EXPECT_EQ(object.trigger.unix_ms, k20250601_1234);
    EXPECT_EQ(object.category_id, 4);

    const MotSlideParams other = korvane::mot_read_slide_params(view(param(0x0C, cat({{0x00}, text("b.jpg")}))), false);
    EXPECT_FALSE(korvane::mot_same_content_name(object, other));
    // Two objects without a name do not count as the same, so an update that has no name cannot be
    // matched to a nameless object.
    EXPECT_FALSE(korvane::mot_same_content_name(MotSlideParams{}, MotSlideParams{}));
}

// The three headers of the categorised stream, parameter by parameter as its
// manifest lists them: CategoryTitle "Jazz" sent with PLI 2 (four bytes, no
// length), a 160-byte URL with the 15-bit length.
TEST(MotSlideParams, HeadersOfThePublicEncoderCategorisedSlides) {
    const std::string weather_url =
        "https://public.example.com/weather/forecast?region=alps&days=3/seg000/seg001/seg002/seg003/seg004/"
        "seg005/"
        "seg006/seg007/seg008/seg009/seg010/seg011/seg012/seg013";
    // The size matters because 160 is over 127 and forces the two-byte length, here 0x80, 0xA0. A
    // changed URL would quietly lose that case or upset the header size checked below.
    ASSERT_EQ(weather_url.size(), 160u);
    // The parts take 5, 11, 4, 5 and 33 bytes, 58 together. The title is sent as 0xA6, PLI 2 with
    // id 0x26, which fits because it has exactly four letters; param() would spend one more byte
    // on the length.
    const Bytes jazz = cat({{0x85, 0, 0, 0, 0},
                            param(0x0C, cat({{0x00}, text("0000.jpg")})),
                            param(0x25, {3, 1}),
                            {0xA6, 'J', 'a', 'z', 'z'},
                            param(0x27, text("https://public.example.com/jazz"))});
    const Bytes sport = cat({{0x85, 0, 0, 0, 0},
                             param(0x0C, cat({{0x00}, text("0001.png")})),
                             param(0x25, {9, 1}),
                             param(0x26, text("Sport results")),
                             param(0x27, text("https://public.example.com/sport/results?season=2025&league=1")),
                             param(0x28, text("https://public.example.com/img/sport.png"))});
    const Bytes weather = cat({{0x85, 0, 0, 0, 0},
                               param(0x0C, cat({{0x00}, text("0002.jpg")})),
                               param(0x25, {4, 1}),
                               param(0x26, text("M" + kE + "t" + kE + "o / Weather")),
                               param(0x27, text(weather_url))});
    // Header sizes of the manifest: 65, 147 and 209 bytes with the 7-byte core.
    EXPECT_EQ(jazz.size() + 7, 65u);
    EXPECT_EQ(sport.size() + 7, 147u);
    // 5 + 11 + 4 + 19 + 163 = 202 before the core. The title takes 17 bytes for 15 characters, as
    // each accented letter has two, and the URL has three bytes in front of it.
    EXPECT_EQ(weather.size() + 7, 209u);

    const MotSlideParams a = korvane::mot_read_slide_params(view(jazz), false);
    EXPECT_EQ(a.trigger.kind, MotTimeKind::Now);
    EXPECT_EQ(str(a.content_name.view()), "0000.jpg");
    EXPECT_EQ(a.category_id, 3);
    EXPECT_EQ(a.slide_id, 1);
    // The title must read the same whether it came with PLI 2 or with a length byte, as in the
    // other two headers.
    EXPECT_EQ(str(a.category_title.view()), "Jazz");
    EXPECT_EQ(str(a.click_through_url.view()), "https://public.example.com/jazz");
    EXPECT_FALSE(a.alternative_location_url.present);

    const MotSlideParams b = korvane::mot_read_slide_params(view(sport), false);
    EXPECT_EQ(b.category_id, 9);
    EXPECT_EQ(str(b.category_title.view()), "Sport results");
    EXPECT_EQ(str(b.alternative_location_url.view()), "https://public.example.com/img/sport.png");

    const MotSlideParams c = korvane::mot_read_slide_params(view(weather), false);
    EXPECT_EQ(str(c.category_title.view()), "M" + kE + "t" + kE + "o / Weather");
    EXPECT_EQ(str(c.click_through_url.view()), weather_url);
    // 160 bytes are more than a title may hold but well within a URL's 512, so the text must come
    // through whole.
    EXPECT_FALSE(c.click_through_url.cut);
}

// JPEG needs its first three bytes and PNG all eight of its signature. The inputs one byte short
// must give Unknown, which also means the size is checked before the bytes are compared. Bytes
// after the signature do not matter.
TEST(MotImageFormat, BySignatureOnly) {
    const Bytes png{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00};
    EXPECT_EQ(korvane::mot_image_format(view({0xFF, 0xD8, 0xFF, 0xE0})), korvane::ImageFormat::Jpeg);
    EXPECT_EQ(korvane::mot_image_format(view({0xFF, 0xD8, 0xFF})), korvane::ImageFormat::Jpeg);
    EXPECT_EQ(korvane::mot_image_format(view(png)), korvane::ImageFormat::Png);
    EXPECT_EQ(korvane::mot_image_format(view(Bytes(png.begin(), png.begin() + 7))), korvane::ImageFormat::Unknown);
    EXPECT_EQ(korvane::mot_image_format(view({0xFF, 0xD8})), korvane::ImageFormat::Unknown);
    // A real image signature of another kind is still Unknown, since the result distinguishes just
    // the two slide formats tested here.
    EXPECT_EQ(korvane::mot_image_format(view(text("GIF89a"))), korvane::ImageFormat::Unknown);
    EXPECT_EQ(korvane::mot_image_format(ByteView()), korvane::ImageFormat::Unknown);
}

}  // namespace
