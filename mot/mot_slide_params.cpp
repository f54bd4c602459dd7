/*
 * Turns the bytes of a header extension into one MotSlideParams value. mot_read_slide_params
 * splits the extension into parameters and hands each data field to read_parameter, which picks
 * the time, text or category reading by id. The text readers reset their field first, so a
 * repeated text parameter replaces the earlier one. No state is kept between calls: a later header
 * update is merged into an existing result by mot_apply_header_update.
 */
#include "mot/mot_slide_params.h"

#include <cstring>

#include "common/utf8_sequence.h"

namespace korvane {

namespace {

enum : uint8_t {
    kParamExpireTime = 0x04,
    kParamTriggerTime = 0x05,
    kParamContentName = 0x0C,
    kParamCategorySlide = 0x25,
    kParamCategoryTitle = 0x26,
    kParamClickThroughUrl = 0x27,
    kParamAlternativeLocationUrl = 0x28,
};

constexpr int64_t kMjdUnixEpoch = 40587;  // MJD of 1970-01-01
constexpr int64_t kMsPerDay = 86400000;
constexpr uint8_t kReplacement[] = {0xEF, 0xBF, 0xBD};  // U+FFFD

template <size_t N>
void keep_utf8(MotText<N> &out, ByteView data) {
    out = MotText<N>{};
    out.present = true;
    size_t i = 0;
    while (i < data.size()) {
        // A run of ASCII bytes, each a sequence of its own, goes in one copy:
        // as far as it fits, the rest cut as byte by byte.
        size_t ascii = i;
        while (ascii < data.size() && data.at(ascii) < 0x80) ++ascii;
        if (ascii != i) {
            const size_t room = N - out.length;
            const size_t count = ascii - i < room ? ascii - i : room;
            std::memcpy(out.bytes.data() + out.length, data.data() + i, count);
            out.length = static_cast<uint16_t>(out.length + count);
            // A cut ends the text for good, even if a later, shorter character would fit, so what
            // is kept is a prefix.
            if (count < ascii - i) {
                out.cut = true;
                return;
            }
            i = ascii;
            continue;
        }
        const size_t n = utf8_sequence_length(data, i);
        const uint8_t *from = n != 0 ? data.data() + i : kReplacement;
        const size_t count = n != 0 ? n : sizeof kReplacement;
        // Characters go in whole or not at all: with N = 128 and 127 bytes kept, a two-byte
        // character sets cut and the length stays 127.
        if (out.length + count > N) {
            out.cut = true;
            return;
        }
        std::memcpy(out.bytes.data() + out.length, from, count);
        out.length = static_cast<uint16_t>(out.length + count);
        if (n == 0) out.replaced = true;
        // After an invalid byte the reading resumes at the very next one, so a valid character
        // behind it survives.
        i += n != 0 ? n : 1;
    }
}

template <size_t N>
void keep_bytes(MotText<N> &out, ByteView data) {
    out = MotText<N>{};
    out.present = true;
    // Cut by bytes, not characters, since the character set may be any; the end may fall inside a
    // character.
    const ByteView kept = data.sub(0, N);
    out.cut = kept.size() < data.size();
    out.length = static_cast<uint16_t>(kept.size());
    if (!kept.empty()) std::memcpy(out.bytes.data(), kept.data(), kept.size());
}

// Character set and Rfa byte of a ContentName (EN 301 234, 6.2.2.1.1;
// TS 101 756, table 19): EBU Latin, ISO 8859-1 or UTF-8, Rfa 0.
bool valid_charset_byte(uint8_t b) {
    const uint8_t set = b >> 4;
    return (b & 0x0F) == 0 && (set == 0 || set == 4 || set == 15);
}

void keep_content_name(MotSlideParams &p, ByteView data, bool loose) {
    // A name sent without the byte may start with 'L' (0x4C): its low four bits are not 0, so it
    // counts as text. One starting with '@' (0x40) passes as set 4 and loses that character.
    if (loose && !data.empty() && !valid_charset_byte(data.at(0))) {
        p.content_name_charset = 0;
        p.content_name_charset_byte = false;
        keep_bytes(p.content_name, data);
        return;
    }
    p.content_name_charset = data.at(0) >> 4;
    p.content_name_charset_byte = true;
    keep_bytes(p.content_name, data.sub(1));
}

void read_parameter(MotSlideParams &p, uint8_t id, ByteView data, bool loose) {
    switch (id) {
    case kParamTriggerTime: p.trigger = mot_read_time(data); break;
    case kParamExpireTime:
        // The first one counts even when it was Invalid; a later valid time does not replace it.
        if (p.expire.kind == MotTimeKind::Absent) p.expire = mot_read_time(data);
        break;
    case kParamCategorySlide:
        // Longer fields are accepted (EN 301 234, 6.2.1); shorter ones carry nothing.
        if (data.size() < 2) break;
        p.has_category = true;
        p.category_id = data.at(0);
        p.slide_id = data.at(1);
        break;
    case kParamCategoryTitle: keep_utf8(p.category_title, data); break;
    case kParamClickThroughUrl: keep_utf8(p.click_through_url, data); break;
    case kParamAlternativeLocationUrl: keep_utf8(p.alternative_location_url, data); break;
    case kParamContentName: keep_content_name(p, data, loose); break;
    default: break;  // ignored by the slideshow (TS 101 499, 6.2.1)
    }
}

}  // namespace

MotTime mot_read_time(ByteView data) {
    MotTime t;
    if (data.empty()) {
        t.kind = MotTimeKind::Invalid;
        return t;
    }
    const uint8_t b0 = data.at(0), b2 = data.at(2), b3 = data.at(3), b4 = data.at(4);
    // Tested before the length, so a single byte with the top bit clear is already a complete Now.
    if ((b0 & 0x80) == 0) {
        t.kind = MotTimeKind::Now;
        return t;
    }
    const bool long_form = (b2 & 0x08) != 0;
    if (data.size() < (long_form ? 6u : 4u)) {
        t.kind = MotTimeKind::Invalid;
        return t;
    }
    // The 17-bit day number is spread 7, 8 and 2 bits over three bytes: A7 A2 C0 00 gives 39 << 10
    // | 162 << 2 | 3 = 40587, and so unix_ms 0.
    const int64_t mjd = static_cast<int64_t>(b0 & 0x7F) << 10 | static_cast<int64_t>(data.at(1)) << 2 | b2 >> 6;
    const int hours = (b2 & 0x07) << 2 | b3 >> 6;
    const int minutes = b3 & 0x3F;
    const int seconds = long_form ? b4 >> 2 : 0;
    const int ms = long_form ? (b4 & 0x03) << 8 | data.at(5) : 0;
    // The bit fields can hold more than a clock shows, such as hour 31 or 1023 ms. Second 60 is
    // refused too.
    if (hours > 23 || minutes > 59 || seconds > 59 || ms > 999) {
        t.kind = MotTimeKind::Invalid;
        return t;
    }
    t.kind = MotTimeKind::At;
    t.unix_ms = (mjd - kMjdUnixEpoch) * kMsPerDay + ((hours * 60 + minutes) * 60 + seconds) * 1000LL + ms;
    return t;
}

MotSlideParams mot_read_slide_params(ByteView extension, bool loose_content_name) {
    MotSlideParams p;
    ByteReader reader(extension);
    while (reader.remaining() != 0) {
        const uint8_t first = reader.u8();
        const auto pli = static_cast<uint8_t>(first >> 6);
        size_t length = pli == 0 ? 0 : pli == 1 ? 1 : 4;
        if (pli == 3) {
            // The 7-bit length, or with Ext the 15-bit one (EN 301 234, 6.2).
            const uint8_t indicator = reader.u8();
            length = indicator & 0x7F;
            // Indicator 0x81 followed by 0x2C gives 1 << 8 | 0x2C = 300 bytes.
            if ((indicator & 0x80) != 0) length = length << 8 | reader.u8();
        }
        const ByteView data = reader.take(length);
        // Checked before the data is used, so a truncated parameter leaves no trace while those
        // read before it stay in p.
        if (reader.failed()) break;
        read_parameter(p, static_cast<uint8_t>(first & 0x3F), data, loose_content_name);
    }
    return p;
}

void mot_apply_header_update(MotSlideParams &object, const MotSlideParams &update) {
    // An Invalid trigger replaces the old one as well; only an absent one leaves it alone.
    if (update.trigger.kind != MotTimeKind::Absent) object.trigger = update.trigger;
    if (update.has_category) {
        object.has_category = true;
        object.category_id = update.category_id;
        object.slide_id = update.slide_id;
    }
}

// Two objects without a name do not match. A name read loosely without its character set byte has
// set 0 and can equal one sent with set 0.
bool mot_same_content_name(const MotSlideParams &a, const MotSlideParams &b) {
    return a.content_name.present && b.content_name.present && a.content_name_charset == b.content_name_charset &&
           a.content_name.length == b.content_name.length &&
           std::memcmp(a.content_name.bytes.data(), b.content_name.bytes.data(), a.content_name.length) == 0;
}

ImageFormat mot_image_format(ByteView body) {
    static constexpr uint8_t kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // The size tests come first, so a body shorter than a signature is Unknown.
    if (body.size() >= 3 && body.at(0) == 0xFF && body.at(1) == 0xD8 && body.at(2) == 0xFF) return ImageFormat::Jpeg;
    if (body.size() >= sizeof kPng && std::memcmp(body.data(), kPng, sizeof kPng) == 0) return ImageFormat::Png;
    return ImageFormat::Unknown;
}

}  // namespace korvane
