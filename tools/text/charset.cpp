#include "tools/text/charset.h"

#include <array>

#include "tools/text/ebu_latin_table.h"

namespace korvane::tool {

namespace {

constexpr char32_t kReplacement = kReplacementCharacter;

// C0 controls, DEL and C1 controls never reach the output.
constexpr bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

// Appends one decoded character of a label, honouring the layout hints.
void append_label_char(std::string &out, char32_t cp) {
    switch (cp) {
    case 0x0A:  // preferred line break
    case 0x0B:  // end of headline
        out.push_back(' ');
        return;
    case 0x1F:  // preferred word break
        return;
    default: utf8_append(out, is_control(cp) ? kReplacement : cp);
    }
}

// Appends the EBU Latin bytes; a byte without a character is shown as U+FFFD
// except for the layout hints, which carry no character in this repertoire.
void append_ebu_latin(std::string &out, ByteSpan bytes, bool layout_hints) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = bytes.at(i);
        const bool hint = b == 0x0A || b == 0x0B || b == 0x1F;
        if (hint && layout_hints) {
            append_label_char(out, b);
            continue;
        }
        const char32_t cp = kEbuLatin[b];
        utf8_append(out, cp == 0 || is_control(cp) ? kReplacement : cp);
    }
}

void append_latin1(std::string &out, ByteSpan bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char32_t cp = bytes.at(i);
        utf8_append(out, is_control(cp) ? kReplacement : cp);
    }
}

// UCS-2 big-endian; a valid UTF-16 surrogate pair is joined, a lone
// surrogate and an odd last byte become U+FFFD.
template <typename Sink>
void decode_ucs2(ByteSpan bytes, Sink sink) {
    size_t i = 0;
    while (i + 1 < bytes.size()) {
        const char32_t unit = static_cast<char32_t>((bytes.at(i) << 8) | bytes.at(i + 1));
        i += 2;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < bytes.size()) {
            const char32_t low = static_cast<char32_t>((bytes.at(i) << 8) | bytes.at(i + 1));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                i += 2;
                sink(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                continue;
            }
        }
        sink(unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
    }
    if (i < bytes.size()) sink(kReplacement);
}

}  // namespace

bool is_hiding_char(char32_t cp) {
    return cp == 0x061C || cp == 0x180E || cp == 0x200B || cp == 0x200E || cp == 0x200F ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0x2066 && cp <= 0x206F) ||
           cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB);
}

std::string terminal_text(const std::string &utf8) {
    std::string out;
    out.reserve(utf8.size());
    utf8_decode(utf8_bytes(utf8),
                [&out](char32_t cp, bool) { utf8_append(out, is_hiding_char(cp) ? kReplacement : cp); });
    return out;
}

std::optional<std::string> dab_label_text(int charset, ByteSpan bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    const auto sink = [&out](char32_t cp) { append_label_char(out, cp); };
    switch (charset) {
    case kCharsetEbuLatin: append_ebu_latin(out, bytes, true); return out;
    case kCharsetUcs2: decode_ucs2(bytes, sink); return out;
    case kCharsetUtf8: utf8_decode(bytes, [&sink](char32_t cp, bool) { sink(cp); }); return out;
    default: return std::nullopt;
    }
}

std::optional<std::string> mot_content_name_text(ByteSpan field) {
    ByteSpan name = field.sub(1);
    for (size_t i = 0; i < name.size(); ++i) {
        if (name.at(i) == 0) {
            name = name.sub(0, i);
            break;
        }
    }
    std::string out;
    const auto sink = [&out](char32_t cp) { utf8_append(out, is_control(cp) ? kReplacement : cp); };
    switch (mot_content_name_charset(field)) {
    case kCharsetEbuLatin: append_ebu_latin(out, name, false); return out;
    case kCharsetLatin1: append_latin1(out, name); return out;
    case kCharsetUtf8: utf8_decode(name, [&sink](char32_t cp, bool) { sink(cp); }); return out;
    default: return std::nullopt;
    }
}

}  // namespace korvane::tool
