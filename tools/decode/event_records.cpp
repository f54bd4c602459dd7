/*
 * Copies the library's plain C structs into event values that own their strings and byte vectors,
 * so an event no longer depends on the struct's pointers. Absent input becomes an empty optional
 * here, which the JSON writers later print as null. The DL Plus converter builds its label first
 * and cuts the tag texts from that copy, and the slide converter with a cache adds the facts of
 * the body to the result of the one without.
 */
#include "tools/decode/event_records.h"

#include <vector>

#include "tools/text/charset.h"
#include "tools/text/dlplus_names.h"

namespace korvane::tool {

namespace {

// A null pointer gives nothing, while a non-null one with length 0 gives an empty string, so null
// and "" stay distinct in the JSON.
std::optional<std::string> bytes_text(const uint8_t *data, size_t length) {
    if (data == nullptr) return std::nullopt;
    return std::string(data, data + length);
}

// unix_ms is carried over only for KORVANE_TIME_AT; a kind not listed here counts as absent.
std::optional<SlideTimeValue> slide_time(uint32_t kind, int64_t unix_ms) {
    switch (kind) {
    case KORVANE_TIME_NOW: return SlideTimeValue{true, false, 0};
    case KORVANE_TIME_AT: return SlideTimeValue{false, false, unix_ms};
    case KORVANE_TIME_INVALID: return SlideTimeValue{false, true, 0};
    default: return std::nullopt;
    }
}

// Only s is lowered, so tail must be given in lower case: "A.PNG" ends with ".png", but nothing
// ends with ".PNG".
bool ends_with(const std::string &s, const char *tail) {
    const std::string t(tail);
    if (s.size() < t.size()) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = s[s.size() - t.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != t[i]) return false;
    }
    return true;
}

}  // namespace

LabelEvent label_event(const korvane_label &label, uint64_t frame, uint64_t time_ms) {
    LabelEvent e;
    e.frame = frame;
    e.time_ms = time_ms;
    e.charset = static_cast<int>(label.charset);
    if (label.bytes != nullptr) e.bytes.assign(label.bytes, label.bytes + label.length);
    return e;
}

DlPlusEvent dlplus_event(const korvane_label &label, const korvane_dlplus &tags, uint64_t frame, uint64_t time_ms) {
    DlPlusEvent e;
    e.frame = frame;
    e.time_ms = time_ms;
    e.label = label_event(label, frame, time_ms);
    e.item_toggle = tags.item_toggle != 0;
    e.item_running = tags.item_running != 0;
    const ByteSpan bytes(e.label.bytes);
    // At most four tags are read, whatever count says.
    for (uint32_t k = 0; k < tags.count && k < 4; ++k) {
        const korvane_dlplus_tag &t = tags.tags[k];
        DlPlusTagEvent tag;
        tag.content_type = t.content_type;
        tag.name = dlplus_type_name(t.content_type);
        tag.start = t.start;
        tag.length = t.length;
        // The library keeps the span inside the label; sub() bounds it again.
        tag.text = dab_label_text(e.label.charset, bytes.sub(t.byte_start, t.byte_length));
        e.tags.push_back(tag);
    }
    return e;
}

SlideEvent slide_event(const korvane_slide &slide, uint64_t frame, uint64_t time_ms) {
    SlideEvent e;
    e.frame = frame;
    e.time_ms = time_ms;
    e.transport_id = static_cast<long>(slide.transport_id);
    if (slide.content_name != nullptr && slide.content_name_length != 0) {
        // The converter takes the charset in the high four bits of a leading byte, so that byte is
        // rebuilt before the name: charset 15 gives 0xF0.
        std::vector<uint8_t> field{static_cast<uint8_t>(slide.content_name_charset << 4)};
        field.insert(field.end(), slide.content_name, slide.content_name + slide.content_name_length);
        e.content_name = mot_content_name_text(ByteSpan(field));
    }
    if (slide.format == KORVANE_FORMAT_JPEG) e.format = "jpeg", e.mime = "image/jpeg";
    if (slide.format == KORVANE_FORMAT_PNG) e.format = "png", e.mime = "image/png";
    e.trigger_time = slide_time(slide.trigger, slide.trigger_time_ms);
    e.expire_time = slide_time(slide.expire, slide.expire_time_ms);
    // Without the flag both ids stay empty, so that a 0 in the struct is not reported as a real
    // category.
    if (slide.has_category != 0) {
        e.category = static_cast<int>(slide.category_id);
        e.slide_id = static_cast<int>(slide.slide_id);
    }
    // UTF-8 by the library's reading; the JSON writer replaces what is not.
    e.category_title = bytes_text(slide.category_title, slide.category_title_length);
    e.click_through_url = bytes_text(slide.click_through_url, slide.click_through_url_length);
    return e;
}

SlideEvent slide_event(const korvane_slide &slide, uint64_t frame, uint64_t time_ms, SlideFactsCache &facts) {
    SlideEvent e = slide_event(slide, frame, time_ms);
    const ByteSpan body(slide.body, slide.body_length);
    e.size = body.size();
    const SlideFacts &f = facts.facts(body);
    e.sha256 = f.sha256;
    // A body whose pixel size could not be read still gets its size and hash.
    if (f.pixels) {
        e.width = f.pixels->width;
        e.height = f.pixels->height;
    }
    return e;
}

// "a.JPG" becomes "a.png" and "cover" becomes "cover.png"; for a format other than PNG the name
// comes back unchanged.
std::string with_format_extension(const std::string &name, uint32_t format) {
    if (format != KORVANE_FORMAT_PNG || ends_with(name, ".png")) return name;
    std::string base = name;
    if (ends_with(base, ".jpg"))
        base.resize(base.size() - 4);
    else if (ends_with(base, ".jpeg"))
        base.resize(base.size() - 5);
    return base + ".png";
}

}  // namespace korvane::tool
