// Slideshow objects through audio_gethering_pad alone: hand-built frames
// carrying length indicators and data groups in variable X-PAD, and the
// reference streams with their manifests.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "korvane.h"
#include "mot_fixture.h"
#include "support/frames.h"
#include "support/streams.h"
#include "tools/decode/sha256.h"
#include "tools/encode/data_group.h"
#include "tools/encode/xpad_field.h"

namespace korvane::test {
namespace {

using encode::mot_data_group;
using korvane::tool::sha256_hex;

// Frames that carry one data group: its length indicator and the first
// subfields (type 12) in the first frame, continuations (type 13) after.
std::vector<std::vector<uint8_t>> frames_for(const std::vector<uint8_t> &group) {
    // Every group is split against this one shape, so the limit of four subfields set in the loop
    // below has to fit the X-PAD room of such a frame.
    const FrameShape shape{48, 128, ChannelMode::Stereo};
    std::vector<std::vector<uint8_t>> frames;
    // The length indicator takes one of the four places in the first frame, which leaves three for
    // data there and four in each later frame. A group of 200 bytes gives chunks of 48, 48, 48, 48
    // and 8: the first frame takes the indicator and 144 bytes, the second the remaining 56.
    std::vector<encode::XpadSubfield> fields = {
        {encode::kAppDgli, 0, encode::data_group_length_indicator(group.size())}};
    for (size_t pos = 0; pos < group.size(); pos += 48) {
        const size_t end = std::min(group.size(), pos + 48);
        // The start type goes to the chunk at position 0 alone. The second and third chunks of the
        // first frame are already continuations. The last chunk may be shorter than 48 bytes and
        // is passed on unpadded.
        fields.push_back(
            {pos == 0 ? encode::kAppMotStart : encode::kAppMotCont, 7,
             std::vector<uint8_t>(group.begin() + static_cast<long>(pos), group.begin() + static_cast<long>(end))});
        // A frame is closed when it is full or when the group ends. Because this happens inside
        // the loop, an empty group gives no frame at all, not even one with the length indicator.
        if (fields.size() == 4 || end >= group.size()) {
            frames.push_back(variable_xpad_frame(shape, encode::xpad_variable_field(fields), true));
            fields.clear();
        }
    }
    return frames;
}

class PadRoadTest : public MotTest {
protected:
    // An override replaces the base version, so both hooks call MotTest's own themselves. The PAD
    // side is started before the fixture's set-up and ended before its tear-down.
    void SetUp() override {
        audio_pad_init(nullptr);
        MotTest::SetUp();
    }
    void TearDown() override {
        audio_pad_exit();
        MotTest::TearDown();
    }
    // The frames are passed by pointer without a length. The temporary list lives until the loop
    // ends, so each pointer stays valid during its call.
    static void send(const std::vector<uint8_t> &group) {
        for (const auto &frame : frames_for(group)) audio_gethering_pad(frame.data());
    }
    const std::vector<uint8_t> body_ = pattern(5000, 77);
    // The header is a single group of type 3 for transport id 7, numbered 0 and marked as last.
    // The announced 5000 bytes must equal the size of body_, which the delivery check compares.
    void header() { send(mot_data_group(3, 7, 0, true, mot_header(5000, 2, 1))); }
    void body() {
        // Five segments of 1000 bytes make up the 5000. Only number 4 carries the last flag, and
        // without it the decoder could not tell how many segments to expect.
        for (uint16_t n = 0; n < 5; ++n) send(mot_data_group(4, 7, n, n == 4, slice(body_, n * 1000u, 1000)));
    }
    // Besides the bytes, this checks that the pointer handed to the callback is the slot's own
    // body. A failed ASSERT here leaves this helper only, not the test that called it.
    void expect_one_delivery() {
        ASSERT_EQ(deliveries.size(), 1u);
        EXPECT_EQ(deliveries[0].event, 402);
        EXPECT_EQ(deliveries[0].arg1, 0);
        EXPECT_EQ(deliveries[0].arg2, 0);
        EXPECT_EQ(deliveries[0].length, 5000);
        EXPECT_EQ(deliveries[0].bytes, body_);
        ASSERT_NE(slot_of(7), nullptr);
        EXPECT_EQ(deliveries[0].data, slot_of(7)->body);
    }
};

TEST_F(PadRoadTest, HeaderThenBodyThroughFrames) {
    header();
    ASSERT_NE(slot_of(7), nullptr) << "the header reached the decoder";
    EXPECT_EQ(slot_of(7)->header_core.body_size, 5000u);
    EXPECT_TRUE(deliveries.empty());
    body();
    expect_one_delivery();
    // The repetition comes in the opposite order, body first, so neither order may bring about a
    // second delivery once the object is out.
    body();
    header();
    EXPECT_EQ(deliveries.size(), 1u) << "a re-send is not delivered again";
}

// The segments arrive before anything has announced the object's size, so they must be kept until
// the header comes, and the header itself must then set off the delivery.
TEST_F(PadRoadTest, BodyThenHeaderThroughFrames) {
    body();
    EXPECT_TRUE(deliveries.empty());
    header();
    expect_one_delivery();
}

// The stream test compares slides by this digest, so the helper is checked by itself first. The
// third input has 56 bytes: with the 9 bytes that SHA-256 padding needs at least, it no longer
// fits one 64-byte block and exercises the second.
TEST(Sha256, KnownDigests) {
    EXPECT_EQ(sha256_hex(std::vector<uint8_t>{}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex(std::vector<uint8_t>{'a', 'b', 'c'}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(sha256_hex(std::vector<uint8_t>(two_blocks.begin(), two_blocks.end())),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

class StreamSlides : public ::testing::TestWithParam<const char *> {};

TEST_P(StreamSlides, FirstDeliveryOfEachSlideAsTheManifestLists) {
    const std::string name = GetParam();
    KORVANE_SHARED_OR_SKIP(stream, "streams/" + name + ".mp2");
    KORVANE_SHARED_OR_SKIP(manifest_path, "streams/" + name + ".json");
    const nlohmann::json manifest = nlohmann::json::parse(read_text(manifest_path));
    struct Expected {
        size_t size;
        std::string sha256;
        int transport_id;
    };
    std::vector<Expected> expected;
    // Slides that the manifest marks as repeats of a delivered id are left out, and the rest keep
    // the manifest's order, since deliveries are later compared by index.
    for (const auto &slide : manifest.at("slides"))
        if (!slide.at("repeat_of_delivered_transport_id").get<bool>())
            expected.push_back({slide.at("size").get<size_t>(), slide.at("sha256").get<std::string>(),
                                slide.at("transport_id").get<int>()});

    // Taken before both init calls, so the comparison after both exit calls also covers whatever
    // these allocate.
    const int64_t live_at_start = seam::alloc_stats.live;
    audio_pad_init(nullptr);
    mot_decoder_init(record_delivery);
    deliveries.clear();
    std::vector<int> delivered_ids;
    for (const auto &frame : split_frames(read_file(stream))) {
        const size_t before = deliveries.size();
        audio_gethering_pad(frame.data());
        // The callback record has no transport id, so it is found by looking for the slot whose
        // body is the delivered pointer. This is done right after the frame, while the slot still
        // holds that object. If no slot matches, the id stays -1 and the later comparison fails.
        for (size_t i = before; i < deliveries.size(); ++i) {
            int id = -1;
            for (const mot_object_t &slot : mot_object_mngr_list)
                if (slot.body == deliveries[i].data) id = slot.transport_id;
            delivered_ids.push_back(id);
        }
    }
    // The counts must agree before the loop, which indexes deliveries and delivered_ids by the
    // expected slides.
    ASSERT_EQ(deliveries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("slide " + std::to_string(i + 1));
        EXPECT_EQ(deliveries[i].event, RESPONSE_MOT_OBJECT);
        EXPECT_EQ(deliveries[i].bytes.size(), expected[i].size);
        EXPECT_EQ(sha256_hex(deliveries[i].bytes), expected[i].sha256);
        EXPECT_EQ(delivered_ids[i], expected[i].transport_id);
    }
    audio_pad_exit();
    mot_decoder_exit();
    EXPECT_EQ(seam::alloc_stats.live, live_at_start);
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamSlides,
                         ::testing::Values("stereo80-sls", "mono160-dlplus", "mono48-short", "lsf48-sls"),
                         [](const auto &info) { return stream_test_name(info.param); });

}  // namespace
}  // namespace korvane::test
