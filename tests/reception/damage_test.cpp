// The damage models do what the reception test counts on: the same frames for
// the same seed, bit errors only in the PAD area and at about their rate,
// lost frames in place with nothing but their header, bursts of five, and
// dropped frames gone; in DAB+ access units, bit errors only in the PAD
// element's data bytes and lost AUs replaced by an F-PAD-only PAD.
#include "damage.h"

#include <gtest/gtest.h>

namespace korvane::test {
namespace {

constexpr size_t kFrames = 4000;
constexpr size_t kFrameBytes = 288;
// 4000 frames with 62 bytes of PAD area each offer 1,984,000 bits, so even a rate of 1e-3 gives
// about 1984 flips, enough for narrow bounds.
constexpr size_t kPadArea = 62;

std::vector<Frame> numbered_frames() {
    std::vector<Frame> frames;
    for (size_t i = 0; i < kFrames; ++i) {
        Frame f(kFrameBytes);
        // The value climbs by one a byte and starts seven higher in each next frame, wrapping at
        // 256, so neighbouring frames differ and none of them reads as lost. The contents repeat
        // after 256 frames.
        for (size_t b = 0; b < f.size(); ++b) f[b] = static_cast<uint8_t>(i * 7 + b + 1);
        f[0] = 0xFF;
        frames.push_back(f);
    }
    return frames;
}

// Bytes 0 to 3 are left out because a lost frame keeps its header; one nonzero byte after them is
// enough to call the frame received.
bool lost(const Frame &f) {
    for (size_t b = 4; b < f.size(); ++b)
        if (f[b] != 0) return false;
    return true;
}

// Counts over the half-open range [from, to), so an empty range gives 0. Both frames must hold at
// least to bytes, which is why the callers compare sizes first.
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
        // j never moves back: each kept frame is sought from the last match onwards, and one whose
        // bytes occur nowhere further on drives j to the end and fails.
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
            // For bit errors hits counts bits, for the lost kinds it counts frames, so this branch
            // must not fall through to the run accounting.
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
                // A run is checked when a received frame ends it. Bursts may touch, so 10 lost
                // frames in a row pass as two bursts while 7 fail. A run still open at the last
                // frame is not checked.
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

// Bursts get wider bounds: at 0.05 they allow 140 to 260 lost frames, which is only 28 to 52
// bursts, so chance weighs more than with single frames.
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

// Where an AU's PAD element puts its data bytes (TS 102 563, 5.4), or none.
struct PadBytesCase {
    const char *name;
    Frame au;
    // Index of the first data byte within the AU and the number of them; both are 0 when no
    // complete element is found.
    size_t first, count;
};

const PadBytesCase kPadBytesCases[] = {
    {"count_8_bit", {0x80, 0x03, 1, 2, 3, 0x21}, 2, 3},
    {"count_with_esc_count",
     [] {
         // Three bytes of element header, 255 + 2 data bytes and one byte after them: a count of
         // 255 makes the next byte an addition to it, so the data run from index 3 to 259.
         Frame au(3 + 255 + 2 + 1, 0x55);
         au[0] = 0x81;  // align flag set: the data start byte aligned anyway
         au[1] = 255;
         au[2] = 2;
         return au;
     }(),
     3, 257},
    {"element_past_the_end", {0x80, 0x05, 1, 2}, 0, 0},
    {"esc_count_missing", {0x80, 0xFF}, 0, 0},
    {"channel_element_first", {0x21, 0x03, 1, 2, 3}, 0, 0},
    {"one_byte", {0x80}, 0, 0},
};

class AuPadBytes : public ::testing::TestWithParam<PadBytesCase> {};

TEST_P(AuPadBytes, FindsThePadElementsDataBytes) {
    const PadBytes bytes = pad_bytes_of_au(GetParam().au);
    EXPECT_EQ(bytes.first, GetParam().first);
    EXPECT_EQ(bytes.count, GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(Cases, AuPadBytes, ::testing::ValuesIn(kPadBytesCases),
                         [](const auto &info) { return std::string(info.param.name); });

// AUs of varied PAD lengths (and some without a PAD element), with audio
// after the element.
std::vector<Frame> numbered_aus() {
    std::vector<Frame> aus;
    for (size_t i = 0; i < kFrames; ++i) {
        // Every seventh AU goes without a PAD element, the others get 2 to 58 data bytes. AU 8,
        // for example, has 2 + 8 = 10: the bytes 0x80 and 10, ten data bytes, then 150 of audio.
        const size_t pad = i % 7 == 0 ? 0 : 2 + i % 57;
        Frame au;
        if (pad != 0) {
            au.push_back(0x80);
            au.push_back(static_cast<uint8_t>(pad));
        }
        for (size_t b = 0; b < pad + 150; ++b) au.push_back(static_cast<uint8_t>(i * 5 + b + 1));
        // Needed because the running values can themselves begin like a data stream element: AU
        // 1715 would start with 0x80.
        if (pad == 0) au[0] = 0x21;  // a channel element first
        aus.push_back(au);
    }
    return aus;
}

TEST(DamageAus, BitErrorsOnlyInThePadElementsDataBytes) {
    const std::vector<Frame> aus = numbered_aus();
    const std::vector<Frame> damaged = damage_aus(aus, {DamageKind::BitErrors, 1e-2}, 3);
    ASSERT_EQ(damaged.size(), aus.size());
    size_t hits = 0;
    size_t bits = 0;
    for (size_t i = 0; i < aus.size(); ++i) {
        ASSERT_EQ(damaged[i].size(), aus[i].size());
        // Read from the undamaged AU. Without an element it gives 0 and 0, so the second check
        // below covers the whole AU, which must come back unchanged, and nothing is added to bits.
        const PadBytes pad = pad_bytes_of_au(aus[i]);
        EXPECT_EQ(flipped_bits(damaged[i], aus[i], 0, pad.first), 0u) << "element header, AU " << i;
        EXPECT_EQ(flipped_bits(damaged[i], aus[i], pad.first + pad.count, aus[i].size()), 0u) << "audio, AU " << i;
        hits += flipped_bits(damaged[i], aus[i], pad.first, pad.first + pad.count);
        bits += pad.count * 8;
    }
    EXPECT_GE(static_cast<double>(hits) / static_cast<double>(bits), 0.9e-2);
    EXPECT_LE(static_cast<double>(hits) / static_cast<double>(bits), 1.1e-2);
}

TEST(DamageAus, LostAusKeepTheirPlaceWithAnFPadOnlyPad) {
    const std::vector<Frame> aus = numbered_aus();
    // The element's first byte, a count of 2 and two zeroed F-PAD bytes. A sent AU has at least
    // 150 bytes, so it can't be mistaken for this one.
    const Frame lost_au = {0x80, 0x02, 0x00, 0x00};
    for (DamageKind kind : {DamageKind::LostRandom, DamageKind::LostBursts}) {
        const std::vector<Frame> damaged = damage_aus(aus, {kind, 0.10}, 5);
        ASSERT_EQ(damaged.size(), aus.size());
        size_t lost_count = 0;
        for (size_t i = 0; i < aus.size(); ++i) {
            if (damaged[i] == lost_au)
                ++lost_count;
            else
                EXPECT_EQ(damaged[i], aus[i]) << "AU " << i;
        }
        EXPECT_GE(lost_count, kFrames * 8 / 100);
        EXPECT_LE(lost_count, kFrames * 12 / 100);
    }
    const std::vector<Frame> dropped = damage_aus(aus, {DamageKind::Dropped, 0.05}, 5);
    EXPECT_LT(dropped.size(), aus.size());
    EXPECT_EQ(damage_aus(aus, Damage{}, 1), aus);
}

}  // namespace
}  // namespace korvane::test
