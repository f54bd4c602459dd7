// The decode of an ensemble read ahead on a reader thread gives what the
// decode on one thread gives, byte for byte: the same lines in the same
// order, the same counts at every frame, the same end, also when the input
// comes in the odd pieces of a pipe, is damaged, or the decode stops early.
// Built with ThreadSanitizer by scripts/ci-tsan.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/streams.h"
#include "tools/decode/ensemble_session.h"
#include "tools/encode/ensemble_builder.h"
#include "tools/input/eti_frame_source.h"

namespace korvane::tool {
namespace {

using Bytes = std::vector<uint8_t>;

struct Inputs {
    std::shared_ptr<Bytes> mp2_a, mp2_b, dabplus;
};

// 20 services of the reference sub-channel streams: 19 from the start, one
// that appears at frame 300, when another moves to a new sub-channel.
Bytes twenty_services(const Inputs &in, uint64_t frames) {
    EnsemblePlan plan;
    plan.eid = 0x4FE5;
    plan.label.bytes.fill(' ');
    plan.frames = frames;
    EnsemblePhase first;
    for (int i = 0; i < 19; ++i) {
        EnsembleServicePlan s;
        s.sid = uint16_t(0x5001 + i);
        s.label.bytes.fill(' ');
        const std::string name = "Service " + std::to_string(i + 1);
        std::copy(name.begin(), name.end(), s.label.bytes.begin());
        s.kbps = 48;
        s.subchannel_id = uint8_t(1 + i);
        s.dabplus = i % 3 == 2;
        s.stream = i % 3 == 0 ? in.mp2_a : i % 3 == 1 ? in.mp2_b : in.dabplus;
        first.services.push_back(s);
    }
    EnsemblePhase second = first;
    second.from_frame = 300;
    second.services[4].subchannel_id = 40;
    EnsembleServicePlan late = first.services[0];
    late.sid = 0x5020;
    late.label.bytes.fill('L');
    late.subchannel_id = 30;
    second.services.push_back(late);
    plan.phases = {first, second};
    Bytes eti;
    EnsembleStats stats;
    const bool built = build_ensemble(
        plan,
        [&](const Bytes &b) {
            eti.insert(eti.end(), b.begin(), b.end());
            return true;
        },
        stats);
    return built ? eti : Bytes();
}

// What a decode delivers: its lines, then a line of the counts as they
// stood at the last frame decoded and the end status.
std::string decode(const Bytes &eti, bool threaded, size_t piece, uint64_t stop_after, bool json) {
    EnsembleDecodeOptions options;
    options.json = json;
    std::string out;
    EnsembleSession session(options, [&out](const std::string &line) { out += line + "\n"; });
    size_t at = 0;
    // Reads of at most piece bytes, as a pipe returns them.
    auto read = [&eti, &at, piece](uint8_t *buf, size_t n) -> long {
        n = std::min({n, piece, eti.size() - at});
        std::copy(eti.begin() + long(at), eti.begin() + long(at + n), buf);
        at += n;
        return long(n);
    };
    EtiSourceOptions source_options;
    source_options.threaded = threaded;
    source_options.batches = 2;
    EtiFrameSource source(read, source_options);
    uint64_t index = 0;
    EtiStatus status = EtiStatus::End;
    while (index < stop_after && (status = source.next()) == EtiStatus::Frame)
        session.on_frame(source.frame(), index++);
    source.stop();
    const EtiCounts &c = source.counts();
    out += "status " + std::to_string(int(status)) + " frames " + std::to_string(c.frames) + " header " +
           std::to_string(c.header_crc) + " mst " + std::to_string(c.mst_crc) + " sync " +
           std::to_string(c.sync_losses) + " skipped " + std::to_string(c.skipped_bytes) + " bad " +
           std::to_string(c.bad_structure) + " truncated " + std::to_string(c.truncated) + "\n";
    for (const ServiceTotals &t : session.totals())
        out += sid_hex(t.tag.sid) + " " + std::to_string(t.frames) + " " + std::to_string(t.labels) + " " +
               std::to_string(t.slides) + "\n";
    return out;
}

struct Case {
    const char *name;
    size_t piece;         // bytes per read
    bool damaged;         // header CRC, MST CRC and sync broken in places
    uint64_t stop_after;  // frames decoded before the decode stops
    bool json;
};

const Case kCases[] = {
    {"blocks", size_t{1} << 20, false, UINT64_MAX, true},
    {"pipe_pieces", 1531, false, UINT64_MAX, true},
    {"damaged_text", 65536, true, UINT64_MAX, false},
    {"stopped_early", 4093, true, 700, true},
};

class EtiFrameSourceThreads : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        const auto a = test::shared_file("streams/mono48-short.mp2");
        const auto b = test::shared_file("streams/lsf48-sls.mp2");
        const auto d = test::shared_file("streams/dabp-public-48k.dabp");
        if (!a || !b || !d) return;
        Inputs in{std::make_shared<Bytes>(test::read_file(*a)), std::make_shared<Bytes>(test::read_file(*b)),
                  std::make_shared<Bytes>(test::read_file(*d))};
        eti_ = new Bytes(twenty_services(in, 900));
    }
    static void TearDownTestSuite() {
        delete eti_;
        eti_ = nullptr;
    }
    static Bytes *eti_;
};

Bytes *EtiFrameSourceThreads::eti_ = nullptr;

TEST_P(EtiFrameSourceThreads, SameOutputAsOneThread) {
    if (eti_ == nullptr)
        GTEST_SKIP() << "reference sub-channel streams (mono48-short, lsf48-sls, dabp-public-48k) absent";
    ASSERT_EQ(eti_->size(), 900 * kEtiFrameBytes);
    const Case &c = GetParam();
    Bytes eti = *eti_;
    if (c.damaged) {
        eti[100 * kEtiFrameBytes + 9] ^= 0x40;    // an STC: the header CRC fails
        eti[200 * kEtiFrameBytes + 300] ^= 0x01;  // the main stream: the MST CRC fails
        eti[320 * kEtiFrameBytes + 2] ^= 0xFF;    // FSYNC: sync lost and found again
        eti.resize(eti.size() - 4000);            // the last frame cut short
    }
    const std::string one = decode(eti, false, c.piece, c.stop_after, c.json);
    // Events of every service, the late one's among them.
    ASSERT_GT(std::count(one.begin(), one.end(), '\n'), 40) << one;
    EXPECT_NE(one.find("0x5020"), std::string::npos) << one;
    if (c.damaged) {
        EXPECT_EQ(one.find("header 0 mst 0 sync 0"), std::string::npos) << "damage counted";
    }
    for (int run = 0; run < 2; ++run) EXPECT_EQ(decode(eti, true, c.piece, c.stop_after, c.json), one) << "run " << run;
}

INSTANTIATE_TEST_SUITE_P(Cases, EtiFrameSourceThreads, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

}  // namespace
}  // namespace korvane::tool
