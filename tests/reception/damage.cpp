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

namespace {

// The one damage loop over units of either kind: pad_range(unit) gives where
// bit errors may fall, lose(unit) what is left of a lost one.
template <typename PadRange, typename Lose>
std::vector<Frame> damage_units(const std::vector<Frame> &units, const Damage &damage, uint64_t seed,
                                PadRange pad_range, Lose lose_unit) {
    Random random(mix(seed, damage));
    std::vector<Frame> out;
    out.reserve(units.size());
    size_t burst_left = 0;
    for (const Frame &original : units) {
        switch (damage.kind) {
        case DamageKind::None: out.push_back(original); break;
        case DamageKind::BitErrors: {
            Frame &unit = out.emplace_back(original);
            const PadBytes range = pad_range(unit);
            for (size_t i = range.first; i < range.first + range.count; ++i)
                for (int bit = 0; bit < 8; ++bit)
                    if (random.chance(damage.level)) unit[i] = static_cast<uint8_t>(unit[i] ^ (1u << bit));
            break;
        }
        case DamageKind::LostRandom:
            out.push_back(original);
            if (random.chance(damage.level)) lose_unit(out.back());
            break;
        case DamageKind::LostBursts:
            // A burst starts at a unit not already in one with probability
            // q = p / (5 - 4p): units then stay whole for (1 - q) / q units
            // on average between bursts of 5, so that the share p is lost.
            out.push_back(original);
            if (burst_left == 0 && random.chance(damage.level / (kBurstFrames - (kBurstFrames - 1) * damage.level)))
                burst_left = kBurstFrames;
            if (burst_left > 0) {
                lose_unit(out.back());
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

// A data stream element (id 4, instance tag 0, no byte alignment) of count 2:
// F-PAD 00 00, no X-PAD.
const Frame kLostAu = {0x80, 0x02, 0x00, 0x00};

}  // namespace

std::vector<Frame> damage_frames(const std::vector<Frame> &frames, const StreamShape &shape, const Damage &damage,
                                 uint64_t seed) {
    return damage_units(
        frames, damage, seed,
        [&shape](const Frame &frame) {
            const size_t area = shape.pad_area < frame.size() ? shape.pad_area : frame.size();
            return PadBytes{frame.size() - area, area};
        },
        lose);
}

PadBytes pad_bytes_of_au(const Frame &au) {
    // id_syn_ele (3 bits) 4, element_instance_tag (4), data_byte_align_flag
    // (1), count (8), esc_count (8) when count is 255; the AU starts byte
    // aligned, so the data bytes do too.
    if (au.size() < 2 || (au[0] >> 5) != 4) return {};
    size_t first = 2;
    size_t count = au[1];
    if (count == 255) {
        if (au.size() < 3) return {};
        count += au[2];
        first = 3;
    }
    if (count > au.size() - first) return {};
    return {first, count};
}

std::vector<Frame> damage_aus(const std::vector<Frame> &aus, const Damage &damage, uint64_t seed) {
    return damage_units(aus, damage, seed, pad_bytes_of_au, [](Frame &au) { au = kLostAu; });
}

}  // namespace korvane::test
