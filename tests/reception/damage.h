// Reception damage applied to a stream of Layer II frames, deterministic for a
// seed: bit errors in the PAD area, frames lost (their content gone, their
// place kept) at random or in bursts, and frames dropped (removed, so that the
// frames on either side meet).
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

}  // namespace korvane::test
