/*
 * Turns textual slide settings into typed SlideParams fields, one key at a time or from a whole
 * sectioned file. The file reader trims each line, lets a section header choose the SlideParams to
 * fill, and passes each key and value to the same setter that handles single settings. The setter
 * reports a reason without a position, and the reader puts path and line number in front of it.
 * Reading stops at the first error, with the sections filled so far left in the output map.
 */
#include "tools/encode/slide_params_file.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace korvane::encode {

namespace {

// Strips the carriage return too, since the file is read in binary mode and CRLF lines keep
// theirs.
std::string trim(const std::string &s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool to_int(const std::string &v, long low, long high, int &out) {
    // Digits only, so signs and blanks fail; at most six of them, so strtol cannot overflow.
    // Leading zeros count: 000255 passes, 0000255 does not.
    if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos || v.size() > 6) return false;
    const long n = std::strtol(v.c_str(), nullptr, 10);
    if (n < low || n > high) return false;
    out = static_cast<int>(n);
    return true;
}

bool to_time(const std::string &v, std::optional<SlideTime> &out, bool allow_none) {
    if (allow_none && v == "none") {
        out.reset();
        return true;
    }
    SlideTime t;
    if (!parse_slide_time(v, t)) return false;
    out = t;
    return true;
}

}  // namespace

// A rejected value leaves p unchanged, because each field is assigned only after its value has
// parsed.
bool set_slide_param(SlideParams &p, const std::string &key, const std::string &value, std::string &error) {
    int n = 0;
    bool ok = true;
    if (key == "trigger-time") {
        ok = to_time(value, p.trigger, true);
    } else if (key == "expire-time") {
        ok = to_time(value, p.expire, false);
    } else if (key == "update-trigger-time") {
        ok = to_time(value, p.update_trigger, false);
    } else if (key == "category" || key == "slide-id" || key == "update-category" || key == "update-slide-id") {
        ok = to_int(value, 0, 255, n);
        if (ok) {
            if (key == "category") p.category_id = n;
            if (key == "slide-id") p.slide_id = n;
            if (key == "update-category") p.update_category_id = n;
            if (key == "update-slide-id") p.update_slide_id = n;
        }
    } else if (key == "category-title") {
        p.category_title = value;
    } else if (key == "click-through-url") {
        p.click_through_url = value;
    } else if (key == "alternative-location-url") {
        p.alternative_location_url = value;
    } else if (key == "subtype") {
        if (value == "jpeg") {
            p.subtype = 1;
        } else if (value == "png") {
            p.subtype = 3;
        } else {
            ok = to_int(value, 0, 511, n);
            if (ok) p.subtype = n;
        }
    } else if (key == "content-name-charset") {
        ok = value == "yes" || value == "no";
        if (ok) p.content_name_charset = value == "yes";
    } else if (key == "update-after") {
        char *end = nullptr;
        errno = 0;
        const double s = std::strtod(value.c_str(), &end);
        // The whole value must be consumed, so "1.5s" fails at the s; the range test also rejects
        // NaN and infinity.
        ok = !value.empty() && end != nullptr && *end == '\0' && errno == 0 && s >= 0 && s < 36000;
        if (ok) p.update_after_s = s;
    } else {
        error = "unknown slide parameter '" + key + "'";
        return false;
    }
    if (!ok) error = "bad value '" + value + "' for " + key;
    return ok;
}

bool read_slide_params_file(const std::string &path, std::map<std::string, SlideParams> &out, std::string &error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read slide parameter file " + path;
        return false;
    }
    std::string line;
    size_t number = 0;
    SlideParams *section = nullptr;
    while (std::getline(in, line)) {
        ++number;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        const std::string t = trim(line);
        // Only a leading # makes a comment; one inside a value, such as a URL fragment, is kept.
        if (t.empty() || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            // A repeated name reopens its section, and later keys overwrite earlier ones. The
            // pointer stays valid because std::map does not move its elements on insertion.
            section = &out[trim(t.substr(1, t.size() - 2))];
            continue;
        }
        // Splits at the first equals sign, so a URL value may contain more of them.
        const size_t eq = t.find('=');
        if (eq == std::string::npos) {
            error = where + "expected [slide] or key = value";
            return false;
        }
        if (section == nullptr) {
            error = where + "a parameter before the first [slide] section";
            return false;
        }
        if (!set_slide_param(*section, trim(t.substr(0, eq)), trim(t.substr(eq + 1)), error)) {
            error = where + error;
            return false;
        }
    }
    // getline ends the loop at end of file and on a read error alike; bad() tells them apart.
    if (in.bad()) {
        error = "cannot read slide parameter file " + path;
        return false;
    }
    return true;
}

}  // namespace korvane::encode
