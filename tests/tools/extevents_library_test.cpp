// Streams made by build-stream's builder, decoded by a korvane_decoder: each
// case of the events beyond labels and JPEG slides that the reference streams
// do not carry (trigger and expire times, categories, header updates, a PNG
// announced as JPEG, a ContentName without its character set byte, clear
// display before an equal label), strict and loose.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "korvane.h"
#include "support/streams.h"
#include "tools/encode/label_segments.h"
#include "tools/encode/stream_builder.h"

namespace korvane::test {

using namespace korvane::encode;
namespace {

using Bytes = std::vector<uint8_t>;

// The record is a plain copy of what the callback was given, so its pointers are only compared
// with null afterwards. Any text a test wants to read is copied into the strings while the
// callback runs.
struct SlideSeen {
    korvane_slide record{};
    std::string name, title, url, alternative;
};

struct Seen {
    std::vector<std::string> labels;  // label events
    std::vector<std::string> dlplus;  // "type:text" of every tag, per event joined by ','
    size_t clears = 0;
    std::vector<SlideSeen> slides;
    std::vector<std::string> labels_400;
    size_t objects_402 = 0;
};

// A null pointer gives an empty string, so an absent text and an empty one look alike here. A test
// that must tell them apart looks at the pointer in the record.
std::string str(const uint8_t *p, size_t n) { return p == nullptr ? std::string() : std::string(p, p + n); }

// The lambdas capture nothing, so they convert to the plain function pointers of the C interface,
// and the Seen to fill comes back through the user pointer. Callbacks not set here stay null from
// the value initialisation.
korvane_events events() {
    korvane_events e{};
    e.size = sizeof e;
    e.label = [](void *u, const korvane_label *l) {
        static_cast<Seen *>(u)->labels.push_back(str(l->bytes, l->length));
    };
    e.dlplus = [](void *u, const korvane_label *l, const korvane_dlplus *t) {
        std::string all;
        // A tag holds no text of its own, only a byte range within the label that arrives with it.
        // A tag of type 1 starting at byte 5 with length 5 in "Now: Title by Artist" is recorded
        // as "1:Title".
        for (uint32_t k = 0; k < t->count; ++k)
            all += (k ? "," : "") + std::to_string(t->tags[k].content_type) + ":" +
                   str(l->bytes + t->tags[k].byte_start, t->tags[k].byte_length);
        static_cast<Seen *>(u)->dlplus.push_back(all);
    };
    e.label_clear = [](void *u) { ++static_cast<Seen *>(u)->clears; };
    e.slide = [](void *u, const korvane_slide *s) {
        SlideSeen seen;
        seen.record = *s;
        seen.name = str(s->content_name, s->content_name_length);
        seen.title = str(s->category_title, s->category_title_length);
        seen.url = str(s->click_through_url, s->click_through_url_length);
        seen.alternative = str(s->alternative_location_url, s->alternative_location_url_length);
        static_cast<Seen *>(u)->slides.push_back(seen);
    };
    return e;
}

// The checks in here do not stop the caller: after a failed build the test goes on with whatever
// bytes were collected, and its own checks will probably fail as well.
Bytes build(const BuildStreamPlan &plan) {
    Bytes out;
    BuildStreamStats stats;
    EXPECT_TRUE(build_stream(
        plan,
        [&out](const Bytes &b) {
            out.insert(out.end(), b.begin(), b.end());
            return true;
        },
        stats));
    EXPECT_TRUE(stats.finished);
    return out;
}

// The decoder keeps the address of seen as its user pointer, so seen is declared first and
// outlives it. Each call makes a new decoder, so one stream can be decoded strictly and loosely
// without state carried over.
Seen decode(const Bytes &stream, uint32_t options = 0) {
    Seen seen;
    const korvane_events e = events();
    std::unique_ptr<korvane_decoder, decltype(&korvane_decoder_free)> d(korvane_decoder_new(&e, &seen),
                                                                        korvane_decoder_free);
    korvane_decoder_set_options(d.get(), options);
    for (const Bytes &f : korvane::test::split_frames(stream)) korvane_decoder_feed_frame(d.get(), f.data(), f.size());
    return seen;
}

// The same stream through the default decoder's callbacks 400 and 402.
Seen *g_seen = nullptr;
// This callback type has no user pointer, so the results go through g_seen. It must be set before
// anything is decoded, and only one such decode can run at a time.
int on_callback(int event, int, int, int length, uint8_t *data) {
    if (event == RESPONSE_DLS) g_seen->labels_400.push_back(str(data, static_cast<size_t>(length)));
    if (event == RESPONSE_MOT_OBJECT) ++g_seen->objects_402;
    return 0;
}

// g_seen is set before the two decoders start and cleared only after both have ended, so a
// callback made during the exit calls still finds its target.
void decode_default(const Bytes &stream, Seen &seen) {
    g_seen = &seen;
    audio_pad_init(on_callback);
    mot_decoder_init(on_callback);
    for (const Bytes &f : korvane::test::split_frames(stream)) audio_gethering_pad(f.data());
    audio_pad_exit();
    mot_decoder_exit();
    g_seen = nullptr;
}

// Gives exactly n bytes for n of 6 or more: four at the front, filler, and two at the end. Only
// the signature and the length matter to the tests; the filler is no real image.
Bytes jpeg_like(size_t n) {
    Bytes b{0xFF, 0xD8, 0xFF, 0xE0};
    while (b.size() < n - 2) b.push_back(static_cast<uint8_t>(b.size() * 13));
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

// The eight signature bytes come first, and filler follows up to n bytes.
Bytes png_like(size_t n) {
    Bytes b{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    while (b.size() < n) b.push_back(static_cast<uint8_t>(b.size() * 7));
    return b;
}

BuildStreamPlan plan_of(std::vector<BuildStreamSlide> slides) {
    BuildStreamPlan plan;
    plan.slides = std::move(slides);
    plan.slide_interval_s = 2;
    return plan;
}

// The subtype is what the header announces and is not derived from the body, so a test can make
// the two disagree. The default of 1 announces JPEG, 3 announces PNG.
BuildStreamSlide slide(const std::string &name, Bytes body, int subtype = 1) {
    BuildStreamSlide s;
    s.content_name = name;
    s.body = std::move(body);
    s.subtype = subtype;
    return s;
}

constexpr int64_t k2030 = 1893492000000;  // 2030-01-01 10:00 UTC

// One slide with every parameter set, one with hardly any, and one whose announced type
// contradicts its body, all in one stream, so that a value left over from an earlier slide would
// show up in a later one.
TEST(ExtEventsLibrary, SlideParametersReachTheSlideEvent) {
    BuildStreamSlide a = slide("a.png", png_like(1500), 3);
    a.params.trigger = SlideTime{false, k2030};
    // The offset is 1 hour, 30 seconds and 250 ms, so the check below also proves that seconds and
    // milliseconds survive the coding.
    a.params.expire = SlideTime{false, k2030 + 3630250};
    a.params.category_id = 9;
    a.params.slide_id = 2;
    a.params.category_title = "Sport results";
    a.params.click_through_url = "https://example.com/sport";
    a.params.alternative_location_url = "https://example.com/a.png";
    BuildStreamSlide b = slide("b.jpg", jpeg_like(1200));
    b.params.trigger.reset();                            // no TriggerTime
    BuildStreamSlide c = slide("c.png", png_like(900));  // a PNG announced as JPEG
    const Bytes stream = build(plan_of({a, b, c}));
    const Seen seen = decode(stream);
    ASSERT_EQ(seen.slides.size(), 3u);
    const korvane_slide &ra = seen.slides[0].record;
    EXPECT_EQ(ra.format, static_cast<uint32_t>(KORVANE_FORMAT_PNG));
    EXPECT_EQ(ra.content_subtype, 3u);
    EXPECT_EQ(ra.trigger, static_cast<uint32_t>(KORVANE_TIME_AT)) << "a future trigger is delivered on arrival";
    EXPECT_EQ(ra.trigger_time_ms, k2030);
    EXPECT_EQ(ra.expire, static_cast<uint32_t>(KORVANE_TIME_AT));
    EXPECT_EQ(ra.expire_time_ms, k2030 + 3630250);
    EXPECT_EQ(ra.has_category, 1u);
    EXPECT_EQ(ra.category_id, 9u);
    EXPECT_EQ(ra.slide_id, 2u);
    EXPECT_EQ(seen.slides[0].title, "Sport results");
    EXPECT_EQ(seen.slides[0].url, "https://example.com/sport");
    EXPECT_EQ(seen.slides[0].alternative, "https://example.com/a.png");
    EXPECT_EQ(seen.slides[0].name, "a.png");
    EXPECT_EQ(ra.content_name_charset, 4u);
    EXPECT_EQ(ra.content_name_charset_byte, 1u);

    const korvane_slide &rb = seen.slides[1].record;
    EXPECT_EQ(rb.trigger, static_cast<uint32_t>(KORVANE_TIME_NONE));
    EXPECT_EQ(rb.expire, static_cast<uint32_t>(KORVANE_TIME_NONE));
    EXPECT_EQ(rb.has_category, 0u);
    // An absent title is a null pointer, not an empty text.
    EXPECT_EQ(rb.category_title, nullptr);
    EXPECT_EQ(rb.format, static_cast<uint32_t>(KORVANE_FORMAT_JPEG));

    const korvane_slide &rc = seen.slides[2].record;
    EXPECT_EQ(rc.content_subtype, 1u);
    EXPECT_EQ(rc.format, static_cast<uint32_t>(KORVANE_FORMAT_PNG)) << "the body's signature, not the header";

    // Event 402 as ever: JFIF-announced objects to be shown now (no time
    // parameter counts as now); the PNG with a trigger time is not one.
    Seen legacy;
    decode_default(stream, legacy);
    // The two are b and c. The PNG body of c does not matter here, since this event goes by the
    // announced type, whereas the slide event reports the format found in the body.
    EXPECT_EQ(legacy.objects_402, 2u);
}

// The first slide event carries the header as first sent, the second the changed one. The equal
// transport id and the full 1500 bytes of body show that the second event is about the image
// already held and not a new object.
TEST(ExtEventsLibrary, HeaderUpdateChangesTriggerAndCategoryOfAnImageReceived) {
    BuildStreamSlide a = slide("held.jpg", jpeg_like(1500));
    a.params.trigger = SlideTime{false, k2030};
    a.params.category_id = 1;
    a.params.update_after_s = 1;
    a.params.update_trigger = SlideTime{};  // now
    a.params.update_category_id = 5;
    a.params.update_slide_id = 6;
    const Seen seen = decode(build(plan_of({a})));
    ASSERT_EQ(seen.slides.size(), 2u) << "on arrival, and again after the update";
    EXPECT_EQ(seen.slides[0].record.trigger, static_cast<uint32_t>(KORVANE_TIME_AT));
    EXPECT_EQ(seen.slides[0].record.category_id, 1u);
    EXPECT_EQ(seen.slides[1].record.trigger, static_cast<uint32_t>(KORVANE_TIME_NOW));
    EXPECT_EQ(seen.slides[1].record.category_id, 5u);
    EXPECT_EQ(seen.slides[1].record.slide_id, 6u);
    EXPECT_EQ(seen.slides[1].record.body_length, 1500u);
    EXPECT_EQ(seen.slides[1].record.transport_id, seen.slides[0].record.transport_id);
}

// The name is sent without the byte that should precede it, so the first character stands where
// that byte is expected. Strict reading takes '0', which is 0x30, as the character set byte: its
// upper four bits give character set 3, and the name shrinks to "000.jpg". Loose reading keeps the
// whole name and reports that no such byte was there.
TEST(ExtEventsLibrary, ContentNameWithoutItsCharsetByteStrictAndLoose) {
    BuildStreamSlide a = slide("0000.jpg", jpeg_like(800));
    a.params.content_name_charset = false;
    const Bytes stream = build(plan_of({a}));
    const Seen strict = decode(stream);
    ASSERT_EQ(strict.slides.size(), 1u);
    EXPECT_EQ(strict.slides[0].name, "000.jpg") << "strict: the first byte is read as the character set";
    EXPECT_EQ(strict.slides[0].record.content_name_charset, 3u);
    const Seen loose = decode(stream, KORVANE_LOOSE_CONTINUATION);
    ASSERT_EQ(loose.slides.size(), 1u);
    EXPECT_EQ(loose.slides[0].name, "0000.jpg");
    EXPECT_EQ(loose.slides[0].record.content_name_charset, 0u);
    EXPECT_EQ(loose.slides[0].record.content_name_charset_byte, 0u);
}

// The texts are stored as bytes and announced with character set 15, which is UTF-8. Each label is
// held for one second.
BuildStreamPlan labels_plan(const std::vector<std::string> &texts) {
    BuildStreamPlan plan;
    plan.charset = uint8_t{15};
    plan.label_hold_s = 1;
    for (const std::string &t : texts) plan.labels.emplace_back(t.begin(), t.end());
    return plan;
}

// The plan sends a clear command with each label unless told otherwise, hence three clears for
// three labels. After a clear, the second "Same" is a new label for the label event; without one
// it equals the label before it and is dropped. Event 400 drops it in both cases.
TEST(ExtEventsLibrary, ClearDisplayLetsAnEqualLabelThroughTheLabelEvent) {
    BuildStreamPlan plan = labels_plan({"Same", "Same", "Other"});
    const Bytes with_clear = build(plan);
    const Seen seen = decode(with_clear);
    EXPECT_EQ(seen.clears, 3u);
    EXPECT_EQ(seen.labels, (std::vector<std::string>{"Same", "Same", "Other"}));
    Seen legacy;
    decode_default(with_clear, legacy);
    EXPECT_EQ(legacy.labels_400, (std::vector<std::string>{"Same", "Other"})) << "event 400 keeps its rule";

    plan.clear_display = false;
    const Seen without = decode(build(plan));
    EXPECT_EQ(without.clears, 0u);
    EXPECT_EQ(without.labels, (std::vector<std::string>{"Same", "Other"}));
}

TEST(ExtEventsLibrary, DlPlusTagsOncePerLabelAndAgainForTheNextItem) {
    BuildStreamPlan plan = labels_plan({"Now: Title by Artist", "Plain", "Now: Title by Artist"});
    // One entry per label, in the same order, each tag being type, start and length in bytes.
    // "Title" starts at byte 5 and is 5 long, "Artist" starts at byte 14 and is 6 long. The empty
    // entry belongs to "Plain", which therefore adds no event.
    plan.label_tags = {{{1, 5, 5}, {4, 14, 6}}, {}, {{1, 5, 5}, {4, 14, 6}}};
    plan.label_hold_s = 3;  // repeated transmissions of each
    // Repeats of a label within its three seconds must not add events, while the same text after
    // "Plain" is a new item and is reported again. That leaves two entries.
    const Seen seen = decode(build(plan));
    EXPECT_EQ(seen.dlplus, (std::vector<std::string>{"1:Title,4:Artist", "1:Title,4:Artist"}));
}

}  // namespace
}  // namespace korvane::test
