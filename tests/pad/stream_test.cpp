// Real-encoder streams: the ScF-CRC length, the contents indicators and the
// CI-less continuation frames they carry, against their manifests.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "pad_fixture.h"
#include "support/manifest.h"
#include "support/streams.h"

namespace korvane::test {
namespace {

struct StreamTally {
    size_t frames = 0;
    std::map<std::string, long> by_indicator_and_flag;  // "<indicator>_ci_flag_<flag>"
    std::map<uint32_t, long> ci_calls;                  // app type -> calls from frames with CI
    std::map<uint32_t, long> ci_less_calls;             // app type -> calls from frames without CI
    long ci_less_frames_routed = 0;
    std::map<int32_t, long> scf_crc_lengths;
    std::map<int32_t, long> frame_lengths;
};

StreamTally run(const std::vector<uint8_t> &stream) {
    StreamTally t;
    for (const auto &frame : split_frames(stream)) {
        RouteRecorder::clear();
        feed(frame);
        ++t.frames;
        ++t.scf_crc_lengths[audio_property.scf_crc_length];
        ++t.frame_lengths[audio_property.frame_length];
        const std::string key =
            std::to_string(audio_property.xpad_indicator) + "_ci_flag_" + std::to_string(audio_property.ci_flag);
        ++t.by_indicator_and_flag[key];
        auto &tally = audio_property.ci_flag != 0 ? t.ci_calls : t.ci_less_calls;
        for (const RouteCall &c : RouteRecorder::calls()) {
            ++tally[c.app_type];
            EXPECT_TRUE(c.zero_tail);
        }
        if (audio_property.ci_flag == 0 && !RouteRecorder::calls().empty()) ++t.ci_less_frames_routed;
    }
    return t;
}

struct StreamCase {
    const char *name;
    int32_t frame_length;
    int32_t scf_crc;
    uint32_t continued_as;  // the one type that the frames without CI carry
};

void PrintTo(const StreamCase &c, std::ostream *os) { *os << c.name; }

class Streams : public PadTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(Streams, FramesRouteWhatTheManifestCounts) {
    const StreamCase &c = GetParam();
    KORVANE_SHARED_OR_SKIP(path, std::string("streams/") + c.name + ".mp2");
    KORVANE_SHARED_OR_SKIP(manifest_path, std::string("streams/") + c.name + ".json");
    const std::string manifest = read_text(manifest_path);
    const StreamTally t = run(read_file(path));

    EXPECT_EQ(static_cast<long>(t.frames), manifest_number(manifest, {"frame_count"}));
    EXPECT_EQ(t.scf_crc_lengths.size(), 1u);
    EXPECT_EQ(t.scf_crc_lengths.begin()->first, c.scf_crc);
    EXPECT_EQ(t.frame_lengths.size(), 1u);
    EXPECT_EQ(t.frame_lengths.begin()->first, c.frame_length);
    for (const auto &[key, count] : t.by_indicator_and_flag)
        EXPECT_EQ(count, manifest_number(manifest, {"frames_by_xpad_indicator_and_ci_flag", key.c_str()})) << key;
    // Every contents indicator reaches the decoder once, under its own type.
    const std::string by_type = manifest_object(manifest, "contents_indicators_by_app_type");
    ASSERT_FALSE(by_type.empty());
    for (uint32_t type = 1; type < 32; ++type) {
        const auto it = t.ci_calls.find(type);
        EXPECT_EQ(it == t.ci_calls.end() ? 0 : it->second,
                  manifest_number(by_type, {std::to_string(type).c_str()}).value_or(0))
            << "application type " << type;
    }
    // Every frame without CI continues the one before it, as one piece of up
    // to 48 bytes per record: the X-PAD is the PAD less the two F-PAD bytes.
    const long variable = manifest_number(manifest, {"variable_xpad_frames_with_ci_flag_0"}).value_or(-1);
    const long short_ = manifest_number(manifest, {"short_xpad_frames_with_ci_flag_0"}).value_or(-1);
    EXPECT_EQ(t.ci_less_frames_routed, variable + short_);
    const long xpad_bytes = manifest_number(manifest, {"pad_length_bytes"}).value_or(0) - 2;
    const long pieces = variable > 0 ? (xpad_bytes + 47) / 48 : 1;
    ASSERT_EQ(t.ci_less_calls.size(), 1u);
    EXPECT_EQ(t.ci_less_calls.begin()->first, c.continued_as);
    EXPECT_EQ(t.ci_less_calls.begin()->second, (variable + short_) * pieces);
}

INSTANTIATE_TEST_SUITE_P(Reference, Streams,
                         ::testing::Values(StreamCase{"stereo80-sls", 240, 2, 13},
                                           StreamCase{"mono160-dlplus", 480, 4, 13},
                                           StreamCase{"mono48-short", 144, 2, 3}, StreamCase{"lsf48-sls", 288, 4, 13}),
                         [](const auto &info) {
                             std::string n = info.param.name;
                             for (char &ch : n)
                                 if (ch == '-') ch = '_';
                             return n;
                         });

}  // namespace
}  // namespace korvane::test
