// The decode loop's unit reader: which format a stream is taken as, from a
// mapped file and from a pipe in pieces of any size, and the units it gives.
#include "tools/input/audio_units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "support/frames.h"
#include "tools/encode/stream_builder.h"

namespace korvane::tool {
using namespace korvane::encode;
namespace {

using Bytes = std::vector<uint8_t>;

// At this shape a frame is 3 x 128 = 384 bytes, and the reader should give one unit for it.
Bytes layer_two(size_t frames) {
    Bytes out;
    for (size_t i = 0; i < frames; ++i) {
        const Bytes f = test::no_xpad_frame(test::FrameShape{48, 128});
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

// A DAB+ superframe lasts 120 ms, so at 48 kbit/s it takes 720 bytes. Three seconds give 25
// superframes and, at six access units each, 150 units.
Bytes dabplus(double seconds) {
    BuildStreamPlan plan;
    plan.codec = BuildStreamCodec::DabPlus;
    plan.dabplus.kbps = 48;
    plan.duration_s = seconds;
    Bytes out;
    BuildStreamStats stats;
    build_stream(
        plan,
        [&out](const Bytes &b) {
            out.insert(out.end(), b.begin(), b.end());
            return true;
        },
        stats);
    return out;
}

// The standard fixes the sequence of mt19937, so a seed gives the same bytes on all platforms and
// a failure can be repeated.
Bytes noise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto &x : b) x = static_cast<uint8_t>(rng());
    return b;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// What a whole run comes to, so that runs over the same bytes read in different ways can be
// compared.
struct Outcome {
    bool dabplus = false;
    UnitStatus last = UnitStatus::End;
    uint64_t units = 0;
    uint64_t skipped = 0;
};

// Reads units until another status comes, which stays in last. On the way it checks that a unit's
// format agrees with the reader's and that time never runs backwards. The format and the skipped
// bytes are read after the loop, when they are final.
Outcome run(AudioUnitReader &reader) {
    Outcome o;
    AudioUnit unit;
    uint64_t previous_time = 0;
    while ((o.last = reader.next(unit)) == UnitStatus::Unit) {
        EXPECT_EQ(unit.dabplus, reader.dabplus());
        EXPECT_GE(unit.time_ms, previous_time);
        previous_time = unit.time_ms;
        ++o.units;
    }
    o.dabplus = reader.dabplus();
    o.skipped = reader.skipped_bytes();
    return o;
}

Outcome whole(const Bytes &stream, InputFormat format = InputFormat::Auto) {
    AudioUnitReader reader(format, ByteSpan(stream));
    return run(reader);
}

// Plays a pipe that hands out at most chunk bytes a call, fewer when the reader asks for less or
// the stream runs out. A return of 0 is the end of the input. The callback holds at by reference,
// so at must outlive the reader.
Outcome piped(const Bytes &stream, size_t chunk, InputFormat format = InputFormat::Auto) {
    size_t at = 0;
    AudioUnitReader reader(format, [&](uint8_t *buf, size_t n) -> long {
        const size_t take = std::min({n, chunk, stream.size() - at});
        if (take > 0) std::memcpy(buf, stream.data() + at, take);
        at += take;
        return static_cast<long>(take);
    });
    return run(reader);
}

TEST(AudioUnits, TheFormatThatStartsFirstWins) {
    const Bytes mp2 = layer_two(200);  // 76,800 bytes
    const Bytes dab = dabplus(6.0);    // 50 superframes of 720 bytes, 300 AUs
    struct Case {
        const char *name;
        Bytes stream;
        bool dabplus;
        uint64_t units;
        UnitStatus last;
    };
    // Once a format is found, the reader stays with it: with both formats joined, the units of the
    // second are not counted. Noise in front costs no units, and NotRecognised is expected where
    // no format ever appears.
    const Case cases[] = {
        {"LayerTwo", mp2, false, 200, UnitStatus::End},
        {"DabPlus", dab, true, 300, UnitStatus::End},
        {"DabPlusAfterNoise", join({noise(5000, 1), dab}), true, 300, UnitStatus::End},
        {"LayerTwoAfterNoise", join({noise(3000, 2), mp2}), false, 200, UnitStatus::End},
        {"DabPlusThenLayerTwo", join({dab, mp2}), true, 300, UnitStatus::End},
        {"LayerTwoThenDabPlus", join({mp2, dab}), false, 200, UnitStatus::End},
        {"Noise", noise(100000, 3), false, 0, UnitStatus::NotRecognised},
        {"Empty", Bytes(), false, 0, UnitStatus::NotRecognised},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The largest chunk is longer than any of the streams, while 333 bytes is less than one
        // MP2 frame (384) or superframe (720), so units must be put together from several reads.
        for (const Outcome &o :
             {whole(c.stream), piped(c.stream, 1000000), piped(c.stream, 4096), piped(c.stream, 333)}) {
            EXPECT_EQ(o.dabplus, c.dabplus);
            EXPECT_EQ(o.units, c.units);
            EXPECT_EQ(o.last, c.last);
        }
    }
}

// A named format is not swapped for the one the bytes hold: the wrong name ends in NotRecognised,
// whether mapped or piped.
TEST(AudioUnits, ANamedFormatIsTakenAsNamed) {
    const Bytes dab = dabplus(3.0);
    EXPECT_EQ(whole(dab, InputFormat::Mp2).last, UnitStatus::NotRecognised);
    EXPECT_EQ(piped(dab, 500, InputFormat::Mp2).last, UnitStatus::NotRecognised);
    const Outcome o = piped(dab, 500, InputFormat::DabPlus);
    EXPECT_TRUE(o.dabplus);
    EXPECT_EQ(o.units, 150u);
    EXPECT_EQ(whole(layer_two(50), InputFormat::DabPlus).last, UnitStatus::NotRecognised);
}

// A pipe that fails after its first bytes: the error comes after the units
// read before it, as from a framer reading the pipe itself.
TEST(AudioUnits, AReadErrorAfterTheHeadIsReported) {
    const Bytes dab = dabplus(3.0);
    // Counts the reads: the first succeeds with up to 5,000 bytes, and those after it fail with
    // EIO.
    size_t calls = 0;
    AudioUnitReader reader(InputFormat::Auto, [&](uint8_t *buf, size_t n) -> long {
        if (calls++ > 0) {
            errno = EIO;
            return -1;
        }
        const size_t take = std::min(n, size_t{5000});
        std::memcpy(buf, dab.data(), take);
        return static_cast<long>(take);
    });
    const Outcome o = run(reader);
    EXPECT_TRUE(o.dabplus);
    EXPECT_EQ(o.last, UnitStatus::ReadError);
    EXPECT_EQ(reader.read_errno(), EIO);
    // Integer division: 5,000 bytes hold 6 whole superframes, so 36 units. The remaining 680 bytes
    // are a part of the seventh and give none.
    EXPECT_EQ(o.units, 5000 / 720 * 6);
}

}  // namespace
}  // namespace korvane::tool
