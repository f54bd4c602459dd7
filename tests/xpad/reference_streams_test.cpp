// The reference streams from an independent encoder chain give exactly the
// labels their manifests list: bytes, character set and order (a label that
// repeats is listed, and reported, once until another comes between); and
// their slideshow data groups reach dg_decoder whole.
#include "xpad_fixture.h"

#include <nlohmann/json.hpp>

#include "support/streams.h"
#include "tools/common/byte_span.h"

namespace korvane::test {
namespace {

class ReferenceStream : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        handed_groups().clear();
        korvane::seam::dg_spy = record_group;
    }
    void TearDown() override {
        audio_pad_exit();
        korvane::seam::dg_spy = nullptr;
    }
};

TEST_P(ReferenceStream, GivesTheListedLabelsAndWholeDataGroups) {
    const std::string name = GetParam();
    KORVANE_SHARED_OR_SKIP(stream, "streams/" + name + ".mp2");
    KORVANE_SHARED_OR_SKIP(manifest_path, "streams/" + name + ".json");
    const nlohmann::json manifest = nlohmann::json::parse(korvane::test::read_text(manifest_path));

    audio_pad_init(record_delivery);
    forget_delivered_label();
    deliveries().clear();
    const auto frames = korvane::test::split_frames(korvane::test::read_file(stream));
    ASSERT_EQ(frames.size(), manifest.at("frame_count").get<size_t>());
    for (const auto &frame : frames) audio_gethering_pad(frame.data());

    const auto &labels = manifest.at("labels");
    ASSERT_EQ(deliveries().size(), labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(testing::Message() << name << " label " << i + 1);
        EXPECT_EQ(tool::hex_string(tool::ByteSpan(deliveries()[i].bytes)), labels[i].at("hex").get<std::string>());
        EXPECT_EQ(deliveries()[i].charset, labels[i].at("charset").get<int>());
        EXPECT_EQ(deliveries()[i].length, labels[i].at("length").get<int>());
    }

    // The slideshow data groups of the same X-PAD reach dg_decoder whole: as
    // many as the stream carries, each passing its own CRC (EN 300 401, 5.3.3.4).
    EXPECT_EQ(handed_groups().size(), manifest.at("xpad").at("msc_data_groups_mot").get<size_t>());
    for (const Bytes &group : handed_groups()) {
        ASSERT_GE(group.size(), 4u);
        ASSERT_NE(group[0] & 0x40, 0) << "CRC flag";
        const size_t covered = group.size() - 2;
        const unsigned crc = crc_16_step(0, group.data(), static_cast<uint16_t>(covered));
        EXPECT_EQ(crc, (unsigned(group[covered]) << 8) | group[covered + 1]);
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, ReferenceStream,
                         ::testing::Values("mono48-short", "mono160-dlplus", "stereo80-sls", "lsf48-sls"),
                         [](const testing::TestParamInfo<const char *> &info) { return stream_test_name(info.param); });

}  // namespace
}  // namespace korvane::test
