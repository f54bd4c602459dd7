// Text of dynamic labels and MOT ContentNames in UTF-8 for a terminal or JSON.
//
// Broadcast text is hostile: the result is always valid UTF-8 and holds no
// control character. Whatever has no character (a C0 or C1 control, an
// invalid UTF-8 sequence, a lone surrogate, an EBU Latin byte without a
// glyph) becomes U+FFFD, so that nothing steers the terminal.
#pragma once

#include <optional>
#include <string>

#include "tools/common/byte_span.h"
#include "tools/text/utf8.h"

namespace korvane::tool {

// DAB character set codes (ETSI TS 101 756, tables 1 and 19).
enum : int {
    kCharsetEbuLatin = 0,
    kCharsetLatin1 = 4,  // MOT ContentName only
    kCharsetUcs2 = 6,    // dynamic labels only, big-endian
    kCharsetUtf8 = 15
};

// A dynamic label in UTF-8, or nothing for a character set without a
// conversion (the caller shows the bytes in hex). The layout hints of
// EN 300 401, 7.4.5.2 are valid in every character set and shown as layout:
// 0x0A (preferred line break) and 0x0B (end of headline) as a space, 0x1F
// (preferred word break) not at all.
std::optional<std::string> dab_label_text(int charset, ByteSpan bytes);

// A MOT ContentName field (EN 301 234, 6.2.2.1.1: character set in bits 7-4
// of its first byte, then the name) in UTF-8, or nothing for a character set
// without a conversion. The name ends at the field's end or its first zero.
std::optional<std::string> mot_content_name_text(ByteSpan field);
// The character set code of a ContentName field.
inline int mot_content_name_charset(ByteSpan field) { return field.at(0) >> 4; }

// Whether cp reorders or hides text on a display: the bidirectional marks,
// embeddings, overrides and isolates (U+061C, U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069), invisible separators and spaces (U+180E, U+200B, U+2028,
// U+2029, U+2060-U+2064, U+206A-U+206F, U+FEFF) and the interlinear
// annotation marks (U+FFF9-U+FFFB). The joiners U+200C and U+200D are kept:
// Persian, Indic scripts and emoji need them.
bool is_hiding_char(char32_t cp);

// Valid UTF-8 text for a terminal: every character is_hiding_char() holds is
// replaced by U+FFFD, as control characters are, so that a label or
// ContentName cannot make what is shown differ from what was sent
// ("rtl\u202Egpj.exe"). JSON output keeps them, escaped by JSON's rules.
std::string terminal_text(const std::string &utf8);

}  // namespace korvane::tool
