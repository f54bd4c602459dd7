/*
 * Answers questions about an ensemble from its plain records: label texts in UTF-8, a service's
 * primary audio component, whether enough has arrived to use the ensemble, and which entries have
 * gone stale. Labels stay raw bytes with their charset until text is asked for. The maps are
 * changed here only by dropping entries, and each drop is counted in erasures, which tells a
 * holder of pointers into the maps that they may no longer hold.
 */
#include "tools/ensemble/ensemble.h"

#include "tools/common/byte_span.h"
#include "tools/ensemble/subchannel_rates.h"
#include "tools/text/charset.h"

namespace korvane::tool {

namespace {

std::string trim_spaces(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t start = 0;
    while (start < s.size() && s[start] == ' ') ++start;
    return s.substr(start);
}

// A FIG 1 label in UTF-8: the charsets of FIG 1 are EBU Latin and UTF-8
// (EN 300 401, 5.2.2.2); others show their bytes as hex.
std::string label_text(int charset, const uint8_t *bytes, size_t n) {
    const auto text = dab_label_text(charset, ByteSpan(bytes, n));
    if (text) return *text;
    return "[charset " + std::to_string(charset) + "] " + hex_string(ByteSpan(bytes, n));
}

}  // namespace

std::string EnsembleLabel::text() const {
    // The FIG 2 label wins even when no FIG 1 label is present, as the two are received
    // independently.
    if (!extended.empty()) return extended;
    if (!present) return std::string();
    return trim_spaces(label_text(charset, bytes.data(), bytes.size()));
}

std::string EnsembleLabel::short_text() const {
    if (!present) return std::string();
    uint8_t picked[16];
    size_t n = 0;
    // The flags count characters; in EBU Latin (and in the ASCII part of
    // UTF-8) that is bytes. A UTF-8 multi-byte character takes its bytes along.
    size_t ch = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const bool continuation = charset == kCharsetUtf8 && (bytes[i] & 0xC0) == 0x80;
        if (!continuation && i > 0) ++ch;
        // Flag bit 15 stands for character 0, so a mask of 0xE000 picks the first three
        // characters.
        if (ch < 16 && (short_mask & (0x8000u >> ch)) != 0) picked[n++] = bytes[i];
    }
    return trim_spaces(label_text(charset, picked, n));
}

std::string Subchannel::protection() const { return protection_name(uep, option, level); }

const ServiceComponent *Service::primary_audio() const {
    // Entries from component_count on may be left over from a longer list, so the loop must stop
    // there.
    for (size_t i = 0; i < component_count; ++i)
        if (components[i].tmid == 0 && components[i].primary) return &components[i];
    return nullptr;
}

bool Ensemble::complete() const {
    if (!known || !label.present || services.empty()) return false;
    for (const auto &entry : services) {
        const Service &s = entry.second;
        if (!s.label.present) return false;
        const ServiceComponent *c = s.primary_audio();
        // A service without primary stream audio does not hold completeness back.
        if (c != nullptr && subchannels.count(c->subchannel) == 0) return false;
    }
    return true;
}

void Ensemble::forget_older_than(uint64_t frame) {
    // erase() hands back the next iterator, as the erased one is no longer valid.
    for (auto it = services.begin(); it != services.end();)
        it = it->second.last_seen < frame ? (++erasures, services.erase(it)) : std::next(it);
    for (auto it = subchannels.begin(); it != subchannels.end();)
        it = it->second.last_seen < frame ? (++erasures, subchannels.erase(it)) : std::next(it);
}

std::string codec_name(int ascty) {
    if (ascty == 0) return "DAB";
    if (ascty == 63) return "DAB+";
    return "audio type " + std::to_string(ascty);
}

}  // namespace korvane::tool
