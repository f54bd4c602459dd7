// The events beyond labels and JPEG slides on the reference streams, through
// korvane_decoder and through the default decoder with korvane_set_events:
// DL Plus tags of mono160-dlplus as its manifest lists them, the clear
// display commands of mono48-short, PNG and JPEG slides of sls-public-png
// with their format by signature.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "decoder_fixture.h"
#include "korvane.h"
#include "support/streams.h"

namespace korvane::test {
namespace {

// One record serves all four kinds, so that a single vector keeps the order in which different
// events arrived. Members that a kind does not use stay zero or empty. The kind and the label must
// remain the first two members, because the callbacks below fill them by position.
struct Event {
    enum Kind { Label, DlPlus, Clear, Slide } kind;
    std::vector<uint8_t> label;                                       // Label, DlPlus: the label's bytes
    korvane_dlplus tags{};                                            // DlPlus
    uint32_t transport_id = 0, subtype = 0, format = 0, trigger = 0;  // Slide
    size_t body_length = 0;
};

// Must stay alive, at the same address, while a decoder may still raise events, since that address
// is the user pointer.
struct Log {
    std::vector<Event> events;

    // Lambdas without captures convert to plain function pointers, so each one reaches its Log
    // through the user pointer.
    static korvane_events record() {
        korvane_events e{};
        e.size = sizeof e;
        e.label = [](void *user, const korvane_label *l) {
            // The inner braces choose the vector's range constructor, as pointers cannot become
            // uint8_t elements; the bytes between them are copied.
            static_cast<Log *>(user)->events.push_back({Event::Label, {l->bytes, l->bytes + l->length}});
        };
        e.dlplus = [](void *user, const korvane_label *l, const korvane_dlplus *t) {
            Event ev{Event::DlPlus, {l->bytes, l->bytes + l->length}};
            // Copies the whole tag record, so the test can inspect it after the callback has
            // returned.
            ev.tags = *t;
            static_cast<Log *>(user)->events.push_back(ev);
        };
        e.label_clear = [](void *user) { static_cast<Log *>(user)->events.push_back({Event::Clear, {}}); };
        e.slide = [](void *user, const korvane_slide *s) {
            Event ev{Event::Slide, {}};
            ev.transport_id = s->transport_id;
            ev.subtype = s->content_subtype;
            ev.format = s->format;
            ev.trigger = s->trigger;
            ev.body_length = s->body_length;
            static_cast<Log *>(user)->events.push_back(ev);
        };
        return e;
    }
    size_t count(Event::Kind k) const {
        size_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const Event &e : events) n += e.kind == k;
        return n;
    }
};

// Gives a null JSON value when the file is absent, on which at() throws. The tests call this after
// KORVANE_STREAM_OR_SKIP, which has already skipped if the manifest was not found.
nlohmann::json manifest(const std::string &name) {
    const auto path = shared_file("streams/" + name + ".json");
    return path ? nlohmann::json::parse(read_text(*path)) : nlohmann::json();
}

Log decode_with_decoder(const StreamExpectation &s) {
    Log log;
    const korvane_events events = Log::record();
    // Declared after the log, so the decoder is freed before the log it points to is destroyed.
    std::unique_ptr<korvane_decoder, decltype(&korvane_decoder_free)> d(korvane_decoder_new(&events, &log),
                                                                        korvane_decoder_free);
    feed_exact(d.get(), s.frames);
    return log;
}

TEST(ExtEventsStreams, Mono160DlPlusTagsAsTheManifestLists) {
    KORVANE_STREAM_OR_SKIP(s, "mono160-dlplus");
    const nlohmann::json m = manifest("mono160-dlplus");
    const Log log = decode_with_decoder(s);
    ASSERT_EQ(log.count(Event::DlPlus), 1u) << "one command, repeated unchanged with its label";
    EXPECT_EQ(log.count(Event::Label), s.labels.size());
    EXPECT_EQ(log.count(Event::Clear), m.at("label_commands").at("remove_label").get<size_t>());
    // Keeps the last label that carries tags; null means the manifest lists none, which the
    // assertion below rejects before the pointer is used.
    const nlohmann::json *tagged = nullptr;
    for (const auto &l : m.at("labels"))
        if (l.contains("dl_plus")) tagged = &l;
    ASSERT_NE(tagged, nullptr);
    // The tags come right after the label they belong to.
    size_t at = 0;
    while (log.events[at].kind != Event::DlPlus) ++at;
    // Guards the at - 1 lookups that follow: a tag event in first place would have no label before
    // it.
    ASSERT_GT(at, 0u);
    EXPECT_EQ(log.events[at - 1].kind, Event::Label);
    const Event &e = log.events[at];
    EXPECT_EQ(e.label, log.events[at - 1].label);
    // The manifest counts its labels from 1, so order 1 is element 0 of the expected labels.
    EXPECT_EQ(e.label, s.labels[tagged->at("order").get<size_t>() - 1].bytes);
    const auto &dl = tagged->at("dl_plus");
    EXPECT_EQ(e.tags.item_toggle, dl.at("item_toggle").get<uint32_t>());
    EXPECT_EQ(e.tags.item_running, dl.at("item_running").get<uint32_t>());
    // Has to stop the test on a mismatch, since the loop uses the decoder's count to index the
    // manifest's tags.
    ASSERT_EQ(e.tags.count, dl.at("tags").size());
    EXPECT_EQ(e.tags.dropped, 0u);
    for (size_t k = 0; k < e.tags.count; ++k) {
        const auto &want = dl.at("tags").at(k);
        const korvane_dlplus_tag &t = e.tags.tags[k];
        EXPECT_EQ(t.content_type, want.at("content_type").get<int>());
        EXPECT_EQ(t.start, want.at("start_marker").get<int>());
        // The manifest's marker is one less than the length the decoder reports: marker 4 means a
        // length of 5.
        EXPECT_EQ(t.length, want.at("length_marker").get<int>() + 1);
        // The byte range, unlike start and length, is applied directly to the label's bytes, which
        // proves that it cuts out the expected text.
        EXPECT_EQ(std::string(e.label.begin() + t.byte_start, e.label.begin() + t.byte_start + t.byte_length),
                  want.at("text").get<std::string>());
    }
}

TEST(ExtEventsStreams, Mono48ShortClearDisplayCommands) {
    KORVANE_STREAM_OR_SKIP(s, "mono48-short");
    const nlohmann::json m = manifest("mono48-short");
    const Log log = decode_with_decoder(s);
    EXPECT_EQ(log.count(Event::Clear), m.at("label_commands").at("remove_label").get<size_t>());
    EXPECT_EQ(log.count(Event::DlPlus), 0u);
    std::vector<std::vector<uint8_t>> labels;
    for (const Event &e : log.events)
        if (e.kind == Event::Label) labels.push_back(e.label);
    std::vector<std::vector<uint8_t>> want;
    for (const SeenLabel &l : s.labels) want.push_back(l.bytes);
    // Comparing whole vectors checks order and repetition as well as content, so an extra or a
    // missing label fails too.
    EXPECT_EQ(labels, want);
}

TEST(ExtEventsStreams, SlsPublicPngSlidesByTheirSignature) {
    KORVANE_STREAM_OR_SKIP(s, "sls-public-png");
    const Log log = decode_with_decoder(s);
    std::vector<Event> slides;
    for (const Event &e : log.events)
        if (e.kind == Event::Slide) slides.push_back(e);
    // Stops the test here if the count is wrong, because the checks below index both elements.
    ASSERT_EQ(slides.size(), 2u) << "each image once; the re-sends keep their slots";
    EXPECT_EQ(slides[0].transport_id, 0u);
    EXPECT_EQ(slides[0].subtype, 3u);
    EXPECT_EQ(slides[0].format, static_cast<uint32_t>(KORVANE_FORMAT_PNG));
    EXPECT_EQ(slides[0].body_length, 12339u);
    EXPECT_EQ(slides[1].transport_id, 1u);
    EXPECT_EQ(slides[1].format, static_cast<uint32_t>(KORVANE_FORMAT_JPEG));
    EXPECT_EQ(slides[1].trigger, static_cast<uint32_t>(KORVANE_TIME_NOW));
}

// A host built against the record before dlplus and label_clear: those
// members of its (shorter) record are never read.
TEST(ExtEventsStreams, AnOlderShorterEventsRecordGetsNoNewEvents) {
    KORVANE_STREAM_OR_SKIP(dl, "mono160-dlplus");
    KORVANE_STREAM_OR_SKIP(clear, "mono48-short");
    Log log;
    korvane_events events = Log::record();
    // The size ends just before dlplus, yet record() has filled in the later callbacks. If the
    // decoder did call one of them in spite of the size, the log would show it.
    events.size = offsetof(korvane_events, dlplus);
    std::unique_ptr<korvane_decoder, decltype(&korvane_decoder_free)> d(korvane_decoder_new(&events, &log),
                                                                        korvane_decoder_free);
    feed_exact(d.get(), dl.frames);
    // The same decoder takes the second stream without a reset, so the label total expected below
    // is the sum over both streams.
    feed_exact(d.get(), clear.frames);
    EXPECT_EQ(log.count(Event::DlPlus), 0u);
    EXPECT_EQ(log.count(Event::Clear), 0u);
    EXPECT_EQ(log.count(Event::Label), dl.labels.size() + clear.labels.size());
    EXPECT_EQ(log.count(Event::Slide), 1u);
}

// The default decoder with events: the same events, and event 402 still only
// for the JPEG.
std::vector<int> g_callbacks;
int on_callback(int event, int, int, int length, uint8_t *) {
    // Object events keep their length and all others become -1, so the test can pick out the
    // objects by sign.
    g_callbacks.push_back(event == RESPONSE_MOT_OBJECT ? length : -1);
    return 0;
}

TEST(ExtEventsStreams, DefaultDecoderOptsIn) {
    KORVANE_STREAM_OR_SKIP(png, "sls-public-png");
    KORVANE_STREAM_OR_SKIP(dl, "mono160-dlplus");
    for (const StreamExpectation *s : {&png, &dl}) {
        SCOPED_TRACE(s->name);
        Log log;
        const korvane_events events = Log::record();
        g_callbacks.clear();
        audio_pad_init(on_callback);
        mot_decoder_init(on_callback);
        // Registered for this run only. The call with null pointers after the frames detaches the
        // log before it goes out of scope.
        korvane_set_events(&events, &log);
        for (const auto &frame : s->frames) audio_gethering_pad(frame.data());
        korvane_set_events(nullptr, nullptr);
        audio_pad_exit();
        mot_decoder_exit();
        // A separate decoder run over the same frames supplies the expected counts, so the two
        // paths are held against each other and not against fixed numbers.
        const Log alone = decode_with_decoder(*s);
        EXPECT_EQ(log.count(Event::Slide), alone.count(Event::Slide));
        EXPECT_EQ(log.count(Event::DlPlus), alone.count(Event::DlPlus));
        EXPECT_EQ(log.count(Event::Label), alone.count(Event::Label));
        std::vector<int> objects;
        for (int c : g_callbacks)
            if (c >= 0) objects.push_back(c);
        if (s == &png) {
            // 9055 is the JPEG's length; the PNG of 12339 bytes, which does arrive as a slide
            // event, must not appear here.
            EXPECT_EQ(objects, (std::vector<int>{9055})) << "402: the JPEG only";
        }
    }
}

}  // namespace
}  // namespace korvane::test
