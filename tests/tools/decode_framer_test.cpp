// The MP2 framer: frames found whole, in order, through garbage, damage,
// a truncated tail and any read size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "support/frames.h"
#include "tools/input/mp2_framer.h"

namespace korvane::test {
namespace {

using namespace korvane::tool;

using Bytes = std::vector<uint8_t>;

TEST(DecodeFramerHeader, AcceptsExactlyTheDabLayerIIHeaders) {
    struct Row {
        std::array<uint8_t, 3> bytes;
        bool ok;
        int khz, kbps;
        size_t length;
        const char *note;
    };
    // A frame length is 144 * kbps / khz: 144 * 384 / 48 = 1152 bytes and 144 * 8 / 24 = 48. In
    // the second byte, 0xFD stands for 48 kHz streams and 0xF5 for 24 kHz ones, while 0xFC and
    // 0xF4 are the same with a header CRC. The upper half of the third byte selects the bit rate,
    // and the next two bits the sampling rate.
    static const Row rows[] = {
        {{0xFF, 0xFD, 0xE4}, true, 48, 384, 1152, "48 kHz, highest rate"},
        {{0xFF, 0xFC, 0x14}, true, 48, 32, 96, "48 kHz, lowest rate, header CRC present"},
        {{0xFF, 0xFD, 0x86}, true, 48, 128, 384, "padding bit does not change the length"},
        {{0xFF, 0xF5, 0xE4}, true, 24, 160, 960, "24 kHz, highest rate"},
        {{0xFF, 0xF4, 0x14}, true, 24, 8, 48, "24 kHz, lowest rate"},
        {{0xFF, 0xFD, 0x04}, false, 0, 0, 0, "free format"},
        {{0xFF, 0xFD, 0xF4}, false, 0, 0, 0, "forbidden bit rate index"},
        {{0xFF, 0xFD, 0x80}, false, 0, 0, 0, "44.1 kHz"},
        {{0xFF, 0xFD, 0x88}, false, 0, 0, 0, "32 kHz"},
        {{0xFF, 0xFD, 0x8C}, false, 0, 0, 0, "reserved sampling index"},
        {{0xFF, 0xF5, 0x80}, false, 0, 0, 0, "22.05 kHz"},
        {{0xFF, 0xFB, 0x84}, false, 0, 0, 0, "Layer III"},
        {{0xFF, 0xFF, 0x84}, false, 0, 0, 0, "Layer I"},
        {{0xFF, 0xE5, 0x84}, false, 0, 0, 0, "sync word 0xFFE (MPEG 2.5)"},
        {{0xFE, 0xFD, 0x84}, false, 0, 0, 0, "broken sync word"},
    };
    for (const Row &row : rows) {
        Mp2Header h;
        EXPECT_EQ(mp2_parse_header(ByteSpan(row.bytes.data(), row.bytes.size()), h), row.ok) << row.note;
        // The zeros in the refused rows are placeholders; the header's fields are compared for
        // accepted rows alone.
        if (!row.ok) continue;
        EXPECT_EQ(h.khz, row.khz) << row.note;
        EXPECT_EQ(h.kbps, row.kbps) << row.note;
        EXPECT_EQ(h.length, row.length) << row.note;
    }
    // Both bytes are a good start, so the refusal comes from the length: three bytes are needed.
    const uint8_t two[] = {0xFF, 0xFD};
    Mp2Header h;
    EXPECT_FALSE(mp2_parse_header(ByteSpan(two, 2), h)) << "two bytes are no header";
}

// A stream of distinct frames (a counter in the audio bytes) and the frames.
struct Stream {
    // The frames joined end to end, before a test cuts or damages them; frames keeps the untouched
    // originals to compare with.
    Bytes bytes;
    std::vector<Bytes> frames;
};

Stream make_stream(const FrameShape &shape, size_t count) {
    Stream s;
    for (size_t i = 0; i < count; ++i) {
        Bytes f = test::no_xpad_frame(shape);
        // The counter makes the frames differ, so a lost, doubled or swapped frame shows in the
        // comparison. Two bytes keep up to 65536 frames apart.
        f[10] = static_cast<uint8_t>(i);
        f[11] = static_cast<uint8_t>(i >> 8);
        s.frames.push_back(f);
        s.bytes.insert(s.bytes.end(), f.begin(), f.end());
    }
    return s;
}

// Random bytes that hold 0xFF often, so that the scanner meets false syncs.
Bytes garbage(size_t n, uint32_t seed) {
    // mt19937 gives the same numbers for a seed on all platforms, so a failure can be repeated.
    // Other seeds or lengths give other bytes, which might hold a chain of headers by chance.
    std::mt19937 rng(seed);
    Bytes g(n);
    for (auto &b : g) b = (rng() % 4 == 0) ? 0xFF : static_cast<uint8_t>(rng());
    return g;
}

// Frame lists compared by count and first difference (a full dump is huge).
::testing::AssertionResult same_frames(const std::vector<Bytes> &got, const std::vector<Bytes> &want) {
    // The count goes first, which also keeps the index in the loop below inside both lists.
    if (got.size() != want.size())
        return ::testing::AssertionFailure() << got.size() << " frames, expected " << want.size();
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i]) return ::testing::AssertionFailure() << "frame " << i << " differs";
    return ::testing::AssertionSuccess();
}

struct Result {
    std::vector<Bytes> frames;
    // Overwritten by the first call of next(); afterwards it holds the status that ended the run.
    FramerStatus status = FramerStatus::Frame;
    uint64_t skipped = 0;
    uint64_t consumed = 0;
};

// Every frame the framer delivers, in order.
void take_frames(Mp2Framer &framer, Result &r) {
    // Calls next() until it returns something other than Frame, and that last status stays in the
    // result. Each frame is copied at once, so the list does not depend on what the framer does
    // with its memory at the next call.
    while ((r.status = framer.next()) == FramerStatus::Frame)
        r.frames.emplace_back(framer.frame().data(), framer.frame().data() + framer.frame().size());
    // The framer's own count must agree with what it delivered, in each test that goes through
    // here.
    EXPECT_EQ(framer.frames(), r.frames.size());
    r.skipped = framer.skipped_bytes();
    r.consumed = framer.bytes_consumed();
}

// Runs the framer over bytes handed out chunk bytes per read.
Result run(const Bytes &input, size_t chunk, size_t block = size_t{1} << 20) {
    size_t pos = 0;
    Mp2Framer framer(
        [&](uint8_t *buf, size_t n) -> long {
            // Hands out the least of what is asked for, the chunk and what is left. Zero means the
            // end of the input, so chunk must be at least 1, or the stream would seem to end at
            // once. Returning early also avoids a copy from an empty vector.
            const size_t take = std::min({n, chunk, input.size() - pos});
            if (take == 0) return 0;
            std::memcpy(buf, input.data() + pos, take);
            pos += take;
            return static_cast<long>(take);
        },
        block);
    Result r;
    take_frames(framer, r);
    return r;
}

// The same over the whole input at once, as a mapped file is read.
Result run_whole(const Bytes &input) {
    // The framer is given a view of the input, which must stay alive during the run. The result
    // holds copies, so it can be returned, and even a temporary input is fine.
    Mp2Framer framer{ByteSpan(input)};
    Result r;
    take_frames(framer, r);
    return r;
}

TEST(DecodeFramer, CleanStreamAtAnyReadSize) {
    // The frames are 384, 48 and 1152 bytes long, an ordinary size and both extremes.
    for (const FrameShape shape : {FrameShape{48, 128}, FrameShape{24, 8}, FrameShape{48, 384}}) {
        const Stream s = make_stream(shape, 40);
        // Reads of one byte split each header. 383 is one less than the 384-byte frame, so the
        // edge of the read moves back one byte per frame. 65536 is more than any of the three
        // streams holds, the longest being 40 * 1152 = 46080 bytes. The block of 4096 is no
        // multiple of 384 either.
        for (const size_t chunk : {size_t{1}, size_t{7}, size_t{383}, size_t{65536}}) {
            const Result r = run(s.bytes, chunk, 4096);
            EXPECT_EQ(r.status, FramerStatus::End);
            EXPECT_TRUE(same_frames(r.frames, s.frames))
                << shape.khz << " kHz " << shape.kbps << " kbit/s, reads of " << chunk;
            // Nothing skipped and all bytes consumed: together they show that no byte is lost or
            // counted twice.
            EXPECT_EQ(r.skipped, 0u);
            EXPECT_EQ(r.consumed, s.bytes.size());
        }
    }
}

TEST(DecodeFramer, ResynchronisesAfterGarbage) {
    const FrameShape shape{48, 128};
    const Stream s = make_stream(shape, 30);
    Bytes input = garbage(1000, 1);  // a pipe joined mid-stream
    size_t garbage_total = 1000;
    for (size_t i = 0; i < s.frames.size(); ++i) {
        input.insert(input.end(), s.frames[i].begin(), s.frames[i].end());
        // Garbage follows frames 3, 10, 17 and 24. Its length grows with i, from 50 + 37 * 3 = 161
        // bytes to 938, so the stream resumes at a different distance each time.
        if (i % 7 != 3) continue;
        Bytes g = garbage(50 + 37 * i, static_cast<uint32_t>(i));
        // A valid header right at the frame boundary (64 kbit/s, where the
        // stream has 128) that no header follows: not a frame.
        const uint8_t boundary[] = {0xFF, 0xFD, 0x44};
        std::copy(std::begin(boundary), std::end(boundary), g.begin());
        // A false sync: a valid header whose next header is missing.
        const uint8_t fake[] = {0xFF, 0xFD, 0x84, 0x00};
        // At 128 kbit/s this header promises 384 bytes, so a follower would have to stand 384
        // bytes further on. Offset 20 puts it inside the garbage, where the scanner meets it while
        // searching and not at a frame boundary.
        std::copy(std::begin(fake), std::end(fake), g.begin() + 20);
        input.insert(input.end(), g.begin(), g.end());
        // The false headers overwrite garbage bytes and add none, so the size of g is exactly what
        // must be skipped.
        garbage_total += g.size();
    }
    for (const size_t chunk : {size_t{1}, size_t{500}, size_t{1} << 20}) {
        const Result r = run(input, chunk, 4096);
        EXPECT_EQ(r.status, FramerStatus::End);
        EXPECT_TRUE(same_frames(r.frames, s.frames)) << "reads of " << chunk;
        // An exact total, since a false sync taken as a frame, or a real frame passed over, would
        // change it.
        EXPECT_EQ(r.skipped, garbage_total);
    }
    const Result whole = run_whole(input);
    EXPECT_EQ(whole.status, FramerStatus::End);
    EXPECT_TRUE(same_frames(whole.frames, s.frames)) << "whole input";
    EXPECT_EQ(whole.skipped, garbage_total) << "whole input";
}

TEST(DecodeFramer, DropsADamagedHeaderAndATruncatedTail) {
    const FrameShape shape{24, 48};
    Stream s = make_stream(shape, 12);
    // 144 * 48 / 24 = 288 bytes.
    const size_t L = s.frames[0].size();
    s.bytes[4 * L] = 0x7F;  // sync word of frame 4 broken
    // The last frame keeps half of its bytes, 144 of 288. Its header is whole, so it is the
    // missing body that must keep it from being delivered.
    s.bytes.resize(s.bytes.size() - L / 2);
    std::vector<Bytes> expected(s.frames.begin(), s.frames.end() - 1);
    // The last frame is already left out above, and index 4 is still that of the damaged frame.
    expected.erase(expected.begin() + 4);
    for (const Result &r : {run(s.bytes, 100), run_whole(s.bytes)}) {
        EXPECT_EQ(r.status, FramerStatus::End);
        EXPECT_TRUE(same_frames(r.frames, expected));
        // The whole of frame 4 and the rest of the cut one: 288 + 144 = 432 bytes. L - L / 2 is
        // what remains after the resize, also for an odd L.
        EXPECT_EQ(r.skipped, L + (L - L / 2));
        // Skipped bytes count as consumed, so the total reaches the end of the input in spite of
        // the damage.
        EXPECT_EQ(r.consumed, s.bytes.size());
    }
}

// While in step only a repeated header is taken without a second look; a
// header that changes, however slightly, is read afresh and still taken.
TEST(DecodeFramer, HeaderChangesInStep) {
    struct Row {
        size_t at;         // frame index where the change starts
        FrameShape after;  // shape of the frames from there on
        uint8_t or1, or2;  // bits set in header bytes 1 and 2 from there on
        const char *note;
    };
    // Padding and private bits change the header but not the frame length, so the next frame still
    // stands 384 bytes on. The other changes alter the length as well: 192 kbit/s gives 576 bytes,
    // 64 kbit/s gives 192, and 64 kbit/s at 24 kHz gives 384 again.
    static const Row rows[] = {
        {5, {48, 128}, 0x00, 0x02, "padding bit set"},  {5, {48, 128}, 0x00, 0x01, "private bit set"},
        {0, {48, 128}, 0x00, 0x00, "no change at all"}, {7, {48, 192}, 0x00, 0x00, "bit rate grows"},
        {7, {48, 64}, 0x00, 0x00, "bit rate falls"},    {6, {24, 64}, 0x00, 0x00, "sampling rate falls to 24 kHz"},
    };
    for (const Row &row : rows) {
        std::vector<Bytes> frames;
        Bytes input;
        for (size_t i = 0; i < 14; ++i) {
            Bytes f = test::no_xpad_frame(i < row.at ? FrameShape{48, 128} : row.after);
            f[10] = static_cast<uint8_t>(i);
            if (i >= row.at) {
                f[1] |= row.or1;
                f[2] |= row.or2;
            }
            // Applies to all rows, so even the one marked as unchanged has a header that differs
            // at frame 3 and returns to the old one at frame 4.
            if (i == 3) f[1] ^= 0x01;  // protection bit flipped in one frame only
            frames.push_back(f);
            input.insert(input.end(), f.begin(), f.end());
        }
        for (const Result &r : {run(input, 1000, 4096), run_whole(input)}) {
            EXPECT_EQ(r.status, FramerStatus::End) << row.note;
            EXPECT_TRUE(same_frames(r.frames, frames)) << row.note;
            // Zero shows that the framer stayed in step at the change and did not have to search
            // for the next frame.
            EXPECT_EQ(r.skipped, 0u) << row.note;
        }
    }
}

TEST(DecodeFramer, LastFrameNeedsNoFollower) {
    // A stream of one frame, 144 * 56 / 48 = 168 bytes, where the input ends just behind it and no
    // second header can confirm it.
    const Stream one = make_stream(FrameShape{48, 56}, 1);
    EXPECT_TRUE(same_frames(run(one.bytes, 64).frames, one.frames)) << "a single whole frame";
    Bytes tail = one.bytes;
    tail.push_back(0xFF);
    tail.push_back(0xFD);
    const Result r = run(tail, 64);
    EXPECT_TRUE(same_frames(r.frames, one.frames)) << "a header cut after two bytes follows";
    // The two bytes start like a header but are too few for one. They must not hold back the frame
    // before them, and they count as skipped.
    EXPECT_EQ(r.skipped, 2u);
}

TEST(DecodeFramer, NoFrameInTheFirst64KiBIsNotMp2) {
    const Stream s = make_stream(FrameShape{48, 128}, 5);
    EXPECT_EQ(run({}, 100).status, FramerStatus::NotMp2) << "empty input";
    EXPECT_EQ(run_whole({}).status, FramerStatus::NotMp2) << "empty input, whole";
    // Longer than the window of 65536 bytes, so the search gives up because of the limit and not
    // at the end of the input.
    Bytes text(70000, 'x');
    EXPECT_EQ(run(text, 4096).status, FramerStatus::NotMp2) << "text";
    EXPECT_EQ(run_whole(text).status, FramerStatus::NotMp2) << "text, whole";

    // The first frame starts at offset kFirstFrameWindow, the first position that is too late.
    // With one byte less, further down, the frame starts at the last position allowed and the
    // whole stream is delivered.
    Bytes late = garbage(Mp2Framer::kFirstFrameWindow, 9);
    late.insert(late.end(), s.bytes.begin(), s.bytes.end());
    const Result r = run(late, 4096);
    EXPECT_EQ(r.status, FramerStatus::NotMp2) << "first frame at 64 KiB";
    EXPECT_TRUE(r.frames.empty());

    Bytes in_time = garbage(Mp2Framer::kFirstFrameWindow - 1, 9);
    in_time.insert(in_time.end(), s.bytes.begin(), s.bytes.end());
    const Result ok = run(in_time, 4096);
    EXPECT_EQ(ok.status, FramerStatus::End) << "first frame just inside";
    EXPECT_TRUE(same_frames(ok.frames, s.frames));
    EXPECT_EQ(run_whole(late).status, FramerStatus::NotMp2) << "first frame at 64 KiB, whole";
    EXPECT_TRUE(same_frames(run_whole(in_time).frames, s.frames)) << "first frame just inside, whole";
}

TEST(DecodeFramer, ReadErrorEndsAfterTheFramesBefore) {
    const Stream s = make_stream(FrameShape{48, 128}, 4);
    size_t pos = 0;
    Mp2Framer framer([&](uint8_t *buf, size_t n) -> long {
        // Fails only after all four frames were handed out, like a device that breaks in the
        // middle of a stream. errno is set just before the return, where the framer can pick it
        // up.
        if (pos >= s.bytes.size()) {
            errno = EIO;
            return -1;
        }
        const size_t take = std::min(n, s.bytes.size() - pos);
        std::memcpy(buf, s.bytes.data() + pos, take);
        pos += take;
        return static_cast<long>(take);
    });
    size_t frames = 0;
    FramerStatus st;
    while ((st = framer.next()) == FramerStatus::Frame) ++frames;
    EXPECT_EQ(st, FramerStatus::ReadError);
    // The fourth frame has no follower, only the error, and must still be delivered before the
    // error is reported.
    EXPECT_EQ(frames, 4u);
    // The framer keeps the error number itself, so a later call that changes errno cannot spoil
    // the message.
    EXPECT_EQ(framer.read_errno(), EIO);
}

// An ID3v2 tag of size bytes after its header (a cover picture inside),
// with a footer when asked.
Bytes id3v2_tag(size_t size, bool footer) {
    // The size is spread over four bytes with seven bits each, so that none has its top bit set.
    // 102400, for example, becomes 0, 6, 32, 0, as 6 * 16384 + 32 * 128 = 102400. It does not
    // count the ten bytes of the header.
    Bytes tag = {'I',
                 'D',
                 '3',
                 4,
                 0,
                 static_cast<uint8_t>(footer ? 0x10 : 0x00),
                 static_cast<uint8_t>(size >> 21 & 0x7F),
                 static_cast<uint8_t>(size >> 14 & 0x7F),
                 static_cast<uint8_t>(size >> 7 & 0x7F),
                 static_cast<uint8_t>(size & 0x7F)};
    const Bytes body = garbage(size, 77);  // 0xFF bytes and false syncs galore
    tag.insert(tag.end(), body.begin(), body.end());
    // The footer repeats the header with its three letters reversed. Its ten bytes are not in the
    // size either, so a tag of 3000 takes 3020 bytes, and a reader that ignores the flag would
    // stop ten bytes short.
    if (footer) tag.insert(tag.end(), {'3', 'D', 'I', 4, 0, 0x10, tag[6], tag[7], tag[8], tag[9]});
    return tag;
}

// An APE tag: header, items of item_bytes, footer.
Bytes ape_tag(size_t item_bytes) {
    const auto header = [item_bytes](bool is_header) {
        // The size field counts the items and the footer but not the header: 700 bytes of items
        // give 732, while the whole tag takes 764.
        const uint32_t size = static_cast<uint32_t>(item_bytes + 32);
        // Bit 31 says that the tag has a header, and bit 29 marks this block as the header. The
        // footer differs from it in that bit alone.
        const uint32_t flags = (uint32_t{1} << 31) | (is_header ? uint32_t{1} << 29 : 0);
        Bytes h = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X', 0xD0, 0x07, 0, 0};
        // Size, item count and flags follow, each with the low byte first. With the 12 bytes
        // before them that makes 24, and the resize adds 8 zero bytes to reach 32.
        for (const uint32_t v : {size, uint32_t{1}, flags})
            for (int i = 0; i < 4; ++i) h.push_back(static_cast<uint8_t>(v >> (8 * i)));
        h.resize(32, 0);
        return h;
    };
    Bytes tag = header(true);
    const Bytes items = garbage(item_bytes, 78);
    tag.insert(tag.end(), items.begin(), items.end());
    const Bytes footer = header(false);
    tag.insert(tag.end(), footer.begin(), footer.end());
    return tag;
}

Bytes id3v1_tag() {
    Bytes tag = {'T', 'A', 'G'};
    // An ID3v1 tag has a fixed 128 bytes and no size field. Filling it with 0xFF puts possible
    // sync bytes at each position.
    tag.resize(128, 0xFF);
    return tag;
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Tags of audio files are passed over by their sizes, wherever a frame could
// begin: a cover picture larger than the first-frame window in front, a tag
// between two joined files, APE and ID3v1 tags at the end.
TEST(DecodeFramer, PassesOverAudioFileTags) {
    const Stream a = make_stream(FrameShape{48, 128}, 12);
    const Stream b = make_stream(FrameShape{48, 128}, 9);
    std::vector<Bytes> both = a.frames;
    both.insert(both.end(), b.frames.begin(), b.frames.end());
    // Larger than the 64 KiB in which the first frame must appear, so the first row passes only if
    // tag bytes do not count towards that window.
    const Bytes big = id3v2_tag(100 * 1024, false);
    const Bytes footed = id3v2_tag(3000, true);
    const Bytes ape = ape_tag(700);
    const Bytes v1 = id3v1_tag();
    struct Row {
        Bytes input;
        std::vector<Bytes> frames;
        uint64_t tag_bytes;
        const char *note;
    };
    // In the last row the ID3v1 tag stands in the middle of the input, directly followed by
    // another tag, and is still counted in tag_bytes. The APE tag there ends the input without an
    // ID3v1 tag behind it.
    const Row rows[] = {
        {joined({big, a.bytes}), a.frames, big.size(), "ID3v2 of 100 KiB in front"},
        {joined({footed, a.bytes}), a.frames, footed.size(), "ID3v2 with a footer"},
        {joined({footed, big, a.bytes}), a.frames, footed.size() + big.size(), "two ID3v2 tags"},
        {joined({a.bytes, v1}), a.frames, v1.size(), "ID3v1 at the end"},
        {joined({a.bytes, ape, v1}), a.frames, ape.size() + v1.size(), "APE and ID3v1 at the end"},
        {joined({big, a.bytes, v1, footed, b.bytes, ape}), both, big.size() + v1.size() + footed.size() + ape.size(),
         "two tagged files joined"},
    };
    for (const Row &row : rows) {
        // Reads of 333 bytes split the tags and their headers, so a tag has to be passed over
        // across many reads; the other size sets no limit of its own.
        for (const size_t chunk : {size_t{333}, size_t{1} << 20}) {
            size_t pos = 0;
            Mp2Framer framer(
                [&](uint8_t *buf, size_t n) -> long {
                    const size_t take = std::min({n, chunk, row.input.size() - pos});
                    std::memcpy(buf, row.input.data() + pos, take);
                    pos += take;
                    return static_cast<long>(take);
                },
                4096);
            Result r;
            take_frames(framer, r);
            EXPECT_EQ(r.status, FramerStatus::End) << row.note;
            EXPECT_TRUE(same_frames(r.frames, row.frames)) << row.note << ", reads of " << chunk;
            EXPECT_EQ(framer.tag_bytes(), row.tag_bytes) << row.note;
            // Tag bytes are part of the skipped bytes, so equal numbers mean that no byte was
            // skipped outside a tag.
            EXPECT_EQ(r.skipped, row.tag_bytes) << row.note << ": nothing else skipped";
        }
        const Result whole = run_whole(row.input);
        EXPECT_TRUE(same_frames(whole.frames, row.frames)) << row.note << ", whole";
    }
    // Bytes that merely begin like a tag are not one.
    Bytes fake_v1 = joined({a.bytes, id3v1_tag(), Bytes(5, 0)});  // not the last 128 bytes
    // 128 bytes of the tag and the 5 zeros: all that follows the last frame is skipped.
    EXPECT_EQ(run(fake_v1, 4096).skipped, 133u);
    // The size bytes carry seven bits each, so one with its top bit set cannot belong to a tag. A
    // length of 0 means that no tag starts here.
    EXPECT_EQ(audio_tag_length(ByteSpan(Bytes{'I', 'D', '3', 4, 0, 0, 0x80, 0, 0, 0})), 0u) << "size byte >= 0x80";
    EXPECT_EQ(audio_tag_length(ByteSpan(Bytes{'I', 'D', '3', 0xFF, 0, 0, 0, 0, 0, 0})), 0u) << "version 0xFF";
}

// Layer II at a rate DAB does not use is still no DAB stream, but the
// framer tells which rate it saw.
TEST(DecodeFramer, TellsTheRateOfLayerIIFramesDabDoesNotUse) {
    struct Row {
        uint8_t b1, b2;
        size_t length;  // frame length without padding
        int rate_hz;
        const char *note;
    };
    // The lengths are 144 * bit rate / sampling rate, rounded down: 144 * 128000 / 44100 gives
    // 417, and 144 * 64000 / 11025 gives 835. The same rate bits mean 128 kbit/s in MPEG-1 and 64
    // in the other two.
    static const Row rows[] = {
        {0xFD, 0x80, 417, 44100, "MPEG-1 at 44.1 kHz, 128 kbit/s"},
        {0xFD, 0x88, 576, 32000, "MPEG-1 at 32 kHz, 128 kbit/s"},
        {0xF5, 0x80, 417, 22050, "MPEG-2 at 22.05 kHz, 64 kbit/s"},
        {0xF5, 0x88, 576, 16000, "MPEG-2 at 16 kHz, 64 kbit/s"},
        {0xE5, 0x80, 835, 11025, "MPEG 2.5 at 11.025 kHz, 64 kbit/s"},
    };
    for (const Row &row : rows) {
        Bytes input;
        // Even the shortest frames add up to 200 * 417 + 100 = 83500 bytes, more than the
        // first-frame window, so the framer gives up on a stream that is still running.
        for (int i = 0; i < 200; ++i) {
            // Padded every other frame, as an encoder keeps the average rate.
            const bool padded = i % 2 == 1;
            Bytes f(row.length + (padded ? 1 : 0), 0x00);
            f[0] = 0xFF;
            f[1] = row.b1;
            // The bit must agree with the extra byte added above. A framer that ignored it would
            // look for the next header one byte too early.
            f[2] = static_cast<uint8_t>(row.b2 | (padded ? 0x02 : 0x00));
            input.insert(input.end(), f.begin(), f.end());
        }
        for (const size_t chunk : {size_t{100}, size_t{1} << 20}) {
            size_t pos = 0;
            Mp2Framer framer([&](uint8_t *buf, size_t n) -> long {
                const size_t take = std::min({n, chunk, input.size() - pos});
                std::memcpy(buf, input.data() + pos, take);
                pos += take;
                return static_cast<long>(take);
            });
            Result r;
            take_frames(framer, r);
            // The status is the same as for plain text, and the rate is the one thing that tells
            // the two cases apart.
            EXPECT_EQ(r.status, FramerStatus::NotMp2) << row.note;
            EXPECT_EQ(framer.foreign_rate_hz(), row.rate_hz) << row.note;
        }
    }
    // One such header with nothing after it is no stream of any rate.
    Bytes lone(70000, 'x');
    // At 128 kbit/s and 44.1 kHz the next header would have to stand at 100 + 417 = 517, where the
    // input holds 'x'.
    lone[100] = 0xFF, lone[101] = 0xFD, lone[102] = 0x80;
    Mp2Framer framer{ByteSpan(lone)};
    EXPECT_EQ(framer.next(), FramerStatus::NotMp2);
    // Zero stands for no rate seen, so one stray header in other data does not lead to a wrong
    // hint.
    EXPECT_EQ(framer.foreign_rate_hz(), 0);
}

}  // namespace
}  // namespace korvane::test
