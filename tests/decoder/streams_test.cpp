// korvane_decoder over the reference streams: each decoder reports exactly
// its stream's manifest labels and first slides, whatever other decoders
// (the default one included) do in between.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "decoder_fixture.h"
#include "korvane.h"

namespace korvane::test {
namespace {

using DecoderPtr = std::unique_ptr<korvane_decoder, decltype(&korvane_decoder_free)>;

// The decoder gets r's address as its user pointer, so r must outlive it and stay in place.
// Callers declare the recorder before the decoder, which destroys it after.
DecoderPtr make_decoder(Recorder &r) {
    const korvane_events events = Recorder::events();
    return DecoderPtr(korvane_decoder_new(&events, &r), korvane_decoder_free);
}

void expect_manifest(const Recorder &r, const StreamExpectation &s) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(r.labels, s.labels);
    EXPECT_EQ(r.slides, s.slides);
}

struct StreamPair {
    const char *a;
    const char *b;
};

class InterleavedStreams : public ::testing::TestWithParam<StreamPair> {};

TEST_P(InterleavedStreams, EachDecoderGivesItsOwnManifest) {
    KORVANE_STREAM_OR_SKIP(a, GetParam().a);
    KORVANE_STREAM_OR_SKIP(b, GetParam().b);
    Recorder ra, rb;
    DecoderPtr da = make_decoder(ra), db = make_decoder(rb);
    ASSERT_NE(da, nullptr);
    ASSERT_NE(db, nullptr);
    // The streams take turns frame by frame until the longer one ends; when the shorter has run
    // out, the other goes on alone. State shared by the two decoders would show as a label or
    // slide missing or out of place.
    for (size_t i = 0; i < a.frames.size() || i < b.frames.size(); ++i) {
        if (i < a.frames.size()) korvane_decoder_feed_frame(da.get(), a.frames[i].data(), a.frames[i].size());
        if (i < b.frames.size()) korvane_decoder_feed_frame(db.get(), b.frames[i].data(), b.frames[i].size());
    }
    expect_manifest(ra, a);
    expect_manifest(rb, b);
}

INSTANTIATE_TEST_SUITE_P(Streams, InterleavedStreams,
                         ::testing::Values(StreamPair{"stereo80-sls", "lsf48-sls"},
                                           StreamPair{"mono48-short", "mono160-dlplus"},
                                           StreamPair{"sls-public-png", "stereo80-sls"}));

// Everything a host can read of the default decoder after each frame.
struct DefaultView {
    audio_property_t property;
    uint8_t label[sizeof dls_buf];
    uint8_t index;
    std::vector<int32_t> slot_ids;
    std::vector<uint32_t> body_lengths;
    uint32_t header_sessions;
    uint32_t body_sessions;
    // The property record and the label are compared as raw bytes over their full size, so a byte
    // left behind the end of the current label counts as a difference too.
    bool operator==(const DefaultView &o) const {
        return std::memcmp(&property, &o.property, sizeof property) == 0 &&
               std::memcmp(label, o.label, sizeof label) == 0 && index == o.index && slot_ids == o.slot_ids &&
               body_lengths == o.body_lengths && header_sessions == o.header_sessions &&
               body_sessions == o.body_sessions;
    }
};

DefaultView default_view() {
    DefaultView v;
    std::memcpy(&v.property, &audio_property, sizeof v.property);
    std::memcpy(v.label, dls_buf, sizeof v.label);
    v.index = mngr_list_index;
    // Entry i of both lists comes from slot i, so the same object held in another slot also makes
    // two views differ.
    for (const mot_object_t &slot : mot_object_mngr_list) {
        v.slot_ids.push_back(slot.transport_id);
        v.body_lengths.push_back(slot.body_length);
    }
    v.header_sessions = header_list.count;
    v.body_sessions = body_list.count;
    return v;
}

struct Callbacks {
    static std::vector<std::vector<uint8_t>> &seen() {
        static std::vector<std::vector<uint8_t>> s;
        return s;
    }
    static int record(int event, int, int arg2, int length, uint8_t *data) {
        // One flat record for each callback: the event less 400, arg2 cut to a byte, then a copy
        // of the data. Event 400 with arg2 15 and the data "Hi" gives {0, 15, 'H', 'i'}.
        std::vector<uint8_t> item = {static_cast<uint8_t>(event - 400), static_cast<uint8_t>(arg2)};
        item.insert(item.end(), data, data + length);
        seen().push_back(item);
        return 0;
    }
};

// The default decoder alone over a stream: its records after every frame and
// its callbacks.
std::vector<DefaultView> run_default(const StreamExpectation &s, korvane_decoder *beside,
                                     const StreamExpectation *other) {
    // No init touches dls_buf or the round robin index: both runs start alike.
    std::memset(dls_buf, 0, sizeof dls_buf);
    mngr_list_index = 0;
    audio_pad_init(Callbacks::record);
    mot_decoder_init(Callbacks::record);
    // From here seen() holds this run alone, so a caller that compares two runs must copy the
    // first list before it starts the second.
    Callbacks::seen().clear();
    std::vector<DefaultView> views;
    for (size_t i = 0; i < s.frames.size(); ++i) {
        // other must be given whenever beside is. The second decoder is fed first, so that
        // anything it changes in the globals is in the view taken after this frame. The loop ends
        // with s: frames of other beyond that count are not fed.
        if (beside != nullptr && i < other->frames.size())
            korvane_decoder_feed_frame(beside, other->frames[i].data(), other->frames[i].size());
        audio_gethering_pad(s.frames[i].data());
        views.push_back(default_view());
    }
    audio_pad_exit();
    mot_decoder_exit();
    return views;
}

TEST(DefaultBesideDecoder, NeitherDisturbsTheOther) {
    KORVANE_STREAM_OR_SKIP(mine, "stereo80-sls");
    KORVANE_STREAM_OR_SKIP(theirs, "lsf48-sls");
    const std::vector<DefaultView> alone = run_default(mine, nullptr, nullptr);
    const auto alone_events = Callbacks::seen();

    Recorder r;
    DecoderPtr d = make_decoder(r);
    ASSERT_NE(d, nullptr);
    korvane_set_events(nullptr, nullptr);
    const std::vector<DefaultView> beside = run_default(mine, d.get(), &theirs);
    EXPECT_EQ(Callbacks::seen(), alone_events);
    // The loop below reads both lists at the same index, so a difference in length has to stop the
    // test first.
    ASSERT_EQ(beside.size(), alone.size());
    for (size_t i = 0; i < alone.size(); ++i) ASSERT_TRUE(beside[i] == alone[i]) << "frame " << i;
    expect_manifest(r, theirs);
}

TEST(DefaultDecoderEvents, ReportTheManifestBesideTheCallbacks) {
    KORVANE_STREAM_OR_SKIP(s, "stereo80-sls");
    Recorder r;
    const korvane_events events = Recorder::events();
    // Set ahead of run_default(), whose init calls have to leave this events record in place for
    // the labels and slides to reach r.
    korvane_set_events(&events, &r);
    run_default(s, nullptr, nullptr);
    // r ends with this test but the default decoder does not, so its address is withdrawn here.
    korvane_set_events(nullptr, nullptr);
    expect_manifest(r, s);
    size_t labels = 0;
    // The first byte is the event less 400, so zero marks event 400, and each match adds one.
    for (const auto &item : Callbacks::seen()) labels += item[0] == 0;
    EXPECT_EQ(labels, s.labels.size()) << "event 400 fires as before";
}

}  // namespace
}  // namespace korvane::test
