// Label and ContentName text: the three label character sets, the layout
// hints, and no control character or invalid UTF-8 in any output.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "support/streams.h"
#include "tools/text/charset.h"

namespace korvane::test {
namespace {

using namespace korvane::tool;

using Bytes = std::vector<uint8_t>;

// Empty when the character set has no conversion, which is not the same as an empty text.
std::optional<std::string> label(int charset, const Bytes &bytes) { return dab_label_text(charset, ByteSpan(bytes)); }

TEST(DecodeCharset, LabelsInEveryCharacterSet) {
    struct Row {
        int charset;
        Bytes bytes;
        const char *utf8;  // null: shown in hex
        const char *note;
    };
    // The replacement character U+FFFD is EF BF BD in UTF-8. A sequence that starts well and is
    // cut short gives one of them, as E2 82 does; bytes that can never form a character give one
    // each, so E0 80 AF gives three. Some expected texts are split into two literals because a hex
    // escape takes every hex digit that follows: "\xBD" directly before a B would be read as one
    // oversized escape.
    static const Row rows[] = {
        {0, {'H', 'e', 'l', 'l', 'o'}, "Hello", "EBU Latin, ASCII range"},
        {0, {0x9B, 0x97, 0xE1, 0xF0, 0x80, 0x99, 0x82}, "çöÅãáüé", "EBU Latin letters the encoders send"},
        {0, {0x24, 0xAB, 0x5C, 0x7E}, "ł$ŮĽ", "EBU Latin rows that differ from ASCII"},
        {0, {'A', 0x0A, 'B', 0x0B, 'C', 0x1F, 'D'}, "A B CD", "layout hints: line break, end of headline, word break"},
        {0,
         {'A', 0x00, 'B'},
         "A\xEF\xBF\xBD"
         "B",
         "EBU Latin 0x00 has no character"},
        {6, {0x00, 'H', 0x00, 0xE9, 0x20, 0xAC}, "Hé€", "UCS-2 big-endian"},
        {6, {0xD8, 0x3D, 0xDE, 0x00}, "\xF0\x9F\x98\x80", "a UTF-16 surrogate pair"},
        {6, {0xD8, 0x3D, 0x00, 'x'}, "\xEF\xBF\xBDx", "a lone high surrogate"},
        {6, {0xDE, 0x00}, "\xEF\xBF\xBD", "a lone low surrogate"},
        {6, {0x00, 'H', 0x00}, "H\xEF\xBF\xBD", "an odd last byte"},
        {6, {0x00, 0x0A, 0x00, 0x1B, 0x00, 0x9B}, " \xEF\xBF\xBD\xEF\xBF\xBD", "UCS-2 hint, ESC and CSI"},
        {15, {0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}, "é€😀", "UTF-8 of 2, 3 and 4 bytes"},
        {15, {'a', 0x0A, 'b', 0x1F, 'c'}, "a bc", "UTF-8 layout hints"},
        {15, {0xC0, 0xAF}, "\xEF\xBF\xBD\xEF\xBF\xBD", "overlong '/'"},
        {15, {0xE0, 0x80, 0xAF}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "overlong three-byte form"},
        {15, {0xED, 0xA0, 0x80}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "encoded surrogate"},
        {15, {0xF4, 0x90, 0x80, 0x80}, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "above U+10FFFF"},
        {15, {'a', 0xE2, 0x82}, "a\xEF\xBF\xBD", "a character cut at the end: one replacement"},
        {15,
         {0xE2, 0x82, 'b'},
         "\xEF\xBF\xBD"
         "b",
         "a cut character before ASCII"},
        {15, {0x1B, '[', '2', 'J', 0x07}, "\xEF\xBF\xBD[2J\xEF\xBF\xBD", "ESC and BEL never reach the terminal"},
        {15,
         {0xC2, 0x9B, '2', 'J', 0x7F},
         "\xEF\xBF\xBD"
         "2J\xEF\xBF\xBD",
         "C1 CSI and DEL"},
        {15, {0xFF, 0xFE}, "\xEF\xBF\xBD\xEF\xBF\xBD", "bytes never in UTF-8"},
        {1, {'a'}, nullptr, "charset 1: no conversion"},
        {3, {'a'}, nullptr, "charset 3"},
        {4, {'a'}, nullptr, "ISO 8859-1 is not a label character set"},
        {14, {'a'}, nullptr, "reserved"},
    };
    for (const Row &row : rows) {
        const auto text = label(row.charset, row.bytes);
        if (row.utf8 == nullptr) {
            EXPECT_FALSE(text.has_value()) << row.note;
        } else {
            // This must stop the test, because the next line dereferences the optional.
            ASSERT_TRUE(text.has_value()) << row.note;
            EXPECT_EQ(*text, row.utf8) << row.note;
        }
    }
}

// Valid UTF-8 (nlohmann's strict dump refuses anything else) without C0,
// DEL or C1 controls.
void expect_safe(const std::string &text, const std::string &what) {
    // Only the exception matters here, the dumped text is thrown away.
    EXPECT_NO_THROW((void)nlohmann::json(text).dump()) << what;
    for (size_t i = 0; i < text.size(); ++i) {
        // char may be signed, and then a byte such as 0xC3 would be negative and count as below
        // 0x20.
        const auto b = static_cast<uint8_t>(text[i]);
        EXPECT_FALSE(b < 0x20 || b == 0x7F) << what << ": control byte " << int(b);
        // U+0080 to U+009F are encoded as C2 80 to C2 9F. The second byte alone proves nothing, as
        // the same values are ordinary continuation bytes elsewhere: the euro sign is E2 82 AC.
        // The bound on i keeps the look-ahead inside the text.
        if (b == 0xC2 && i + 1 < text.size()) {
            const auto c = static_cast<uint8_t>(text[i + 1]);
            EXPECT_FALSE(c >= 0x80 && c <= 0x9F) << what << ": C1 control";
        }
    }
}

TEST(DecodeCharset, NoOutputCarriesAControlOrInvalidUtf8) {
    // A fixed seed gives the same labels on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    // For these three sets the result is dereferenced unchecked: label() has to return a text for
    // any bytes, also for none and for an odd number in UCS-2.
    for (int charset : {0, 6, 15}) {
        for (int b = 0; b < 256; ++b) {
            const Bytes one = {static_cast<uint8_t>(b)};
            expect_safe(*label(charset, one), "charset " + std::to_string(charset) + " byte " + std::to_string(b));
            // In UCS-2 the pair is one whole unit, so this loop passes through U+0000 to U+00FF
            // with all C0 and C1 controls; the single byte above is only half a unit.
            expect_safe(*label(charset, {0x00, static_cast<uint8_t>(b)}), "pair with " + std::to_string(b));
        }
        for (int n = 0; n < 3000; ++n) {
            // Lengths run from 0 to 129, so empty labels and odd ones are among them.
            Bytes random(rng() % 130);
            for (auto &x : random) x = static_cast<uint8_t>(rng());
            expect_safe(*label(charset, random), "random label in charset " + std::to_string(charset));
            Bytes name = random;
            // The first byte of a ContentName selects its character set. It is forced to EBU
            // Latin, ISO 8859-1 or UTF-8 in turn, because most random values would name a set
            // without conversion and test nothing.
            if (!name.empty()) name[0] = static_cast<uint8_t>(std::array<int, 3>{0x00, 0x40, 0xF0}[n % 3]);
            if (const auto text = mot_content_name_text(ByteSpan(name))) expect_safe(*text, "random ContentName");
        }
    }
}

TEST(DecodeCharset, EbuLatinAgreesWithTheReferenceTable) {
    KORVANE_SHARED_OR_SKIP(tsv, "data/ebu-latin.tsv");
    std::istringstream in(test::read_text(tsv));
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        // Blank lines and # comments are not counted as rows. The others hold the byte in hex, a
        // tab, then its code point or "none".
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string byte_text, code_text;
        std::getline(fields, byte_text, '\t');
        std::getline(fields, code_text, '\t');
        const auto byte = static_cast<uint8_t>(std::stoul(byte_text, nullptr, 16));
        if (byte == 0x0A || byte == 0x0B || byte == 0x1F) continue;  // layout hints, checked above
        std::string expected;
        // A byte without a character must come out as U+FFFD, not vanish.
        if (code_text == "none")
            utf8_append(expected, 0xFFFD);
        else
            utf8_append(expected, static_cast<char32_t>(std::stoul(code_text.substr(2), nullptr, 16)));  // U+XXXX
        EXPECT_EQ(*label(0, {byte}), expected) << "byte " << byte_text;
        ++rows;
    }
    // 256 byte values less the three layout hints. The count keeps a shortened or empty table from
    // passing.
    EXPECT_EQ(rows, 253);
}

TEST(DecodeCharset, ContentNames) {
    struct Row {
        // The upper four bits of the first byte are the character set number, the name follows.
        // The sets differ from those of labels: 4, ISO 8859-1, is converted here and refused
        // there, and for 6, UCS-2, it is the other way round. A 0x0A, a space in a label, is
        // replaced in a name.
        Bytes field;
        const char *utf8;
        const char *note;
    };
    static const Row rows[] = {
        {{0x00, 'c', 'o', 'v', 'e', 'r', '.', 'j', 'p', 'g'}, "cover.jpg", "EBU Latin, as the encoders send"},
        {{0x00, 0x9B, 'a'}, "ça", "EBU Latin letter"},
        {{0x00, 'a', 0x0A, 'b'},
         "a\xEF\xBF\xBD"
         "b",
         "no layout hints in a name"},
        {{0x40, 0xE9, 't', 0xE9}, "été", "ISO 8859-1"},
        {{0x40, 'a', 0x85, 'b'},
         "a\xEF\xBF\xBD"
         "b",
         "ISO 8859-1 C1 control"},
        {{0xF0, 0xC3, 0xA9}, "é", "UTF-8"},
        {{0xF0, 0xC3}, "\xEF\xBF\xBD", "UTF-8 cut"},
        {{0x0F, 'x'}, "x", "bits 3-0 are reserved"},
        {{0x00, 'a', 'b', 0x00, 'z', 'z'}, "ab", "the name ends at the first zero (slot padding)"},
        {{0x60, 'a'}, nullptr, "UCS-2 is no ContentName character set"},
        {{0x10, 'a'}, nullptr, "charset 1"},
    };
    for (const Row &row : rows) {
        const auto text = mot_content_name_text(ByteSpan(row.field));
        if (row.utf8 == nullptr) {
            EXPECT_FALSE(text.has_value()) << row.note;
        } else {
            // Stops here because the optional is dereferenced next.
            ASSERT_TRUE(text.has_value()) << row.note;
            EXPECT_EQ(*text, row.utf8) << row.note;
        }
    }
}

// Text for a terminal: what reorders or hides text is replaced, the rest
// (joiners included) is kept as it is.
TEST(DecodeCharset, TerminalTextReplacesWhatReordersOrHidesText) {
    struct Row {
        std::string in, out;
        const char *note;
    };
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    // The characters are written as escapes since most would not be visible in the source. The two
    // joiners, U+200C and U+200D, lie between replaced neighbours, U+200B and U+200E, so a check
    // for one whole range would break Persian words and joined emoji. Each replaced character
    // gives its own U+FFFD.
    const Row rows[] = {
        {"rtl\u202Egpj.exe", "rtl" + r + "gpj.exe", "right-to-left override"},
        {"a\u202Ab\u202Bc\u202Cd\u202De", "a" + r + "b" + r + "c" + r + "d" + r + "e", "embeddings and pop"},
        {"\u2066x\u2067y\u2068z\u2069", r + "x" + r + "y" + r + "z" + r, "isolates"},
        {"a\u200Eb\u200Fc\u061Cd", "a" + r + "b" + r + "c" + r + "d", "directional marks"},
        {"zero\u200Bwidth\uFEFF\u2060", "zero" + r + "width" + r + r, "invisible characters"},
        {"line\u2028para\u2029", "line" + r + "para" + r, "line and paragraph separators"},
        {"\u206Aa\u206F\uFFF9b\uFFFB", r + "a" + r + r + "b" + r, "deprecated format characters, annotations"},
        {"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645", "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645",
         "zero-width non-joiner in Persian kept"},
        {"\U0001F469\u200D\U0001F4BB", "\U0001F469\u200D\U0001F4BB", "zero-width joiner in an emoji kept"},
        {"Caf\u00E9 \u00B7 \u65E5\u672C", "Caf\u00E9 \u00B7 \u65E5\u672C", "plain text unchanged"},
    };
    for (const Row &row : rows) EXPECT_EQ(terminal_text(row.in), row.out) << row.note;
}

}  // namespace
}  // namespace korvane::test
