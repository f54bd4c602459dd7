// MOT headers of slideshow objects with their parameters (ETSI TS 101 499,
// 6.2; ETSI EN 301 234, 6): JPEG or PNG slides and header updates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::encode {

// A MOT time (EN 301 234, 6.2.4.1): "now", or an absolute UTC time, sent in
// the short form when it falls on a whole minute and the long form otherwise.
struct SlideTime {
    bool now = true;
    int64_t unix_ms = 0;
};

// "now", or "YYYY-MM-DDTHH:MM[:SS[.mmm]]Z" (UTC); false for anything else.
bool parse_slide_time(const std::string &text, SlideTime &out);

struct SlideParams {
    std::optional<SlideTime> trigger = SlideTime{};  // "now" unless given; none: no TriggerTime
    std::optional<SlideTime> expire;
    std::optional<int> category_id;  // 0-255; sent with slide_id (0 when not given)
    std::optional<int> slide_id;
    std::optional<std::string> category_title;            // UTF-8, at most 128 bytes
    std::optional<std::string> click_through_url;         // UTF-8, at most 512 bytes
    std::optional<std::string> alternative_location_url;  // UTF-8, at most 512 bytes
    std::optional<int> subtype;                           // ContentSubType announced; default from the body's signature
    bool content_name_charset = true;                     // false: ContentName without its character set byte (a quirk)
    // A header update (ContentType 5, subtype 0) this many seconds after the
    // slide went out, with these values.
    std::optional<double> update_after_s;
    std::optional<SlideTime> update_trigger;
    std::optional<int> update_category_id;
    std::optional<int> update_slide_id;
};

// Why the parameters cannot be sent (a value out of range or too long), or "".
std::string slide_params_problem(const SlideParams &params);

// The header of a slide: header core (ContentType 2, the subtype), then
// TriggerTime, ContentName and the other parameters given. With default
// parameters and subtype 1 this is exactly what pad_mot_header writes.
std::vector<uint8_t> pad_slide_header(uint32_t body_size, int subtype, const std::string &content_name_utf8,
                                      const SlideParams &params);

// The header update for the slide of that ContentName: BodySize 0,
// ContentType 5 subtype 0, the ContentName and the updated values.
std::vector<uint8_t> pad_slide_header_update(const std::string &content_name_utf8, const SlideParams &params);

}  // namespace korvane::encode
