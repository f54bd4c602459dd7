// The slideshow parameters of a MOT header (TS 101 499, 6.2; EN 301 234,
// 6.2): TriggerTime, ExpireTime, CategoryID/SlideID, CategoryTitle,
// ClickThroughURL, AlternativeLocationURL and ContentName, and the image
// format a body's own signature shows. Pure functions and value types.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/byte_view.h"

namespace korvane {

// Lengths the slideshow allows (TS 101 499, 6.2.7 to 6.2.9). ContentName has
// no bound of its own there; 128 bytes is what is kept of it.
constexpr size_t kMotCategoryTitleMax = 128;
constexpr size_t kMotUrlMax = 512;
constexpr size_t kMotContentNameMax = 128;

enum class MotTimeKind : uint8_t {
    Absent = 0,   // no such parameter
    Now = 1,      // validity flag 0
    At = 2,       // an absolute UTC time, unix_ms
    Invalid = 3,  // too short, or an impossible time of day
};

struct MotTime {
    MotTimeKind kind = MotTimeKind::Absent;
    int64_t unix_ms = 0;  // milliseconds since 1970-01-01 00:00 UTC (kind At)
};

// MOT time (EN 301 234, 6.2.4.1) from a parameter's data field: the UTC flag
// says short (4 bytes) or long form (6 bytes), whatever the PLI was; a
// longer field is accepted.
MotTime mot_read_time(ByteView data);

// Text of at most N bytes. UTF-8 parameters are cut at a character boundary
// and bytes of no valid sequence become U+FFFD, so the text is always valid
// UTF-8; ContentName keeps its bytes as sent (its character set may be any).
template <size_t N>
struct MotText {
    std::array<uint8_t, N> bytes{};
    uint16_t length = 0;
    bool present = false;
    bool cut = false;       // the parameter was longer than N bytes
    bool replaced = false;  // invalid UTF-8 was replaced
    ByteView view() const { return ByteView(bytes.data(), length); }
};

struct MotSlideParams {
    MotTime trigger;  // the last TriggerTime of the header
    MotTime expire;   // the first ExpireTime (TS 101 499, 6.2.5)
    bool has_category = false;
    uint8_t category_id = 0;  // 0 with slide id 0: decategorised
    uint8_t slide_id = 0;
    MotText<kMotCategoryTitleMax> category_title;
    MotText<kMotUrlMax> click_through_url;
    MotText<kMotUrlMax> alternative_location_url;
    MotText<kMotContentNameMax> content_name;  // without the character set byte
    uint8_t content_name_charset = 0;          // 4 bits, or 0 when taken as EBU Latin
    bool content_name_charset_byte = true;     // false: loose reading without one
};

// Reads the parameters of a header extension (the bytes after the 7-byte
// header core). A parameter that runs past the extension ends the reading;
// nothing outside extension is read. loose_content_name: a ContentName whose
// first byte is no valid character set and Rfa byte (sets 0, 4, 15 with Rfa
// 0) is taken as EBU Latin without one.
MotSlideParams mot_read_slide_params(ByteView extension, bool loose_content_name);

// What a header update (ContentType 5, subtype 0; TS 101 499, 6.3) changes:
// TriggerTime and CategoryID/SlideID when it carries them.
void mot_apply_header_update(MotSlideParams &object, const MotSlideParams &update);

// True when both carry the same ContentName (character set and bytes).
bool mot_same_content_name(const MotSlideParams &a, const MotSlideParams &b);

enum class ImageFormat : uint8_t { Unknown = 0, Jpeg = 1, Png = 2 };

// JPEG: FF D8 FF; PNG: 89 50 4E 47 0D 0A 1A 0A.
ImageFormat mot_image_format(ByteView body);

}  // namespace korvane
