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
    j["slides_not_saved"] = summary.slides_not_saved;
    j["services"] = summary.services;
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
    line += slide.file ? *slide.file : slide.save_failed ? "(not saved)" : "(not saved: no -o folder)";
    line += "  " + std::to_string(slide.size) + " bytes";
    if (slide.content_name) line += "  " + terminal_text(*slide.content_name);
    return line;
}

std::string summary_line(const DecodeSummary &summary) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "%" PRIu64 " frames (%" PRIu64 " refused), %" PRIu64 " bytes skipped, %" PRIu64
                  " labels, %" PRIu64 " slides, %.2f s",
                  summary.frames, summary.refused, summary.skipped_bytes, summary.labels, summary.slides,
                  summary.seconds);
    std::string line = text;
    if (summary.slides_not_saved > 0)
        line += ", " + std::to_string(summary.slides_not_saved) + " slides not saved";
    if (summary.services > 1)
        line += ", " + std::to_string(summary.services) + " services (the sampling rate changed)";
    return line;
}

}  // namespace korvane::tool
