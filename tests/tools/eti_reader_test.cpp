// The ETI(NI) reader: the reference recording frame by frame in all three
// file forms and through a pipe, and copies of it damaged in each way the
// reader must survive (FSYNC lost, header and MST CRC failures, lengths
// that do not fit, a sub-channel named twice, a cut tail).
#include "tools/input/eti_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "support/streams.h"

namespace korvane::tool {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kFrame = kEtiFrameBytes;

const Bytes &reference() {
    static const Bytes bytes = [] {
        const auto path = test::shared_file("streams/eti-public.eti");
        return path ? test::read_file(*path) : Bytes();
    }();
    return bytes;
}

#define REFERENCE_OR_SKIP()                                                                  \
    if (reference().empty()) GTEST_SKIP() << "reference file streams/eti-public.eti absent"; \
    const Bytes &ref = reference()

// The first n raw frames of the reference.
Bytes first_frames(const Bytes &ref, size_t n) { return Bytes(ref.begin(), ref.begin() + long(n * kFrame)); }

// Bytes of a raw frame in use: up to TIST, without the padding.
size_t used_bytes(const uint8_t *frame) { return eti_frame_used_bytes(uint16_t(((frame[6] & 7) << 8) | frame[7])); }

// The streamed form of raw frames; framed adds the frame count in front.
Bytes to_streamed(const Bytes &raw, bool framed) {
    Bytes out;
    const size_t n = raw.size() / kFrame;
    if (framed)
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
    for (size_t f = 0; f < n; ++f) {
        const uint8_t *p = raw.data() + f * kFrame;
        const size_t len = used_bytes(p);
        out.push_back(uint8_t(len));
        out.push_back(uint8_t(len >> 8));
        out.insert(out.end(), p, p + len);
    }
    return out;
}

// Rewrites the EOH CRC of the raw frame at offset after a header change.
void reseal_header(Bytes &bytes, size_t offset) {
    const size_t nst = bytes[offset + 5] & 0x7F;
    const size_t eoh = offset + 8 + 4 * nst;
    const uint16_t crc = eti_crc16(ByteSpan(bytes.data() + offset + 4, eoh + 2 - offset - 4));
    bytes[eoh + 2] = uint8_t(crc >> 8);
    bytes[eoh + 3] = uint8_t(crc);
}

struct Read {
    EtiStatus end = EtiStatus::End;
    EtiForm form = EtiForm::Unknown;
    EtiCounts counts;
    std::vector<uint8_t> fcts;
    std::vector<Bytes> streams[5];  // sub-channels 1 to 4, by frame
};

Read read_all(EtiReader &reader) {
    Read r;
    EtiStatus s;
    while ((s = reader.next()) == EtiStatus::Frame) {
        const EtiFrame &f = reader.frame();
        r.fcts.push_back(f.fct);
        for (int id = 1; id <= 4; ++id) {
            const EtiStream *st = f.stream(id);
            r.streams[id].emplace_back(st ? Bytes(st->data.data(), st->data.data() + st->data.size()) : Bytes());
        }
    }
    r.end = s;
    r.form = reader.form();
    r.counts = reader.counts();
    return r;
}

Read read_whole(const Bytes &bytes) {
    EtiReader reader{ByteSpan(bytes)};
    return read_all(reader);
}

// Through a pipe that hands out at most chunk bytes per read.
Read read_piped(const Bytes &bytes, size_t chunk) {
    size_t at = 0;
    EtiReader reader(
        [&](uint8_t *buf, size_t n) -> long {
            const size_t k = std::min({n, chunk, bytes.size() - at});
            std::memcpy(buf, bytes.data() + at, k);
            at += k;
            return long(k);
        },
        4 * kFrame);
    return read_all(reader);
}

TEST(EtiReader, ReferenceRecordingFrameByFrame) {
    REFERENCE_OR_SKIP();
    EtiReader reader{ByteSpan(ref)};
    ASSERT_EQ(reader.next(), EtiStatus::Frame);
    const EtiFrame &f = reader.frame();
    EXPECT_EQ(f.err, 0xFF);
    EXPECT_EQ(f.fsync, kEtiFsyncEven);
    EXPECT_EQ(f.fct, 5) << "the manifest's first FCT";
    EXPECT_TRUE(f.ficf);
    EXPECT_EQ(f.mid, 1) << "mode I";
    EXPECT_EQ(f.fic.size(), 96u);
    ASSERT_EQ(f.nst, 4);
    struct Want {
        int scid, sad, tpl;
        size_t bytes;
    };
    // Start and size per the manifest; TPL 0x12 is UEP, 0x22 EEP (EN 300 799, 5.3.2).
    static const Want want[] = {{1, 0, 18, 240}, {2, 58, 18, 480}, {3, 174, 34, 144}, {4, 210, 34, 264}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(f.streams[i].scid, want[i].scid);
        EXPECT_EQ(f.streams[i].sad, want[i].sad);
        EXPECT_EQ(f.streams[i].tpl, want[i].tpl);
        EXPECT_EQ(f.streams[i].data.size(), want[i].bytes);
    }
    EXPECT_TRUE(f.mst_crc_ok);

    const Read all = read_whole(ref);
    EXPECT_EQ(all.end, EtiStatus::End);
    EXPECT_EQ(all.form, EtiForm::Raw);
    EXPECT_EQ(all.counts.frames, 3771u);
    EXPECT_EQ(all.counts.header_crc + all.counts.mst_crc + all.counts.sync_losses + all.counts.skipped_bytes +
                  all.counts.bad_structure + all.counts.truncated + all.counts.fsync_not_alternating,
              0u);
    for (size_t i = 1; i < all.fcts.size(); ++i) ASSERT_EQ(all.fcts[i], (all.fcts[i - 1] + 1) % 250) << "frame " << i;

    // The multiplexer carries each input from its byte 0: sub-channel 1 over
    // the first 2,070 frames is stereo80-sls.mp2 byte for byte.
    const auto mp2 = test::shared_file("streams/stereo80-sls.mp2");
    if (!mp2) GTEST_SKIP() << "reference file streams/stereo80-sls.mp2 absent";
    const Bytes input = test::read_file(*mp2);
    Bytes carried;
    for (size_t i = 0; i < 2070; ++i) carried.insert(carried.end(), all.streams[1][i].begin(), all.streams[1][i].end());
    EXPECT_TRUE(carried == input);
}

struct FormCase {
    const char *name;
    int form;      // 0 raw, 1 streamed, 2 framed
    size_t chunk;  // 0: the whole input at once, else a pipe with reads of at most chunk bytes
};

class EtiReaderForms : public ::testing::TestWithParam<FormCase> {};

TEST_P(EtiReaderForms, EveryFormGivesTheSameFrames) {
    REFERENCE_OR_SKIP();
    const FormCase &c = GetParam();
    const Bytes raw = first_frames(ref, 200);
    const Bytes input = c.form == 0 ? raw : to_streamed(raw, c.form == 2);
    const Read want = read_whole(raw);
    const Read got = c.chunk == 0 ? read_whole(input) : read_piped(input, c.chunk);
    static const EtiForm forms[] = {EtiForm::Raw, EtiForm::Streamed, EtiForm::Framed};
    EXPECT_EQ(got.form, forms[c.form]);
    EXPECT_EQ(got.end, EtiStatus::End);
    EXPECT_EQ(got.counts.frames, 200u);
    EXPECT_EQ(got.counts.skipped_bytes, 0u);
    EXPECT_EQ(got.counts.truncated, 0u);
    EXPECT_EQ(got.fcts, want.fcts);
    for (int id = 1; id <= 4; ++id) EXPECT_TRUE(got.streams[id] == want.streams[id]) << "sub-channel " << id;
}

INSTANTIATE_TEST_SUITE_P(Forms, EtiReaderForms,
                         ::testing::Values(FormCase{"raw", 0, 0}, FormCase{"streamed", 1, 0}, FormCase{"framed", 2, 0},
                                           FormCase{"raw_pipe_1000", 0, 1000}, FormCase{"streamed_pipe_7", 1, 7},
                                           FormCase{"framed_pipe_6145", 2, 6145}),
                         [](const auto &info) { return std::string(info.param.name); });

// One kind of damage to the first 50 frames, and what the reader must count.
struct Damage {
    const char *name;
    void (*apply)(Bytes &);
    uint64_t frames, header_crc, mst_crc, bad_structure, duplicate, sync_losses, truncated;
    // The fcts delivered must be those of the undamaged frames but these.
    std::vector<size_t> lost;
};

void corrupt_fc(Bytes &b) { b[10 * kFrame + 4] ^= 0x01; }     // FCT of frame 10
void corrupt_mst(Bytes &b) { b[10 * kFrame + 600] ^= 0x40; }  // a sub-channel byte
void corrupt_fsync(Bytes &b) { b[10 * kFrame + 2] ^= 0xFF; }  // FSYNC of frame 10
void insert_garbage(Bytes &b) { b.insert(b.begin() + long(21 * kFrame), 1000, 0x07); }
void cut_tail(Bytes &b) { b.resize(49 * kFrame + 700); }            // the last frame ends mid-MST
void drop_head(Bytes &b) { b.erase(b.begin(), b.begin() + 1000); }  // a pipe joined mid-frame
void nst_too_big(Bytes &b) {
    b[10 * kFrame + 5] = 0x80 | 100;
    reseal_header(b, 10 * kFrame);
}
void stl_too_big(Bytes &b) {
    b[10 * kFrame + 8 + 4 * 3 + 2] |= 0x03;  // STL of sub-channel 4 past the main stream
    reseal_header(b, 10 * kFrame);
}
void scid_twice(Bytes &b) {
    uint8_t *stc = &b[10 * kFrame + 8];
    stc[4] = uint8_t((stc[4] & 0x03) | (1 << 2));  // the second STC names sub-channel 1 again
    reseal_header(b, 10 * kFrame);
}

class EtiReaderDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(EtiReaderDamage, CountsAndSurvives) {
    REFERENCE_OR_SKIP();
    const Damage &d = GetParam();
    const Bytes clean = first_frames(ref, 50);
    Bytes bytes = clean;
    d.apply(bytes);
    const Read want = read_whole(clean);
    for (int streamed = 0; streamed < 2; ++streamed) {
        SCOPED_TRACE(streamed ? "streamed form" : "raw form");
        // The streamed form of the same damage: rebuilt from the damaged raw
        // frames where the damage keeps them whole.
        if (streamed && (d.apply == insert_garbage || d.apply == cut_tail || d.apply == drop_head)) continue;
        const Bytes input = streamed ? to_streamed(bytes, false) : bytes;
        const Read got = read_whole(input);
        EXPECT_EQ(got.end, EtiStatus::End);
        EXPECT_EQ(got.counts.frames, d.frames);
        EXPECT_EQ(got.counts.header_crc, d.header_crc);
        EXPECT_EQ(got.counts.mst_crc, d.mst_crc);
        EXPECT_EQ(got.counts.bad_structure, d.bad_structure);
        EXPECT_EQ(got.counts.duplicate_stream, d.duplicate);
        EXPECT_EQ(got.counts.sync_losses, d.sync_losses);
        EXPECT_EQ(got.counts.truncated, d.truncated);
        std::vector<uint8_t> fcts;
        for (size_t i = 0; i < want.fcts.size(); ++i)
            if (std::find(d.lost.begin(), d.lost.end(), i) == d.lost.end()) fcts.push_back(want.fcts[i]);
        EXPECT_EQ(got.fcts, fcts);
        // Every frame delivered carries the undamaged sub-channel bytes,
        // except the one whose MST was hit.
        if (d.apply != corrupt_mst)
            for (size_t i = 0, j = 0; i < want.fcts.size(); ++i) {
                if (std::find(d.lost.begin(), d.lost.end(), i) != d.lost.end()) continue;
                for (int id = 1; id <= 4; ++id) ASSERT_TRUE(got.streams[id][j] == want.streams[id][i]);
                ++j;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EtiReaderDamage,
                         ::testing::Values(Damage{"header_crc", corrupt_fc, 49, 1, 0, 0, 0, 0, 0, {10}},
                                           Damage{"mst_crc", corrupt_mst, 50, 0, 1, 0, 0, 0, 0, {}},
                                           Damage{"fsync_lost", corrupt_fsync, 49, 0, 0, 0, 0, 1, 0, {10}},
                                           Damage{"garbage_between_frames", insert_garbage, 50, 0, 0, 0, 0, 1, 0, {}},
                                           Damage{"cut_short", cut_tail, 49, 0, 0, 0, 0, 0, 1, {49}},
                                           Damage{"joined_mid_frame", drop_head, 49, 0, 0, 0, 0, 0, 0, {0}},
                                           Damage{"nst_does_not_fit", nst_too_big, 49, 0, 0, 1, 0, 0, 0, {10}},
                                           Damage{"stl_does_not_fit", stl_too_big, 49, 0, 0, 1, 0, 0, 0, {10}},
                                           Damage{"subchannel_named_twice", scid_twice, 49, 0, 0, 0, 1, 0, 0, {10}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(EtiReader, OtherInputsAreNotEti) {
    REFERENCE_OR_SKIP();
    const auto mp2 = test::shared_file("streams/stereo80-sls.mp2");
    if (!mp2) GTEST_SKIP() << "reference file streams/stereo80-sls.mp2 absent";
    const Bytes audio = test::read_file(*mp2);
    struct Row {
        const char *name;
        Bytes bytes;
        bool eti;
    };
    Bytes noise(100000);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t((i * 2654435761u) >> 13);
    const Row rows[] = {
        {"layer II stream", audio, false},
        {"noise", noise, false},
        {"empty", Bytes(), false},
        {"FSYNC alone", Bytes{0xFF, 0x07, 0x3A, 0xB6, 0x00}, false},
        {"one raw frame", first_frames(ref, 1), true},
        {"framed", to_streamed(first_frames(ref, 3), true), true},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(EtiReader::looks_like_eti(ByteSpan(row.bytes)), row.eti) << row.name;
        EtiReader reader{ByteSpan(row.bytes)};
        const Read got = read_all(reader);
        EXPECT_EQ(got.end, row.eti ? EtiStatus::End : EtiStatus::NotEti) << row.name;
    }
}

}  // namespace
}  // namespace korvane::tool
