// Reception damage applied to a stream of Layer II frames or of DAB+ access
// units, deterministic for a seed: bit errors in the PAD area, frames (AUs)
// lost (their content gone, their place kept) at random or in bursts, and
// frames (AUs) dropped (removed, so that the ones on either side meet).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::test {

using Frame = std::vector<uint8_t>;

enum class DamageKind { None, BitErrors, LostRandom, LostBursts, Dropped };

struct Damage {
    DamageKind kind = DamageKind::None;
    double level = 0;  // bit error rate, or the share of frames lost or dropped
};

// "bit errors 1e-3", "lost in bursts of 5, 10 %", ...
std::string damage_name(const Damage &damage);

// Frames lost in one burst.
constexpr size_t kBurstFrames = 5;

// Where the PAD lies in every frame of a stream: the last pad_area bytes
// (X-PAD in use, ScF-CRC, F-PAD). Bit errors fall only there.
struct StreamShape {
    size_t pad_area = 0;
};

// SplitMix64: the same numbers on every target and with every library.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next();
    // True with probability p (0 to 1), by integer comparison only.
    bool chance(double p);
    // 0 to n - 1.
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }

private:
    uint64_t state_;
};

// The damaged stream; the seed is mixed with the damage so that levels differ.
std::vector<Frame> damage_frames(const std::vector<Frame> &frames, const StreamShape &shape, const Damage &damage,
                                 uint64_t seed);

// A DAB+ access unit (its raw_data_block, CRC left off) carries its PAD in a
// data stream element first (TS 102 563, 5.4). The data bytes of that element
// (X-PAD in use, then F-PAD) are the AU's PAD area: bit errors fall only
// there; the element's header and the audio stay, as a Layer II frame's header
// does. An AU without such an element takes no bit error.
// A lost AU keeps its place as an AU whose PAD is F-PAD 00 00 only, what a
// lost Layer II frame reads as; a dropped AU is taken out.
std::vector<Frame> damage_aus(const std::vector<Frame> &aus, const Damage &damage, uint64_t seed);

// Where the PAD element's data bytes of an AU lie: [first, first + count), or
// count 0 when the AU does not start with one that fits.
struct PadBytes {
    size_t first = 0;
    size_t count = 0;
};
PadBytes pad_bytes_of_au(const Frame &au);

}  // namespace korvane::test
