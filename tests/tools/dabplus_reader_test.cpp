// The DAB+ superframe reader: the reference streams exactly as their
// manifests count them, the header and its start table, and damage: bursts
// the Reed-Solomon code corrects and bursts it cannot, AU CRC failures,
// garbage, lost sync, a cut tail and input that is no DAB+ at all.
#include "tools/input/dabplus_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/manifest.h"
#include "support/streams.h"

namespace korvane::tool {
namespace {

using Bytes = std::vector<uint8_t>;

// One access unit as the callback received it. The bytes are copied out, so they stay valid
// whatever the reader does with its buffer afterwards.
struct Delivered {
    uint64_t index;
    uint64_t time_ms;
    Bytes data;
};

// What one pass over a stream gave: the access units in order of delivery, the status that ended
// the pass and the reader's counters at that point. Tests compare two of these, one from a clean
// stream and one from a damaged or differently read one.
struct ReadRun {
    DabPlusStatus last = DabPlusStatus::End;
    std::vector<Delivered> aus;
    uint64_t superframes = 0, lost = 0, crc_errors = 0, corrected = 0, uncorrectable = 0, skipped = 0;
    size_t s = 0;
    SuperframeHeader header;
};

// Drives a reader to its end. One call of next may hand several AUs to the callback before it
// returns, and any status other than Superframe ends the loop and is kept in last. The counters
// are fetched only after that, so they cover the whole input, a cut tail included.
ReadRun finish_run(DabPlusReader &reader) {
    ReadRun run;
    DabPlusStatus status;
    // All the work is done in the callback, which is why the loop body is empty.
    while ((status = reader.next([&run](const DabPlusAu &au) {
               run.aus.push_back({au.index, au.time_ms, Bytes(au.data.data(), au.data.data() + au.data.size())});
           })) == DabPlusStatus::Superframe) {
    }
    run.last = status;
    run.superframes = reader.superframes();
    run.lost = reader.superframes_lost();
    run.crc_errors = reader.au_crc_errors();
    run.corrected = reader.rs_corrected_bytes();
    run.uncorrectable = reader.rs_uncorrectable();
    run.skipped = reader.skipped_bytes();
    run.s = reader.subchannel_units();
    run.header = reader.header();
    return run;
}

// The reader works on a view of the caller's bytes, which outlive it here because the run is
// finished before returning.
ReadRun read_whole(const Bytes &stream) {
    DabPlusReader reader{ByteSpan(stream)};
    return finish_run(reader);
}

// Through a reader function that returns at most chunk bytes a call.
ReadRun read_piecewise(const Bytes &stream, size_t chunk) {
    size_t at = 0;
    DabPlusReader reader([&](uint8_t *buf, size_t n) -> long {
        // The smallest of what is asked for, the chunk and what is left. With a chunk of 977 and a
        // stream of 1000 bytes, large requests get 977, then 23, then 0 once the stream is used
        // up.
        const size_t take = std::min({n, chunk, stream.size() - at});
        std::memcpy(buf, stream.data() + at, take);
        at += take;
        return static_cast<long>(take);
    });
    return finish_run(reader);
}

// The base name of a stream and its manifest, and the value of s the reader must work out from the
// bytes alone. A superframe is 120 x s bytes, 110 x s of audio and 10 x s of parity, so s = 6
// means 720 bytes, 660 of them audio.
struct Reference {
    const char *name;
    size_t s;
};
const Reference kReferences[] = {{"dabp-public-48k", 6}, {"dabp-public-88k", 11}, {"dabp-public-categories", 8}};

class DabPlusReference : public ::testing::TestWithParam<Reference> {
protected:
    // A skip in SetUp keeps the test body from running, so the tests below can count on both files
    // having been loaded.
    void SetUp() override {
        const std::string base = std::string("streams/") + GetParam().name;
        const auto stream = test::shared_file(base + ".dabp");
        const auto manifest = test::shared_file(base + ".json");
        if (!stream || !manifest) GTEST_SKIP() << "reference stream " << base << " absent";
        bytes_ = test::read_file(*stream);
        json_ = test::read_text(*manifest);
    }
    Bytes bytes_;
    std::string json_;
};

TEST_P(DabPlusReference, EverySuperframeAndAuAsTheManifestCounts) {
    const ReadRun run = read_whole(bytes_);
    EXPECT_EQ(run.last, DabPlusStatus::End);
    EXPECT_EQ(run.s, GetParam().s);
    EXPECT_EQ(static_cast<long>(run.superframes), *test::manifest_number(json_, {"superframe_count"}));
    EXPECT_EQ(static_cast<long>(run.aus.size()), *test::manifest_number(json_, {"au_count"}));
    // The reference streams are undamaged, so any count other than zero here means the reader
    // found fault with good data or lost its place in it.
    EXPECT_EQ(run.crc_errors, 0u);
    EXPECT_EQ(run.corrected, 0u);
    EXPECT_EQ(run.uncorrectable, 0u);
    EXPECT_EQ(run.skipped, 0u);
    EXPECT_EQ(run.lost, 0u);
    // The codec fields sit in a nested object, which is cut out first so that the keys are looked
    // up inside it.
    const std::string aac = test::manifest_object(json_, "aac");
    EXPECT_EQ(run.header.dac_rate, *test::manifest_number(aac, {"dac_rate"}));
    EXPECT_EQ(run.header.sbr_flag, *test::manifest_number(aac, {"sbr_flag"}));
    EXPECT_EQ(run.header.ps_flag, *test::manifest_number(aac, {"ps_flag"}));
    EXPECT_EQ(run.header.aac_channel_mode, *test::manifest_number(aac, {"aac_channel_mode"}));
    EXPECT_EQ(run.header.mpeg_surround_config, *test::manifest_number(aac, {"mpeg_surround_config"}));
    EXPECT_EQ(static_cast<long>(run.header.au_count), *test::manifest_number(aac, {"aus_per_superframe"}));
    EXPECT_EQ(static_cast<long>(run.header.au_start[0]), *test::manifest_number(aac, {"first_au_start"}));
    // Indexes count up from 0; times step by 120 ms / AUs per superframe.
    const uint64_t count = run.header.au_count;
    for (size_t i = 0; i < run.aus.size(); ++i) {
        ASSERT_EQ(run.aus[i].index, i);
        // Whole superframes count 120 ms each and the remainder is a share of the next one. With 3
        // AUs per superframe, index 4 gives 1 * 120 + 1 * 120 / 3 = 160 ms.
        ASSERT_EQ(run.aus[i].time_ms, i / count * 120 + i % count * 120 / count);
    }
    const long shortest = *test::manifest_number(json_, {"au_bytes_incl_crc_min"});
    const long longest = *test::manifest_number(json_, {"au_bytes_incl_crc_max"});
    for (const Delivered &au : run.aus) {
        // The manifest's sizes include the two CRC bytes, which the delivered data leaves out.
        ASSERT_GE(static_cast<long>(au.data.size()) + 2, shortest);
        ASSERT_LE(static_cast<long>(au.data.size()) + 2, longest);
    }
}

TEST_P(DabPlusReference, AnyReadSizeGivesTheSameAus) {
    const ReadRun whole = read_whole(bytes_);
    // Single bytes put a read boundary at every position, 977 falls out of step with the
    // superframe length, and 65536 spans many superframes in one read.
    for (size_t chunk : {size_t{1}, size_t{977}, size_t{65536}}) {
        const ReadRun piecewise = read_piecewise(bytes_, chunk);
        ASSERT_EQ(piecewise.aus.size(), whole.aus.size()) << chunk;
        for (size_t i = 0; i < whole.aus.size(); ++i) ASSERT_EQ(piecewise.aus[i].data, whole.aus[i].data) << i;
    }
}

// The reference encoder's parity is this code's: encoding the first 110 x s
// bytes of each superframe gives the parity it sent.
TEST_P(DabPlusReference, ParityIsTheCodesParity) {
    const size_t s = GetParam().s;
    const SuperframeRs rs;
    // Takes every 37th superframe as a sample. Stepping by a fixed length works because these
    // streams start on a superframe boundary and have nothing between superframes.
    for (size_t at = 0; at + superframe_bytes(s) <= bytes_.size(); at += 37 * superframe_bytes(s)) {
        Bytes sf(bytes_.begin() + static_cast<long>(at), bytes_.begin() + static_cast<long>(at + superframe_bytes(s)));
        Bytes recoded = sf;
        // The parity is blanked first, so a match can only come from what encode writes.
        std::fill(recoded.begin() + static_cast<long>(audio_super_frame_bytes(s)), recoded.end(), 0);
        rs.encode(recoded.data(), s);
        ASSERT_EQ(recoded, sf) << "superframe at " << at;
    }
}

// Damage in one superframe: a burst of 5 x s bytes puts 5 errors in every
// codeword, which the code corrects; 6 x s bytes put 6 in each, beyond it.
TEST_P(DabPlusReference, BurstsTheCodeCorrectsAndBurstsItCannot) {
    const size_t s = GetParam().s;
    const ReadRun clean = read_whole(bytes_);
    const size_t count = clean.header.au_count;
    struct Burst {
        size_t superframe, offset, length;
        bool corrected;
    };
    // Neighbouring bytes belong to different codewords, which is how a burst spreads out. For s =
    // 6, 30 bytes put 5 errors in each of the 6 codewords and 36 bytes put 6. The superframes lie
    // apart from each other, so each burst is judged on its own.
    const Burst bursts[] = {{10, 0, 5 * s, true},         // the Fire code and header
                            {20, 400, 5 * s, true},       // inside the AUs
                            {30, 110 * s, 10 * s, true},  // the parity alone: nothing to correct
                            {40, 0, 6 * s, false},
                            {50, 300, 12 * s, false}};
    Bytes damaged = bytes_;
    // XOR with a non-zero value changes every byte it touches, so the number of errors is exactly
    // the burst's length.
    for (const Burst &b : bursts)
        for (size_t i = 0; i < b.length; ++i) damaged[b.superframe * superframe_bytes(s) + b.offset + i] ^= 0xA5;
    const ReadRun run = read_whole(damaged);
    // Parity damage under intact AUs is left alone: nothing runs the code.
    EXPECT_EQ(run.corrected, 2 * 5 * s);
    // Counted in codewords, not bytes: two superframes with s failing codewords each, so 12 for s
    // = 6.
    EXPECT_EQ(run.uncorrectable, 2 * s);
    // What was delivered equals the clean AU of the same index.
    size_t j = 0;
    std::vector<bool> seen(clean.aus.size(), false);
    // j only moves forward through the clean AUs. An index lower than the one before, or one the
    // clean stream lacks, runs j to the end and fails the assertion.
    for (const Delivered &au : run.aus) {
        while (j < clean.aus.size() && clean.aus[j].index != au.index) ++j;
        ASSERT_LT(j, clean.aus.size()) << "AU " << au.index << " out of order or invented";
        ASSERT_EQ(au.data, clean.aus[j].data) << "AU " << au.index;
        seen[j] = true;
    }
    // A corrected superframe must have delivered all its AUs, while one beyond repair must lack at
    // least one.
    for (const Burst &b : bursts) {
        bool all = true;
        for (size_t k = 0; k < count; ++k) all = all && seen[b.superframe * count + k];
        EXPECT_EQ(all, b.corrected) << "superframe " << b.superframe;
    }
    // The totals must balance: an AU that isn't delivered has to appear as a CRC error, and a
    // superframe that isn't delivered as a lost one.
    EXPECT_EQ(run.aus.size() + run.crc_errors, clean.aus.size());
    EXPECT_EQ(run.superframes + run.lost, clean.superframes);
}

// An AU whose CRC fails while the Reed-Solomon code sees nothing wrong (its
// parity made over the damaged bytes): that AU alone is not delivered.
TEST_P(DabPlusReference, AuFailingItsCrcIsTheOnlyOneLost) {
    const size_t s = GetParam().s;
    const ReadRun clean = read_whole(bytes_);
    const size_t count = clean.header.au_count;
    Bytes damaged = bytes_;
    uint8_t *sf = damaged.data() + 7 * superframe_bytes(s);
    SuperframeHeader h;
    ASSERT_TRUE(superframe_parse_header(ByteSpan(sf, 11), audio_super_frame_bytes(s), h));
    // Flips one bit inside AU 1 of superframe 7. The start comes from the parsed header, since it
    // differs from stream to stream.
    sf[h.au_start[1] + 5] ^= 0x10;
    // Without new parity the code would simply repair the flipped bit and the CRC would pass.
    SuperframeRs().encode(sf, s);
    const ReadRun run = read_whole(damaged);
    EXPECT_EQ(run.crc_errors, 1u);
    EXPECT_EQ(run.corrected, 0u);
    ASSERT_EQ(run.aus.size(), clean.aus.size() - 1);
    EXPECT_EQ(run.aus[7 * count].index, 7 * count);
    // The lost AU keeps its index, so the next one delivered is two further on. Even with 2 AUs
    // per superframe this holds: 7 * 2 + 2 = 16 is the first AU of superframe 8.
    EXPECT_EQ(run.aus[7 * count + 1].index, 7 * count + 2);
}

// Garbage in front and between two superframes, and bytes lost in one: the
// reader finds the stream again and delivers every AU it can.
TEST_P(DabPlusReference, FindsTheStreamAgainAfterGarbageAndLostBytes) {
    const size_t length = superframe_bytes(GetParam().s);
    const ReadRun clean = read_whole(bytes_);
    // A fixed seed gives the same garbage on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    Bytes junk(1000);
    for (auto &b : junk) b = static_cast<uint8_t>(rng());
    Bytes stream(junk);
    stream.insert(stream.end(), bytes_.begin(), bytes_.begin() + static_cast<long>(100 * length));
    stream.insert(stream.end(), junk.begin(), junk.begin() + 333);
    // Superframe 100 loses its last 50 bytes.
    stream.insert(stream.end(), bytes_.begin() + static_cast<long>(100 * length),
                  bytes_.begin() + static_cast<long>(101 * length - 50));
    stream.insert(stream.end(), bytes_.begin() + static_cast<long>(101 * length), bytes_.end());
    // Both ways of feeding the reader have to recover alike, from one span and from reads of 4096
    // bytes.
    for (const ReadRun &run : {read_whole(stream), read_piecewise(stream, 4096)}) {
        EXPECT_EQ(run.superframes, clean.superframes - 1);
        EXPECT_EQ(run.aus.size(), clean.aus.size() - clean.header.au_count);
        std::vector<Bytes> expected, got;
        // Leaves out the AUs of the shortened superframe. The comparison is by content and order,
        // not by index, so it doesn't depend on how indexes are given out across a gap.
        for (const Delivered &au : clean.aus)
            if (au.index / clean.header.au_count != 100) expected.push_back(au.data);
        for (const Delivered &au : run.aus) got.push_back(au.data);
        EXPECT_EQ(got, expected);
        // The garbage in front, the garbage in the middle and what remains of the shortened
        // superframe: for s = 6 that is 1000 + 333 + 670 = 2003 bytes at least.
        EXPECT_GE(run.skipped, 1000u + 333 + length - 50);
    }
}

TEST_P(DabPlusReference, SuperframeCutShortAtTheEndIsNotDelivered) {
    const size_t length = superframe_bytes(GetParam().s);
    const ReadRun clean = read_whole(bytes_);
    // From one missing byte to a single byte left over, with a cut of 11 bytes and one of half a
    // superframe between. The remainder counts as skipped: cutting 11 of 720 bytes leaves 709.
    for (size_t cut : {size_t{1}, size_t{11}, length / 2, length - 1}) {
        const Bytes stream(bytes_.begin(), bytes_.end() - static_cast<long>(cut));
        const ReadRun run = read_whole(stream);
        EXPECT_EQ(run.last, DabPlusStatus::End);
        EXPECT_EQ(run.superframes, clean.superframes - 1) << cut;
        EXPECT_EQ(run.aus.size(), clean.aus.size() - clean.header.au_count) << cut;
        EXPECT_EQ(run.skipped, length - cut) << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, DabPlusReference, ::testing::ValuesIn(kReferences), [](const auto &info) {
    std::string name = info.param.name;
    // GoogleTest doesn't allow hyphens in test names.
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

TEST(DabPlusNotDabPlus, GarbageAndLayerIIAreRefused) {
    std::mt19937 rng(3);
    Bytes junk(200000);
    for (auto &b : junk) b = static_cast<uint8_t>(rng());
    EXPECT_EQ(read_whole(junk).last, DabPlusStatus::NotDabPlus);
    EXPECT_EQ(read_piecewise(junk, 5000).last, DabPlusStatus::NotDabPlus);
    // An all-zero header asks for four AUs, but its start entries are all 0 and so don't ascend.
    const Bytes zeros(100000, 0);
    EXPECT_EQ(read_whole(zeros).last, DabPlusStatus::NotDabPlus) << "zeros pass the Fire code, not the table";
    // Empty input is refused as well: End is what a stream gives once superframes have been found
    // in it.
    EXPECT_EQ(read_whole(Bytes()).last, DabPlusStatus::NotDabPlus);
    for (const char *name : {"streams/mono48-short.mp2", "streams/stereo80-sls.mp2"}) {
        const auto path = test::shared_file(name);
        if (!path) continue;
        EXPECT_EQ(read_whole(test::read_file(*path)).last, DabPlusStatus::NotDabPlus) << name;
    }
}

// The Fire code of the first superframe of dabp-public-48k, and the start
// table rules on made-up headers.
TEST(DabPlusHeader, FireCodeOfAKnownHeader) {
    const uint8_t header[] = {0x7D, 0x18, 0x68, 0x0D, 0x81, 0xB0, 0x01, 0x40, 0x42, 0x80, 0xA3};
    // The first two bytes carry the code, which is computed over the bytes after them, hence the
    // offset of 2.
    EXPECT_EQ(fire_code(header + 2), 0x7D18);
    EXPECT_TRUE(fire_code_ok(ByteSpan(header, sizeof header)));
    EXPECT_FALSE(fire_code_ok(ByteSpan(header, sizeof header - 1))) << "too short to check";
    uint8_t flipped[sizeof header];
    // Walks all 88 bits, highest bit of each byte first, so errors in the two code bytes
    // themselves must be noticed too.
    for (size_t bit = 0; bit < 8 * sizeof header; ++bit) {
        std::memcpy(flipped, header, sizeof header);
        flipped[bit / 8] ^= static_cast<uint8_t>(0x80 >> bit % 8);
        EXPECT_FALSE(fire_code_ok(ByteSpan(flipped, sizeof flipped))) << "bit " << bit;
    }
}

TEST(DabPlusHeader, StartTableRules) {
    struct Row {
        const char *note;
        int dac, sbr;
        std::vector<size_t> starts;  // AUs 1 .. count - 1
        size_t asf;
        bool ok;
    };
    // The rows sit on both sides of each limit. An AU has to be longer than its 2 CRC bytes: in
    // 660 bytes a last start of 658 leaves 2 and is refused, while 657 leaves 3 and passes.
    const Row rows[] = {
        {"two AUs", 0, 1, {100}, 220, true},
        {"three AUs", 1, 1, {216, 432}, 660, true},
        {"four AUs", 0, 0, {50, 100, 150}, 220, true},
        {"six AUs", 1, 0, {197, 395, 593, 791, 989}, 1210, true},
        {"out of order", 1, 1, {432, 216}, 660, false},
        {"equal starts", 1, 1, {216, 216}, 660, false},
        {"past the audio super frame", 1, 1, {216, 661}, 660, false},
        {"at the end of it", 1, 1, {216, 660}, 660, false},
        {"last AU only its CRC", 1, 1, {216, 658}, 660, false},
        {"AU of CRC and one byte", 1, 1, {216, 657}, 660, true},
        {"first AU inside the header", 1, 0, {10, 395, 593, 791, 989}, 1210, false},
        {"first AU no longer than its CRC", 0, 1, {7}, 220, false},
        {"audio super frame shorter than the header", 1, 0, {20, 30, 40, 50, 60}, 10, false},
    };
    for (const Row &row : rows) {
        SuperframeHeader h;
        h.dac_rate = row.dac;
        h.sbr_flag = row.sbr;
        h.au_count = superframe_au_count(row.dac, row.sbr);
        // The number of AUs follows from the two flags, so a row with too many or too few starts
        // is a mistake in the table and stops the test.
        ASSERT_EQ(row.starts.size() + 1, h.au_count) << row.note;
        for (size_t k = 0; k < row.starts.size(); ++k) h.au_start[k + 1] = row.starts[k];
        uint8_t bytes[11] = {};
        superframe_write_header(h, bytes);
        SuperframeHeader parsed;
        ASSERT_EQ(superframe_parse_header(ByteSpan(bytes, sizeof bytes), row.asf, parsed), row.ok) << row.note;
        // A refused header has no parsed values worth comparing.
        if (!row.ok) continue;
        EXPECT_EQ(parsed.au_count, h.au_count) << row.note;
        EXPECT_EQ(parsed.au_start[0], superframe_first_au_start(h.au_count)) << row.note;
        for (size_t k = 1; k < h.au_count; ++k) EXPECT_EQ(parsed.au_start[k], h.au_start[k]) << row.note;
        // The entry after the last AU holds the end of the audio super frame, so the length of AU
        // k is au_start[k + 1] - au_start[k] for the last one as well.
        EXPECT_EQ(parsed.au_start[h.au_count], row.asf) << row.note;
    }
    SuperframeHeader h;
    EXPECT_FALSE(superframe_parse_header(ByteSpan(), 660, h)) << "no bytes";
}

}  // namespace
}  // namespace korvane::tool
