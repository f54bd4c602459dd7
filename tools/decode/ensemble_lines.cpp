/*
 * Builds the lines and names of an ensemble decode as strings, keeping no state between calls.
 * Finished records get their service spliced in by position, without being parsed, so they must
 * have the shape expected here. The listings follow a service to its primary audio component and
 * from there to the sub-channel table; either step may find nothing, which the text says in words
 * and the JSON shows as null.
 */
#include "tools/decode/ensemble_lines.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "tools/ensemble/subchannel_rates.h"

namespace korvane::tool {

namespace {

// "hh:mm:ss.mmm" and the two spaces after it.
constexpr size_t kTimePrefix = 14;

nlohmann::json service_object(const ServiceTag &tag) {
    return nlohmann::json{
        {"sid", sid_hex(tag.sid)}, {"label", tag.label}, {"subchannel", tag.subchannel}, {"codec", tag.codec}};
}

// The width is a minimum: longer text is returned whole, never cut.
std::string pad(const std::string &text, size_t width) {
    const size_t w = display_width(text);
    return w >= width ? text : text + std::string(width - w, ' ');
}

}  // namespace

std::string sid_hex(uint16_t sid) {
    // Sixteen bits give at most four digits, so six characters and the terminator fit.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", sid);
    return text;
}

size_t display_width(const std::string &utf8) {
    size_t n = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): the two bytes C3 A9 count
    // once.
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

std::string service_json(const ServiceTag &tag) {
    // With the replace handler, invalid UTF-8 in a label becomes a replacement character; the
    // default handler would throw.
    return service_object(tag).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string with_service(const std::string &json_object, const ServiceTag &tag) {
    return with_service_json(json_object, service_json(tag));
}

// The closing brace must be the very last character, else the line comes back unchanged; a
// trailing newline is enough for that. The object must already hold a key, as the comma is always
// written.
std::string with_service_json(const std::string &json_object, const std::string &service) {
    if (json_object.empty() || json_object.back() != '}') return json_object;
    std::string out;
    // The key with its comma, quotes and colon takes 11 characters and the brace is only moved, so
    // one allocation is enough.
    out.reserve(json_object.size() + service.size() + 12);
    out.append(json_object, 0, json_object.size() - 1);
    out += ",\"service\":";
    out += service;
    out += '}';
    return out;
}

// Only the length is checked, not that the line starts with a time. A label of 4 characters at
// width 10 puts 12 characters before the rest.
std::string with_service_label(const std::string &line, const std::string &label, size_t width) {
    if (line.size() < kTimePrefix) return line;
    return line.substr(0, kTimePrefix) + pad(label, width) + "  " + line.substr(kTimePrefix);
}

std::string ensemble_list_line(const Ensemble &e) {
    char eid[8];
    std::snprintf(eid, sizeof eid, "0x%04x", e.eid);
    return std::string("ensemble ") + eid + "  " + e.label.text();
}

std::string service_list_line(const Service &s, const Ensemble &e, size_t width) {
    std::string line = sid_hex(s.sid) + "  " + pad(s.label.text(), width);
    const ServiceComponent *c = s.primary_audio();
    if (c == nullptr) return line + "  no audio component";
    line += "  subchannel " + std::to_string(c->subchannel) + "  " + codec_name(c->ascty);
    const auto sc = e.subchannels.find(c->subchannel);
    if (sc == e.subchannels.end()) return line + "  (sub-channel not organised)";
    return line + "  " + std::to_string(sc->second.kbps) + " kbit/s  " + sc->second.protection();
}

std::string ensemble_list_json(const Ensemble &e) {
    nlohmann::json services = nlohmann::json::array();
    for (const auto &entry : e.services) {
        const Service &s = entry.second;
        nlohmann::json j{{"sid", sid_hex(s.sid)}, {"label", s.label.text()}, {"short_label", s.label.short_text()}};
        const ServiceComponent *c = s.primary_audio();
        j["subchannel"] = c ? nlohmann::json(c->subchannel) : nlohmann::json();
        j["codec"] = c ? nlohmann::json(codec_name(c->ascty)) : nlohmann::json();
        // Without a component this is end() too, so the two tests below cover both gaps.
        const auto sc = c ? e.subchannels.find(c->subchannel) : e.subchannels.end();
        j["bitrate_kbps"] = sc != e.subchannels.end() ? nlohmann::json(sc->second.kbps) : nlohmann::json();
        j["protection"] = sc != e.subchannels.end() ? nlohmann::json(sc->second.protection()) : nlohmann::json();
        j["slideshow_app_type"] = s.slideshow_app_type >= 0 ? nlohmann::json(s.slideshow_app_type) : nlohmann::json();
        services.push_back(j);
    }
    const nlohmann::json j{{"event", "ensemble"},
                           {"eid", sid_hex(e.eid)},
                           {"label", e.label.text()},
                           {"short_label", e.label.short_text()},
                           {"services", services}};
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Different labels can shorten to the same text; the SId in front keeps their folders apart.
std::string service_folder_name(uint16_t sid, const std::string &label) {
    char id[8];
    std::snprintf(id, sizeof id, "%04X", sid);
    std::string name = std::string(id) + "-";
    // The limit is the five characters of the SId and hyphen plus 48 of the label.
    for (size_t i = 0; i < label.size() && name.size() < 5 + 48; ++i) {
        const char c = label[i];
        const auto byte = static_cast<uint8_t>(c);
        if ((byte & 0xC0) == 0x80) continue;  // the rest of a UTF-8 character
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (kept)
            name.push_back(c);
        else if (name.back() != '_' && name.back() != '-')
            name.push_back('_');
    }
    while (name.size() > 5 && name.back() == '_') name.pop_back();
    // A label with no usable character leaves only "4B01-", which ends as "4B01".
    if (name.back() == '-') name.pop_back();
    return name;
}

}  // namespace korvane::tool
