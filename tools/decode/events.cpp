/*
 * Formats each event as one JSON object or one text line, without the final newline. Labels,
 * slides, clears and errors are written through JsonLine, while DL Plus tags and the summary build
 * an ordered nlohmann document; both keep the keys in the order they are written here. Label text
 * is converted from the raw bytes at this point, whereas tag texts and slide names arrive already
 * converted. The functions share no state, so they can be called in any order.
 */
#include "tools/decode/events.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "tools/decode/json_line.h"
#include "tools/decode/stream_time.h"
#include "tools/text/charset.h"

namespace korvane::tool {

namespace {

using Json = nlohmann::ordered_json;

// An indent of -1 keeps the object on one line, as JSON Lines needs. With the default error
// handler, dump() would throw on a string that is not valid UTF-8; this one substitutes U+FFFD.
std::string dump(const Json &j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::optional<std::string> label_text(const LabelEvent &label) {
    return dab_label_text(label.charset, ByteSpan(label.bytes));
}

// The value has two JSON types: the words are strings and a Unix time is a bare number, so 0 ms is
// written as 0 and is not mistaken for null.
void slide_time(JsonLine &j, std::string_view key, const std::optional<SlideTimeValue> &t) {
    if (!t)
        j.null(key);
    else if (t->now)
        j.plain(key, "now");
    else if (t->invalid)
        j.plain(key, "invalid");
    else
        j.number(key, t->unix_ms);
}

}  // namespace

// The length counts bytes, not characters: five bytes give length 5 and ten hex digits. The hex is
// written even when text is null, so a label that cannot be converted is not lost.
std::string label_json(const LabelEvent &label) {
    return JsonLine()
        .text("event", "label")
        .number("frame", label.frame)
        .plain("time", format_stream_time(label.time_ms))
        .number("charset", label.charset)
        .number("length", label.bytes.size())
        .plain("hex", hex_string(ByteSpan(label.bytes)))
        .text_or_null("text", label_text(label))
        .finish();
}

std::string slide_json(const SlideEvent &slide) {
    JsonLine j;
    j.text("event", "slide").number("frame", slide.frame).plain("time", format_stream_time(slide.time_ms));
    // 0 is a valid id, so only negative values become null.
    if (slide.transport_id >= 0)
        j.number("transport_id", slide.transport_id);
    else
        j.null("transport_id");
    // size and sha256 are not optional: an event made without the facts cache shows 0 and "" here,
    // not null.
    j.text_or_null("content_name", slide.content_name)
        .number("size", slide.size)
        .plain("sha256", slide.sha256)
        .number_or_null("width", slide.width)
        .number_or_null("height", slide.height)
        .text_or_null("file", slide.file)
        .text_or_null("format", slide.format)
        .text_or_null("mime", slide.mime);
    slide_time(j, "trigger_time", slide.trigger_time);
    slide_time(j, "expire_time", slide.expire_time);
    return j.number_or_null("category", slide.category)
        .number_or_null("slide_id", slide.slide_id)
        .text_or_null("category_title", slide.category_title)
        .text_or_null("click_through_url", slide.click_through_url)
        .finish();
}

std::string dlplus_json(const DlPlusEvent &tags) {
    Json j;
    j["event"] = "dlplus";
    j["frame"] = tags.frame;
    j["time"] = format_stream_time(tags.time_ms);
    // The toggles are written as the numbers 1 and 0, not as JSON booleans.
    j["item_toggle"] = tags.item_toggle ? 1 : 0;
    j["item_running"] = tags.item_running ? 1 : 0;
    const auto text = label_text(tags.label);
    j["label"] = text ? Json(*text) : Json(nullptr);
    // Set before the loop so that an event without tags prints [] and still has the key.
    j["tags"] = Json::array();
    for (const DlPlusTagEvent &t : tags.tags) {
        Json tag;
        tag["content_type"] = t.content_type;
        tag["name"] = t.name ? Json(*t.name) : Json(nullptr);
        tag["start"] = t.start;
        tag["length"] = t.length;
        tag["text"] = t.text ? Json(*t.text) : Json(nullptr);
        j["tags"].push_back(tag);
    }
    return dump(j);
}

std::string clear_json(const ClearEvent &clear) {
    return JsonLine()
        .text("event", "label_clear")
        .number("frame", clear.frame)
        .plain("time", format_stream_time(clear.time_ms))
        .finish();
}

std::string dlplus_line(const DlPlusEvent &tags) {
    std::string line = format_stream_time(tags.time_ms) + "  ";
    const auto text = label_text(tags.label);
    line += text ? *text : "[charset " + std::to_string(tags.label.charset) + "]";
    std::string parts;
    for (const DlPlusTagEvent &t : tags.tags) {
        // A type without a name shows its number, such as "type 70". Types 4 and 1 then get short
        // names in place of the ones from the table.
        std::string name = t.name ? *t.name : "type " + std::to_string(t.content_type);
        if (t.content_type == 4) name = "artist";
        if (t.content_type == 1) name = "title";
        // The separator depends on parts being empty, so it stands only between tags: "artist: X,
        // title: Y". A text that could not be converted shows as "?".
        parts += (parts.empty() ? "" : ", ") + name + ": " + (t.text ? *t.text : "?");
    }
    return line + "  [" + parts + "]";
}

std::string clear_line(const ClearEvent &clear) { return format_stream_time(clear.time_ms) + "  (display cleared)"; }

std::string summary_json(const DecodeSummary &summary) {
    Json j;
    j["event"] = "summary";
    j["frames"] = summary.frames;
    j["refused"] = summary.refused;
    j["skipped_bytes"] = summary.skipped_bytes;
    j["labels"] = summary.labels;
    j["slides"] = summary.slides;
    // Rounded to whole milliseconds: 1.23456 becomes 1235 / 1000, printed as 1.235.
    j["seconds"] = std::round(summary.seconds * 1000.0) / 1000.0;
    j["slides_not_saved"] = summary.slides_not_saved;
    j["services"] = summary.services;
    j["codec"] = summary.codec;
    j["superframes"] = summary.superframes;
    j["au_crc_errors"] = summary.au_crc_errors;
    j["rs_corrected_bytes"] = summary.rs_corrected_bytes;
    j["rs_uncorrectable"] = summary.rs_uncorrectable;
    return dump(j);
}

std::string error_json(const std::string &message) {
    return JsonLine().text("event", "error").text("message", message).finish();
}

std::string label_line(const LabelEvent &label) {
    std::string line = format_stream_time(label.time_ms) + "  ";
    if (const auto text = label_text(label))
        line += terminal_text(*text);
    else
        line += "[charset " + std::to_string(label.charset) + "] " + hex_string(ByteSpan(label.bytes));
    return line;
}

std::string slide_line(const SlideEvent &slide) {
    std::string line = format_stream_time(slide.time_ms) + "  slide  ";
    // A file name wins over the flag. Whoever fails to save a slide must set save_failed, or the
    // line blames a missing -o folder.
    line += slide.file ? *slide.file : slide.save_failed ? "(not saved)" : "(not saved: no -o folder)";
    line += "  " + std::to_string(slide.size) + " bytes";
    if (slide.content_name) line += "  " + terminal_text(*slide.content_name);
    return line;
}

std::string summary_line(const DecodeSummary &summary) {
    // Nine counters of up to 20 digits and the fixed words fit with room to spare; snprintf would
    // cut a longer line, not run past the buffer.
    char text[512];
    // Any codec name other than "mp2" takes the DAB+ wording, which matters when a codec is added.
    if (summary.codec != "mp2") {
        // The arguments must follow the order of the format: superframes come first, and frames
        // fills the AU count.
        std::snprintf(
            text, sizeof text,
            "DAB+: %" PRIu64 " superframes, %" PRIu64 " AUs (%" PRIu64 " refused, %" PRIu64
            " failed their CRC), Reed-Solomon corrected %" PRIu64 " bytes, %" PRIu64
            " codewords beyond repair, %" PRIu64 " bytes skipped, %" PRIu64 " labels, %" PRIu64 " slides, %.2f s",
            summary.superframes, summary.frames, summary.refused, summary.au_crc_errors, summary.rs_corrected_bytes,
            summary.rs_uncorrectable, summary.skipped_bytes, summary.labels, summary.slides, summary.seconds);
    } else {
        std::snprintf(text, sizeof text,
                      "%" PRIu64 " frames (%" PRIu64 " refused), %" PRIu64 " bytes skipped, %" PRIu64
                      " labels, %" PRIu64 " slides, %.2f s",
                      summary.frames, summary.refused, summary.skipped_bytes, summary.labels, summary.slides,
                      summary.seconds);
    }
    std::string line = text;
    // The optional parts go onto the string, outside the fixed buffer. One service is the normal
    // case and is not mentioned; a count of 3 means the rate changed twice.
    if (summary.slides_not_saved > 0) line += ", " + std::to_string(summary.slides_not_saved) + " slides not saved";
    if (summary.services > 1) line += ", " + std::to_string(summary.services) + " services (the sampling rate changed)";
    return line;
}

}  // namespace korvane::tool
