// The damage models do what the reception test counts on: the same frames for
// the same seed, bit errors only in the PAD area and at about their rate,
// lost frames in place with nothing but their header, bursts of five, and
// dropped frames gone.
#include "damage.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

constexpr size_t kFrames = 4000;
constexpr size_t kFrameBytes = 288;
constexpr size_t kPadArea = 62;

std::vector<Frame> numbered_frames() {
    std::vector<Frame> frames;
    for (size_t i = 0; i < kFrames; ++i) {
        Frame f(kFrameBytes);
        for (size_t b = 0; b < f.size(); ++b) f[b] = static_cast<uint8_t>(i * 7 + b + 1);
        f[0] = 0xFF;
        frames.push_back(f);
    }
    return frames;
}

bool lost(const Frame &f) {
    for (size_t b = 4; b < f.size(); ++b)
        if (f[b] != 0) return false;
    return true;
}

size_t flipped_bits(const Frame &a, const Frame &b, size_t from, size_t to) {
    size_t n = 0;
    for (size_t i = from; i < to; ++i) n += static_cast<size_t>(__builtin_popcount(a[i] ^ b[i]));
    return n;
}

struct ShareCase {
    Damage damage;
    double share_low, share_high;  // of the frames, or of the PAD area's bits
};

class DamageShare : public ::testing::TestWithParam<ShareCase> {};

TEST_P(DamageShare, HitsWhatItSaysAtItsRate) {
    const ShareCase &c = GetParam();
    const std::vector<Frame> frames = numbered_frames();
    const StreamShape shape{kPadArea};
    const std::vector<Frame> damaged = damage_frames(frames, shape, c.damage, 7);
    EXPECT_EQ(damaged, damage_frames(frames, shape, c.damage, 7)) << "deterministic";
    EXPECT_NE(damaged, damage_frames(frames, shape, c.damage, 8)) << "the seed matters";

    double share = 0;
    if (c.damage.kind == DamageKind::Dropped) {
        share = 1.0 - static_cast<double>(damaged.size()) / kFrames;
        // What stays keeps its order and bytes.
        size_t j = 0;
        for (const Frame &f : damaged) {
            while (j < frames.size() && frames[j] != f) ++j;
            ASSERT_LT(j, frames.size()) << "a frame changed or out of order";
        }
    } else {
        ASSERT_EQ(damaged.size(), frames.size());
        size_t hits = 0;
        size_t run = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            const Frame &f = damaged[i];
            ASSERT_EQ(f.size(), frames[i].size());
            EXPECT_EQ(Frame(f.begin(), f.begin() + 4), Frame(frames[i].begin(), frames[i].begin() + 4)) << "header";
            if (c.damage.kind == DamageKind::BitErrors) {
                EXPECT_EQ(flipped_bits(f, frames[i], 0, kFrameBytes - kPadArea), 0u) << "outside the PAD area";
                hits += flipped_bits(f, frames[i], kFrameBytes - kPadArea, kFrameBytes);
                continue;
            }
            const bool is_lost = lost(f);
            if (!is_lost) {
                EXPECT_EQ(f, frames[i]);
            }
            hits += is_lost ? 1 : 0;
            if (is_lost) {
                ++run;
            } else {
                if (c.damage.kind == DamageKind::LostBursts && run != 0) {
                    EXPECT_EQ(run % kBurstFrames, 0u);
                }
                run = 0;
            }
        }
        share = static_cast<double>(hits) /
                (c.damage.kind == DamageKind::BitErrors ? kFrames * kPadArea * 8.0 : static_cast<double>(kFrames));
    }
    EXPECT_GE(share, c.share_low);
    EXPECT_LE(share, c.share_high);
}

INSTANTIATE_TEST_SUITE_P(Models, DamageShare,
                         ::testing::Values(ShareCase{{DamageKind::BitErrors, 1e-3}, 0.8e-3, 1.2e-3},
                                           ShareCase{{DamageKind::BitErrors, 1e-2}, 0.9e-2, 1.1e-2},
                                           ShareCase{{DamageKind::LostRandom, 0.05}, 0.04, 0.06},
                                           ShareCase{{DamageKind::LostRandom, 0.20}, 0.18, 0.22},
                                           ShareCase{{DamageKind::LostBursts, 0.05}, 0.035, 0.065},
                                           ShareCase{{DamageKind::LostBursts, 0.20}, 0.17, 0.23},
                                           ShareCase{{DamageKind::Dropped, 0.05}, 0.04, 0.06}),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(DamageNone, LeavesTheFramesAsTheyWere) {
    const std::vector<Frame> frames = numbered_frames();
    EXPECT_EQ(damage_frames(frames, StreamShape{kPadArea}, Damage{}, 1), frames);
}

}  // namespace
}  // namespace korvane::test
