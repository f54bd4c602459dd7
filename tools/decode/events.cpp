#include "tools/decode/events.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "tools/text/charset.h"
#include "tools/decode/json_line.h"
#include "tools/decode/stream_time.h"

namespace korvane::tool {

namespace {

using Json = nlohmann::ordered_json;

std::string dump(const Json &j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::optional<std::string> label_text(const LabelEvent &label) {
    return dab_label_text(label.charset, ByteSpan(label.bytes));
}

}  // namespace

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
    if (slide.transport_id >= 0)
        j.number("transport_id", slide.transport_id);
    else
        j.null("transport_id");
    return j.text_or_null("content_name", slide.content_name)
        .number("size", slide.size)
        .plain("sha256", slide.sha256)
        .number_or_null("width", slide.width)
        .number_or_null("height", slide.height)
        .text_or_null("file", slide.file)
        .finish();
}

std::string summary_json(const DecodeSummary &summary) {
    Json j;
    j["event"] = "summary";
    j["frames"] = summary.frames;
    j["refused"] = summary.refused;
    j["skipped_bytes"] = summary.skipped_bytes;
    j["labels"] = summary.labels;
    j["slides"] = summary.slides;
    j["seconds"] = std::round(summary.seconds * 1000.0) / 1000.0;
    j["codec"] = summary.codec;
    j["superframes"] = summary.superframes;
    j["au_crc_errors"] = summary.au_crc_errors;
    j["rs_corrected_bytes"] = summary.rs_corrected_bytes;
    j["rs_uncorrectable"] = summary.rs_uncorrectable;
    return dump(j);
}

std::string label_line(const LabelEvent &label) {
    std::string line = format_stream_time(label.time_ms) + "  ";
    if (const auto text = label_text(label))
        line += *text;
    else
        line += "[charset " + std::to_string(label.charset) + "] " + hex_string(ByteSpan(label.bytes));
    return line;
}

std::string slide_line(const SlideEvent &slide) {
    std::string line = format_stream_time(slide.time_ms) + "  slide  ";
    line += slide.file ? *slide.file : "(not saved: no -o folder)";
    line += "  " + std::to_string(slide.size) + " bytes";
    if (slide.content_name) line += "  " + *slide.content_name;
    return line;
}

std::string summary_line(const DecodeSummary &summary) {
    char text[512];
    if (summary.codec != "mp2") {
        std::snprintf(text, sizeof text,
                      "DAB+: %" PRIu64 " superframes, %" PRIu64 " AUs (%" PRIu64 " refused, %" PRIu64
                      " failed their CRC), Reed-Solomon corrected %" PRIu64 " bytes, %" PRIu64
                      " codewords beyond repair, %" PRIu64 " bytes skipped, %" PRIu64 " labels, %" PRIu64
                      " slides, %.2f s",
                      summary.superframes, summary.frames, summary.refused, summary.au_crc_errors,
                      summary.rs_corrected_bytes, summary.rs_uncorrectable, summary.skipped_bytes, summary.labels,
                      summary.slides, summary.seconds);
        return text;
    }
    std::snprintf(text, sizeof text,
                  "%" PRIu64 " frames (%" PRIu64 " refused), %" PRIu64 " bytes skipped, %" PRIu64 " labels, %" PRIu64
                  " slides, %.2f s",
                  summary.frames, summary.refused, summary.skipped_bytes, summary.labels, summary.slides,
                  summary.seconds);
    return text;
}

}  // namespace korvane::tool
