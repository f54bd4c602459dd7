/*
 * Serializes slide parameters into MOT headers, for a slide itself or for a later update of it.
 * Times given as text first pass through parse_slide_time, and slide_params_problem checks ids,
 * lengths and the subtype; the two header builders do not repeat these checks, so they must come
 * first. Each builder appends its parameters in sending order to one extension buffer through the
 * put_ helpers. with_core then puts the fixed seven bytes in front, which has to be last because
 * the core contains the total header size.
 */
#include "tools/encode/slide_header.h"

#include <cstdio>

#include "tools/text/utf8.h"

namespace korvane::encode {

namespace {

// The Modified Julian Date of 1970-01-01; adding it to a count of Unix days gives the MJD.
constexpr int64_t kMjdUnixEpoch = 40587;
constexpr int64_t kMsPerDay = 86400000;

// Days since 1970-01-01 of a proleptic Gregorian date, counted in 400-year
// eras that start on 1 March.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, which makes a leap day the last
    // day of its year.
    y -= m <= 2;
    // Rounds towards minus infinity for negative years too, so that the year of the era stays
    // within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // March becomes month 0 and February month 11; the unsigned wraparound of -3 cancels out in
    // the sum. 1 March gives day 0 and 29 February day 365.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146,097 days, and 719,468 days lie between 0000-03-01 and 1970-01-01, so the
    // latter gives 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Appends one time parameter. The day must lie within the 17 bits of MJD, which parse_slide_time
// ensures for the times it returns.
void put_time(std::vector<uint8_t> &out, uint8_t param_id, const SlideTime &t) {
    if (t.now) {
        out.insert(out.end(), {static_cast<uint8_t>(0x80 | param_id), 0, 0, 0, 0});
        return;
    }
    // Rounds down for times before 1970 as well, so in_day is never negative: -1 ms is day -1 with
    // 86,399,999 ms.
    const int64_t day = t.unix_ms >= 0 ? t.unix_ms / kMsPerDay : -((-t.unix_ms + kMsPerDay - 1) / kMsPerDay);
    const int64_t in_day = t.unix_ms - day * kMsPerDay;
    const auto mjd = static_cast<uint32_t>(day + kMjdUnixEpoch);
    const auto hours = static_cast<uint32_t>(in_day / 3600000), minutes = static_cast<uint32_t>(in_day / 60000 % 60);
    const auto seconds = static_cast<uint32_t>(in_day / 1000 % 60), ms = static_cast<uint32_t>(in_day % 1000);
    const bool long_form = seconds != 0 || ms != 0;
    // The top bit marks the time as valid; then come 17 bits of MJD, the long form flag (0x08), 5
    // bits of hours and 6 of minutes. 1970-01-01 12:30 has MJD 40587 and gives A7 A2 C3 1E.
    std::vector<uint8_t> field{static_cast<uint8_t>(0x80 | (mjd >> 10 & 0x7F)), static_cast<uint8_t>(mjd >> 2),
                               static_cast<uint8_t>((mjd & 3) << 6 | (long_form ? 0x08 : 0) | hours >> 2),
                               static_cast<uint8_t>((hours & 3) << 6 | minutes)};
    if (long_form) {
        // Six bits of seconds and ten of milliseconds: 30.500 s gives 79 F4. The field is now 6
        // bytes, which needs PLI 3 and a length, while the 4-byte short form fits PLI 2 without
        // one.
        field.push_back(static_cast<uint8_t>(seconds << 2 | ms >> 8));
        field.push_back(static_cast<uint8_t>(ms & 0xFF));
        out.push_back(static_cast<uint8_t>(0xC0 | param_id));
        out.push_back(static_cast<uint8_t>(field.size()));
    } else {
        out.push_back(static_cast<uint8_t>(0x80 | param_id));
    }
    out.insert(out.end(), field.begin(), field.end());
}

// PLI 3 with the 7-bit length, or the 15-bit one over 127 bytes.
void put_bytes(std::vector<uint8_t> &out, uint8_t param_id, const std::vector<uint8_t> &data) {
    out.push_back(static_cast<uint8_t>(0xC0 | param_id));
    if (data.size() > 127) {
        // A URL of 512 bytes gets the length 0x82 0x00.
        out.push_back(static_cast<uint8_t>(0x80 | (data.size() >> 8 & 0x7F)));
        out.push_back(static_cast<uint8_t>(data.size() & 0xFF));
    } else {
        out.push_back(static_cast<uint8_t>(data.size()));
    }
    out.insert(out.end(), data.begin(), data.end());
}

void put_text(std::vector<uint8_t> &out, uint8_t param_id, const std::string &s) {
    put_bytes(out, param_id, std::vector<uint8_t>(s.begin(), s.end()));
}

// The name is cut before the ASCII test, so a character beyond the cut has no effect on the
// charset. Slides and updates both use this function, so the same name and flag give the same
// field in both.
void put_content_name(std::vector<uint8_t> &out, const std::string &content_name_utf8, bool charset_byte) {
    const std::string name = tool::utf8_truncate(content_name_utf8, 96);
    bool ascii = true;
    for (char c : name) ascii = ascii && static_cast<uint8_t>(c) < 0x80;
    std::vector<uint8_t> field;
    if (charset_byte) field.push_back(ascii ? 0x40 : 0xF0);  // ISO 8859-1 or UTF-8
    field.insert(field.end(), name.begin(), name.end());
    put_bytes(out, 0x0C, field);
}

// Both ids share one two-byte parameter: category 5 without a slide id goes out as 05 00. With
// neither given, the parameter is left out.
void put_category(std::vector<uint8_t> &out, std::optional<int> category, std::optional<int> slide) {
    if (!category && !slide) return;
    put_bytes(out, 0x25, {static_cast<uint8_t>(category.value_or(0)), static_cast<uint8_t>(slide.value_or(0))});
}

// Packs 28 bits of body size, 13 of header size, 6 of type and 9 of subtype. Nothing is masked to
// its width, so type and subtype must be at most 63 and 511. A 20-byte header of type 2, subtype 1
// ends its core in 0A 04 01.
std::vector<uint8_t> with_core(uint32_t body_size, uint32_t content_type, uint32_t content_subtype,
                               const std::vector<uint8_t> &ext) {
    const auto header_size = static_cast<uint32_t>(7 + ext.size());
    std::vector<uint8_t> h{static_cast<uint8_t>(body_size >> 20),
                           static_cast<uint8_t>(body_size >> 12),
                           static_cast<uint8_t>(body_size >> 4),
                           static_cast<uint8_t>((body_size & 0x0F) << 4 | (header_size >> 9)),
                           static_cast<uint8_t>(header_size >> 1),
                           static_cast<uint8_t>((header_size & 1) << 7 | content_type << 1 | content_subtype >> 8),
                           static_cast<uint8_t>(content_subtype & 0xFF)};
    h.insert(h.end(), ext.begin(), ext.end());
    return h;
}

bool in_byte(std::optional<int> v) { return !v || (*v >= 0 && *v <= 255); }

}  // namespace

// out is written only on success; a false return leaves it as it was.
bool parse_slide_time(const std::string &text, SlideTime &out) {
    if (text == "now") {
        out = SlideTime{};
        return true;
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0, used = 0;
    const char *p = text.c_str();
    // %n stores the number of characters read and is not counted in the result, hence 5 for six
    // conversions.
    if (std::sscanf(p, "%4d-%2d-%2dT%2d:%2d%n", &y, &mo, &d, &h, &mi, &used) != 5) return false;
    p += used;
    if (*p == ':') {
        if (std::sscanf(p, ":%2d%n", &s, &used) != 1) return false;
        p += used;
        if (*p == '.') {
            // Requires three characters after the point, so ".5" is rejected instead of being read
            // as 5 ms.
            if (std::sscanf(p, ".%3d%n", &ms, &used) != 1 || used != 4) return false;
            p += used;
        }
    }
    // Comparing the whole rest rejects both a missing Z and any text after it.
    if (std::string(p) != "Z") return false;
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The month is tested before it indexes kDays. The table allows 29 February, and the leap test
    // then refuses it for years such as 1900.
    if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] || (mo == 2 && d == 29 && !leap) || h > 23 || mi > 59 || s > 59)
        return false;
    const int64_t days = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    // MOT time holds 17 bits of MJD: 1858-11-17 to 2217-09-23.
    if (days + kMjdUnixEpoch < 0 || days + kMjdUnixEpoch > 0x1FFFF) return false;
    out.now = false;
    // 60LL keeps the sum in 64 bits. 1970-01-02T00:01:02.003Z gives 86,400,000 + 62,003 =
    // 86,462,003.
    out.unix_ms = days * kMsPerDay + ((h * 60LL + mi) * 60 + s) * 1000 + ms;
    return true;
}

// Values that are not given pass. Lengths count bytes, not characters, and the times are not
// examined here.
std::string slide_params_problem(const SlideParams &p) {
    if (!in_byte(p.category_id) || !in_byte(p.slide_id) || !in_byte(p.update_category_id) ||
        !in_byte(p.update_slide_id))
        return "category and slide ids are 0 to 255";
    if (p.category_title && p.category_title->size() > 128) return "a category title holds at most 128 bytes";
    if ((p.click_through_url && p.click_through_url->size() > 512) ||
        (p.alternative_location_url && p.alternative_location_url->size() > 512))
        return "a URL holds at most 512 bytes";
    if (p.subtype && (*p.subtype < 0 || *p.subtype > 511)) return "a ContentSubType is 0 to 511";
    return {};
}

// A subtype in p takes precedence over the argument, which serves as the default.
std::vector<uint8_t> pad_slide_header(uint32_t body_size, int subtype, const std::string &content_name_utf8,
                                      const SlideParams &p) {
    std::vector<uint8_t> ext;
    if (p.trigger) put_time(ext, 0x05, *p.trigger);
    put_content_name(ext, content_name_utf8, p.content_name_charset);
    if (p.expire) put_time(ext, 0x04, *p.expire);
    put_category(ext, p.category_id, p.slide_id);
    if (p.category_title) put_text(ext, 0x26, *p.category_title);
    if (p.click_through_url) put_text(ext, 0x27, *p.click_through_url);
    if (p.alternative_location_url) put_text(ext, 0x28, *p.alternative_location_url);
    return with_core(body_size, 2, static_cast<uint32_t>(p.subtype.value_or(subtype)), ext);
}

// Uses only the update values and the name settings of p; expiry, title, URLs and subtype are not
// sent. The delay in update_after_s is not read here, so the timing is up to the caller.
std::vector<uint8_t> pad_slide_header_update(const std::string &content_name_utf8, const SlideParams &p) {
    std::vector<uint8_t> ext;
    if (p.update_trigger) put_time(ext, 0x05, *p.update_trigger);
    put_content_name(ext, content_name_utf8, p.content_name_charset);
    put_category(ext, p.update_category_id, p.update_slide_id);
    return with_core(0, 5, 0, ext);
}

}  // namespace korvane::encode
