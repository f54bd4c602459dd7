#include "damage.h"

#include <cmath>
#include <cstdio>

namespace korvane::test {

namespace {

// A lost frame keeps its 4-byte header (the receiver knows its length and
// place) and nothing else: the PAD decoder sees a frame without PAD.
constexpr size_t kHeaderBytes = 4;

void lose(Frame &frame) {
    for (size_t i = kHeaderBytes; i < frame.size(); ++i) frame[i] = 0;
}

uint64_t mix(uint64_t seed, const Damage &damage) {
    Random r(seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(damage.kind));
    return r.next() ^ static_cast<uint64_t>(damage.level * 1e9);
}

}  // namespace

uint64_t Random::next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

bool Random::chance(double p) {
    if (p <= 0) return false;
    if (p >= 1) return true;
    // p in units of 2^-64, computed exactly enough in double for p >= 2^-52.
    const auto threshold = static_cast<uint64_t>(std::ldexp(p, 64));
    return next() < threshold;
}

std::string damage_name(const Damage &damage) {
    char text[64];
    switch (damage.kind) {
    case DamageKind::None: return "none";
    case DamageKind::BitErrors: std::snprintf(text, sizeof text, "bit errors %.0e", damage.level); break;
    case DamageKind::LostRandom: std::snprintf(text, sizeof text, "lost at random %.0f %%", damage.level * 100); break;
    case DamageKind::LostBursts:
        std::snprintf(text, sizeof text, "lost in bursts of %zu %.0f %%", kBurstFrames, damage.level * 100);
        break;
    case DamageKind::Dropped: std::snprintf(text, sizeof text, "dropped %.0f %%", damage.level * 100); break;
    }
    return text;
}

std::vector<Frame> damage_frames(const std::vector<Frame> &frames, const StreamShape &shape, const Damage &damage,
                                 uint64_t seed) {
    Random random(mix(seed, damage));
    std::vector<Frame> out;
    out.reserve(frames.size());
    size_t burst_left = 0;
    for (const Frame &original : frames) {
        switch (damage.kind) {
        case DamageKind::None: out.push_back(original); break;
        case DamageKind::BitErrors: {
            Frame &frame = out.emplace_back(original);
            const size_t area = shape.pad_area < frame.size() ? shape.pad_area : frame.size();
            for (size_t i = frame.size() - area; i < frame.size(); ++i)
                for (int bit = 0; bit < 8; ++bit)
                    if (random.chance(damage.level)) frame[i] = static_cast<uint8_t>(frame[i] ^ (1u << bit));
            break;
        }
        case DamageKind::LostRandom:
            out.push_back(original);
            if (random.chance(damage.level)) lose(out.back());
            break;
        case DamageKind::LostBursts:
            // A burst starts at a frame not already in one with probability
            // q = p / (5 - 4p): frames then stay whole for (1 - q) / q frames
            // on average between bursts of 5, so that the share p is lost.
            out.push_back(original);
            if (burst_left == 0 && random.chance(damage.level / (kBurstFrames - (kBurstFrames - 1) * damage.level)))
                burst_left = kBurstFrames;
            if (burst_left > 0) {
                lose(out.back());
                --burst_left;
            }
            break;
        case DamageKind::Dropped:
            if (!random.chance(damage.level)) out.push_back(original);
            break;
        }
    }
    return out;
}

}  // namespace korvane::test
