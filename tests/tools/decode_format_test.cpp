// Stream time, SHA-256 and the exact shape of the output records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/streams.h"
#include "tools/decode/events.h"
#include "tools/decode/json_line.h"
#include "tools/decode/sha256.h"
#include "tools/decode/slide_facts.h"
#include "tools/decode/stream_time.h"

namespace korvane::test {
namespace {

using namespace korvane::tool;

// A frame lasts 24 ms at 48 kHz and 48 ms at 24 kHz, so frame 250 falls at 6000 or 12000 ms.
// 3723004 ms splits into 3600000 + 120000 + 3000 + 4, which fills each field with a different
// value.
TEST(DecodeFormat, StreamTime) {
    EXPECT_EQ(format_stream_time(0), "00:00:00.000");
    EXPECT_EQ(format_stream_time(250 * frame_duration_ms(48)), "00:00:06.000") << "frame 250 at 48 kHz";
    EXPECT_EQ(format_stream_time(250 * frame_duration_ms(24)), "00:00:12.000") << "frame 250 at 24 kHz";
    EXPECT_EQ(format_stream_time(3723004), "01:02:03.004");
    EXPECT_EQ(format_stream_time(59999), "00:00:59.999");
    EXPECT_EQ(format_stream_time(360000000), "100:00:00.000") << "hours grow past two digits";
}

TEST(DecodeFormat, Sha256KnownDigests) {
    struct Row {
        std::string message;
        const char *digest;
        const char *note;
    };
    // The lengths sit around the padding edge. SHA-256 adds one marker byte and an eight-byte
    // length, so 55 bytes fill a block exactly (55 + 1 + 8 = 64) while 56 need a second one. The
    // same happens at 120 bytes, where 120 + 9 = 129 runs one byte past two blocks.
    const Row rows[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", "empty (FIPS 180-4 examples)"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", "one block"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1", "448 bits: padding takes a block"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318", "longest one-block"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a", "length spills"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34", "63"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb", "a whole block"},
        {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0", "65"},
        {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c",
         "two blocks + spill"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0", "a million"},
    };
    for (const Row &row : rows) {
        const std::vector<uint8_t> bytes(row.message.begin(), row.message.end());
        EXPECT_EQ(sha256_hex(ByteSpan(bytes)), row.digest) << row.note;
    }
}

// A re-sent slide takes its digest and pixel size from the body seen before,
// but only a body equal byte for byte: one of the same size that differs in a
// single byte, or any body after it left the bounded store, is computed
// afresh. Every answer must equal what the digest and the JPEG probe give.
TEST(DecodeFormat, SlideFactsOfResentSlides) {
    using Body = std::vector<uint8_t>;
    // A real picture is needed, since the pixel size is compared as well as the digest.
    const Body jpeg = read_file(std::string(KORVANE_SOURCE_DIR) + "/examples/slide1-sunset.jpg");
    ASSERT_GT(jpeg.size(), 100u);
    Body flipped_last = jpeg;
    // One changed bit at either end catches a comparison that looks at the size alone or stops
    // short of the first or last byte.
    flipped_last.back() ^= 0x01;
    Body flipped_first = jpeg;
    flipped_first.front() ^= 0x80;
    // One byte above the limit, the smallest body that is not kept.
    const Body huge(SlideFactsCache::kMaxBytes + 1, 0x5A);
    std::vector<Body> filler;  // distinct bodies that push the first out of the store
    // Each filler has the size of the JPEG, so size cannot tell them apart. The fill byte does, as
    // long as kMaxEntries is not above 256, where uint8_t(i) would repeat.
    for (size_t i = 0; i < SlideFactsCache::kMaxEntries; ++i) filler.push_back(Body(jpeg.size(), uint8_t(i)));

    struct Step {
        // Points into the bodies above, so filler must not grow or move once the steps are built.
        const Body *body;
        bool computed;  // false: taken from the store
        const char *note;
    };
    // The order matters, because each step depends on what the earlier ones left in the store. The
    // third look at the JPEG comes after two changed copies and must still find it, so these
    // copies may not replace it.
    std::vector<Step> steps = {
        {&jpeg, true, "first sight"},
        {&jpeg, false, "re-sent"},
        {&flipped_last, true, "same size, last byte differs"},
        {&flipped_first, true, "same size, first byte differs"},
        {&jpeg, false, "re-sent after others"},
        {&huge, true, "too large to keep"},
        {&huge, true, "so computed again"},
    };
    for (const Body &b : filler) steps.push_back({&b, true, "filler"});
    // The fillers alone number kMaxEntries, so they use up all places and the JPEG has to be
    // computed again. The step after it shows that it was stored anew.
    steps.push_back({&jpeg, true, "pushed out by as many bodies as the store holds"});
    steps.push_back({&jpeg, false, "kept again"});

    SlideFactsCache cache;
    JpegProbe probe;
    uint64_t computed = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        const ByteSpan body(*step.body);
        const SlideFacts &got = cache.facts(body);
        // Counted before the check, so that computed holds the total the cache should report after
        // this step.
        if (step.computed) ++computed;
        EXPECT_EQ(cache.computed(), computed) << i << ": " << step.note;
        EXPECT_EQ(got.sha256, sha256_hex(body)) << i << ": " << step.note;
        // The probe runs on the same bytes without the cache. A changed body may no longer be a
        // readable JPEG, so whether there is a size at all is compared first, and the numbers only
        // when there is one.
        const auto want = probe.size(body);
        ASSERT_EQ(got.pixels.has_value(), want.has_value()) << i << ": " << step.note;
        if (want) {
            EXPECT_EQ(got.pixels->width, want->width) << i << ": " << step.note;
            EXPECT_EQ(got.pixels->height, want->height) << i << ": " << step.note;
        }
    }
    // Each call counts either as computed or as reused. This must stand before the next line,
    // whose extra call would raise the sum above the number of steps.
    EXPECT_EQ(cache.computed() + cache.reused(), steps.size());
    // Without this check the loop could pass with no pixel size anywhere, if the probe failed on
    // the example itself.
    EXPECT_TRUE(cache.facts(ByteSpan(jpeg)).pixels.has_value()) << "the example is a readable JPEG";
}

// The three records exactly as the documented examples.
TEST(DecodeFormat, JsonRecordsAsDocumented) {
    LabelEvent label;
    label.frame = 250;
    label.time_ms = 6000;
    label.charset = 15;
    label.bytes = {'H', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(
        label_json(label),
        R"({"event":"label","frame":250,"time":"00:00:06.000","charset":15,"length":5,"hex":"48656c6c6f","text":"Hello"})");

    // Format, times, category and URL are left unset, and the expected text shows that they appear
    // as null instead of being dropped. Comparing strings, not parsed objects, also fixes the
    // order of the keys.
    SlideEvent slide;
    slide.frame = 1000;
    slide.time_ms = 24000;
    slide.transport_id = 7;
    slide.content_name = "cover.jpg";
    slide.size = 5000;
    slide.sha256 = std::string(64, 'a');
    slide.width = 320;
    slide.height = 240;
    slide.file = "slides/0001-tid7.jpg";
    EXPECT_EQ(slide_json(slide), R"({"event":"slide","frame":1000,"time":"00:00:24.000","transport_id":7,)"
                                 R"("content_name":"cover.jpg","size":5000,"sha256":")" +
                                     std::string(64, 'a') +
                                     R"(","width":320,"height":240,"file":"slides/0001-tid7.jpg","format":null,)"
                                     R"("mime":null,"trigger_time":null,"expire_time":null,"category":null,)"
                                     R"("slide_id":null,"category_title":null,"click_through_url":null})");

    // Filled by position, so a new field in the middle of DecodeSummary would shift these values.
    // The fields after the eighth keep their defaults, seen below as codec "mp2" and zeros. The
    // seconds are rounded to two decimals: 0.0104 becomes 0.01.
    DecodeSummary summary{2500, 0, 0, 3, 2, 0.0104, 1, 2};
    EXPECT_EQ(
        summary_json(summary),
        R"({"event":"summary","frames":2500,"refused":0,"skipped_bytes":0,"labels":3,"slides":2,"seconds":0.01,)"
        R"("slides_not_saved":1,"services":2,"codec":"mp2","superframes":0,"au_crc_errors":0,"rs_corrected_bytes":0,)"
        R"("rs_uncorrectable":0})");
    EXPECT_EQ(error_json("cannot write slide 'a\"b'"), R"({"event":"error","message":"cannot write slide 'a\"b'"})");
    // The last four values are superframes, failed CRCs, corrected bytes and uncorrectable
    // codewords. They differ from one another, so two swapped fields would show in the record.
    DecodeSummary dabplus{3000, 1, 720, 8, 5, 0.02, 0, 1, "dab+", 500, 6, 48, 2};
    EXPECT_EQ(
        summary_json(dabplus),
        R"({"event":"summary","frames":3000,"refused":1,"skipped_bytes":720,"labels":8,"slides":5,"seconds":0.02,)"
        R"("slides_not_saved":0,"services":1,"codec":"dab+","superframes":500,"au_crc_errors":6,"rs_corrected_bytes":48,"rs_uncorrectable":2})");
    // For DAB+ the line calls the frames AUs: the 3000 is the same count that the record gives as
    // "frames".
    EXPECT_EQ(summary_line(dabplus),
              "DAB+: 500 superframes, 3000 AUs (1 refused, 6 failed their CRC), Reed-Solomon corrected 48 bytes, 2 "
              "codewords beyond repair, 720 bytes skipped, 8 labels, 5 slides, 0.02 s");
}

TEST(DecodeFormat, UnknownValuesAreNullAndTextIsSafe) {
    LabelEvent label;
    // With this character set the text is not converted: the record carries null beside the hex,
    // and the line prints the set's number and the hex instead.
    label.charset = 3;
    label.bytes = {0x41, 0x1B};
    const auto j = nlohmann::json::parse(label_json(label));
    EXPECT_TRUE(j["text"].is_null());
    EXPECT_EQ(j["hex"], "411b");
    EXPECT_EQ(label_line(label), "00:00:00.000  [charset 3] 411b");

    label.charset = 15;
    // The line feed turns into a space in both outputs, which keeps a label on one line. The quote
    // and the backslash are escaped in JSON and come back unchanged when parsed, while the text
    // line prints them as they are.
    label.bytes = {'a', 0x0A, 'b', '"', '\\'};
    EXPECT_EQ(nlohmann::json::parse(label_json(label))["text"], "a b\"\\");
    EXPECT_EQ(label_line(label), "00:00:00.000  a b\"\\");

    // No transport number, name, size in pixels or file is set. Each must read as null, not as
    // zero or an empty string.
    SlideEvent slide;
    slide.size = 3;
    slide.sha256 = std::string(64, '0');
    const auto s = nlohmann::json::parse(slide_json(slide));
    for (const char *key : {"transport_id", "content_name", "width", "height", "file"})
        EXPECT_TRUE(s[key].is_null()) << key;
    EXPECT_EQ(slide_line(slide), "00:00:00.000  slide  (not saved: no -o folder)  3 bytes");
}

// The records are written by hand; their text must stay what the JSON
// library writes for the same object, for every string a record can hold.
TEST(DecodeFormat, JsonLineWritesWhatTheJsonLibraryWrites) {
    struct Row {
        std::string value;
        const char *note;
    };
    // Some literals are split because a hex escape takes in all hex digits that follow: "\xb0C"
    // would be read as one number. The row with NUL passes its length, 5, since a plain literal
    // would end at the first byte.
    const Row rows[] = {
        {"", "empty"},
        {"plain ascii / slash", "nothing to escape"},
        {"quote \" backslash \\", "quote and backslash"},
        {"\b\t\n\f\r", "controls with a short escape"},
        {std::string("\x00\x01\x0b\x1b\x1f", 5), "other controls, NUL included"},
        {"\x7f", "DEL passes"},
        {"B\xe2\x99\xad minor, 12 \xc2\xb0"
         "C, \xf0\x9f\x8e\xb5",
         "two-, three- and four-byte characters"},
        {"\xef\xbf\xbd\xf4\x8f\xbf\xbf", "U+FFFD and U+10FFFF"},
        {"a\xff"
         "b",
         "a byte that starts nothing"},
        {"\xc3", "a sequence cut at the end"},
        {"\xc3(", "a sequence cut in the middle"},
        {"\xc0\x80 \xe0\x80\x80", "overlong forms"},
        {"\xed\xa0\x80", "an encoded surrogate"},
        {"\xf4\x90\x80\x80 \xf5\x80\x80\x80", "beyond U+10FFFF"},
        {"\xe2\x99 \xf0\x9f\x8e", "three- and four-byte sequences cut short"},
        {"slides/\xe9"
         "t\xe9.jpg",
         "a Latin-1 folder name"},
    };
    for (const Row &row : rows) {
        // The ordered kind keeps keys as they were inserted; the plain kind sorts them, and "n"
        // would then come before "text".
        nlohmann::ordered_json want;
        want["text"] = row.value;
        want["n"] = 42;
        // With the replace handler the library writes U+FFFD for malformed UTF-8 instead of
        // throwing, and JsonLine must place the same replacements. The number after the text shows
        // that the string was closed properly.
        EXPECT_EQ(JsonLine().text("text", row.value).number("n", 42).finish(),
                  want.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
            << row.note;
    }

    // The two limits need 64-bit unsigned and signed printing: UINT64_MAX passed through a signed
    // type would come out as -1.
    nlohmann::ordered_json want;
    want["zero"] = 0;
    want["big"] = UINT64_MAX;
    want["low"] = INT64_MIN;
    want["minus"] = -1;
    want["none"] = nullptr;
    EXPECT_EQ(JsonLine()
                  .number("zero", 0)
                  .number("big", UINT64_MAX)
                  .number("low", INT64_MIN)
                  .number("minus", -1)
                  .null("none")
                  .finish(),
              want.dump());
    // An object without members must still get both braces.
    EXPECT_EQ(JsonLine().finish(), "{}");
}

}  // namespace
}  // namespace korvane::test
