// Slideshow objects through audio_gethering_pad alone: hand-built frames
// carrying length indicators and data groups in variable X-PAD, and the
// reference streams with their manifests.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "korvane.h"
#include "mot_fixture.h"
#include "tools/decode/sha256.h"
#include "support/frames.h"
#include "support/streams.h"

namespace korvane::test {
namespace {

using korvane::tool::sha256_hex;

constexpr std::array<size_t, 8> kSubfieldLengths = {4, 6, 8, 12, 16, 24, 32, 48};

struct XpadField {
    uint8_t app_type;
    std::vector<uint8_t> bytes;  // one of the subfield lengths
};

// Variable size X-PAD in X-PAD order: the CI list (with an end marker when
// fewer than four), then the subfields.
std::vector<uint8_t> variable_xpad(const std::vector<XpadField> &fields) {
    std::vector<uint8_t> xpad;
    for (const XpadField &f : fields) {
        size_t li = 0;
        while (kSubfieldLengths[li] != f.bytes.size()) ++li;
        xpad.push_back(static_cast<uint8_t>(li << 5 | f.app_type));
    }
    if (fields.size() < 4) xpad.push_back(0);
    for (const XpadField &f : fields) xpad.insert(xpad.end(), f.bytes.begin(), f.bytes.end());
    return xpad;
}

void append_crc(std::vector<uint8_t> &bytes) {
    const unsigned crc = crc_16_calc(bytes.data(), static_cast<uint16_t>(bytes.size() * 8));
    bytes.push_back(static_cast<uint8_t>(crc >> 8));
    bytes.push_back(static_cast<uint8_t>(crc));
}

// An MSC data group (EN 300 401, 5.3.3) of a MOT segment: CRC flag, session
// header and a user access field with a 2-byte transport id.
std::vector<uint8_t> mot_data_group(int type, uint16_t transport_id, uint16_t number, bool last,
                                    const std::vector<uint8_t> &segment) {
    std::vector<uint8_t> g = {static_cast<uint8_t>(0x70 | type), 0x00,
                              static_cast<uint8_t>((last ? 0x80 : 0) | number >> 8), static_cast<uint8_t>(number),
                              0x12, static_cast<uint8_t>(transport_id >> 8), static_cast<uint8_t>(transport_id),
                              static_cast<uint8_t>(segment.size() >> 8 & 0x1F), static_cast<uint8_t>(segment.size())};
    g.insert(g.end(), segment.begin(), segment.end());
    append_crc(g);
    return g;
}

// Frames that carry one data group: its length indicator and the first
// subfields (type 12) in the first frame, continuations (type 13) after.
std::vector<std::vector<uint8_t>> frames_for(const std::vector<uint8_t> &group) {
    const FrameShape shape{48, 128, ChannelMode::Stereo};
    std::vector<uint8_t> dgli = {static_cast<uint8_t>(group.size() >> 8 & 0x3F), static_cast<uint8_t>(group.size())};
    append_crc(dgli);
    std::vector<std::vector<uint8_t>> frames;
    std::vector<XpadField> fields = {{1, dgli}};
    size_t pos = 0;
    while (pos < group.size()) {
        std::vector<uint8_t> piece(48, 0);
        for (size_t i = 0; i < 48 && pos < group.size(); ++i) piece[i] = group[pos++];
        fields.push_back({static_cast<uint8_t>(pos <= 48 ? 12 : 13), piece});
        if (fields.size() == 4 || pos >= group.size()) {
            frames.push_back(variable_xpad_frame(shape, variable_xpad(fields), true));
            fields.clear();
        }
    }
    return frames;
}

class PadRoadTest : public MotTest {
protected:
    void SetUp() override {
        audio_pad_init(nullptr);
        MotTest::SetUp();
    }
    void TearDown() override {
        audio_pad_exit();
        MotTest::TearDown();
    }
    static void send(const std::vector<uint8_t> &group) {
        for (const auto &frame : frames_for(group)) audio_gethering_pad(frame.data());
    }
    const std::vector<uint8_t> body_ = pattern(5000, 77);
    void header() { send(mot_data_group(3, 7, 0, true, mot_header(5000, 2, 1))); }
    void body() {
        for (uint16_t n = 0; n < 5; ++n) send(mot_data_group(4, 7, n, n == 4, slice(body_, n * 1000u, 1000)));
    }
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
    body();
    header();
    EXPECT_EQ(deliveries.size(), 1u) << "a re-send is not delivered again";
}

TEST_F(PadRoadTest, BodyThenHeaderThroughFrames) {
    body();
    EXPECT_TRUE(deliveries.empty());
    header();
    expect_one_delivery();
}

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(sha256_hex(std::vector<uint8_t>{}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex(std::vector<uint8_t>{'a', 'b', 'c'}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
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
    for (const auto &slide : manifest.at("slides"))
        if (!slide.at("repeat_of_delivered_transport_id").get<bool>())
            expected.push_back({slide.at("size").get<size_t>(), slide.at("sha256").get<std::string>(),
                                slide.at("transport_id").get<int>()});

    const int64_t live_at_start = seam::alloc_stats.live;
    audio_pad_init(nullptr);
    mot_decoder_init(record_delivery);
    deliveries.clear();
    std::vector<int> delivered_ids;
    for (const auto &frame : split_frames(read_file(stream))) {
        const size_t before = deliveries.size();
        audio_gethering_pad(frame.data());
        for (size_t i = before; i < deliveries.size(); ++i) {
            int id = -1;
            for (const mot_object_t &slot : mot_object_mngr_list)
                if (slot.body == deliveries[i].data) id = slot.transport_id;
            delivered_ids.push_back(id);
        }
    }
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
                         [](const auto &info) {
                             std::string n = info.param;
                             for (char &c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

}  // namespace
}  // namespace korvane::test
