/*
 * Files decode events under a service key and keeps the report's totals up to date as they arrive.
 * The two maps hold positions in report_.services and report_.images, not pointers, because those
 * vectors move their elements as they grow. A slide likewise refers to its image by index, so
 * images must not be reordered or removed.
 */
#include "tools/report/report_collector.h"

#include <algorithm>
#include <utility>

namespace korvane::tool {

namespace {
// A stream time beyond this many minutes is not given a minute of its own
// (a length that no recording has: bounded memory whatever a reader says).
constexpr uint64_t kMaxMinutes = 7 * 24 * 60;
}  // namespace

ReportCollector::ReportCollector(std::string input_name) { report_.input_name = std::move(input_name); }

// The reference points into a vector: a later call with a new key may move the entries and
// sort_services() reorders them, so do not keep it across either.
ServiceReport &ReportCollector::service(const std::string &key) {
    const auto found = service_index_.find(key);
    if (found != service_index_.end()) return report_.services[found->second];
    // The size before the append is the new entry's index, so this must come before
    // emplace_back().
    service_index_.emplace(key, report_.services.size());
    report_.services.emplace_back();
    report_.services.back().key = key;
    return report_.services.back();
}

void ReportCollector::sort_services() {
    std::stable_sort(report_.services.begin(), report_.services.end(),
                     [](const ServiceReport &a, const ServiceReport &b) { return a.key < b.key; });
    // The sort moved the entries; with the old positions, later events would be filed under the
    // wrong service.
    service_index_.clear();
    for (size_t i = 0; i < report_.services.size(); ++i) service_index_.emplace(report_.services[i].key, i);
}

void ReportCollector::add_label(const std::string &key, const LabelEvent &label) {
    ReportLabel entry;
    entry.time_ms = label.time_ms;
    entry.frame = label.frame;
    entry.charset = label.charset;
    entry.bytes = label.bytes;
    add_label(key, std::move(entry));
}

void ReportCollector::add_label(const std::string &key, ReportLabel label) {
    service(key).labels.push_back(std::move(label));
}

void ReportCollector::add_dlplus(const std::string &key, const DlPlusEvent &tags) {
    ServiceReport &s = service(key);
    // The empty test comes first because back() needs at least one label. Tags that do not match
    // are dropped, not kept for a later label.
    if (s.labels.empty() || s.labels.back().bytes != tags.label.bytes) return;
    ReportLabel &label = s.labels.back();
    for (const DlPlusTagEvent &tag : tags.tags) {
        if (!tag.name || !tag.text) continue;
        if (*tag.name == "ITEM.ARTIST") label.artist = tag.text;
        if (*tag.name == "ITEM.TITLE") label.title = tag.text;
    }
}

void ReportCollector::add_clear(const std::string &key, const ClearEvent &clear) {
    ServiceReport &s = service(key);
    // The label count places the clear among the labels: after three labels it stores 3, so it
    // falls between labels[2] and labels[3].
    s.clears.push_back(ReportClear{clear.time_ms, clear.frame, s.labels.size()});
}

void ReportCollector::add_slide(const std::string &key, const SlideEvent &slide, ByteSpan body) {
    ReportSlide entry;
    entry.time_ms = slide.time_ms;
    entry.frame = slide.frame;
    entry.transport_id = slide.transport_id;
    entry.content_name = slide.content_name;
    entry.size = slide.size;
    entry.width = slide.width;
    entry.height = slide.height;
    entry.category = slide.category;
    entry.slide_id = slide.slide_id;
    entry.category_title = slide.category_title;
    entry.click_through_url = slide.click_through_url;
    entry.format = slide.format;
    add_slide(key, std::move(entry), body, slide.sha256);
}

void ReportCollector::add_slide(const std::string &key, ReportSlide slide, ByteSpan body, const std::string &sha256) {
    const auto found = image_index_.find(sha256);
    // For a known hash the body is ignored and the slide shares the stored image.
    if (found != image_index_.end()) {
        slide.image = found->second;
    } else {
        slide.image = report_.images.size();
        image_index_.emplace(sha256, slide.image);
        report_.images.push_back(SlideImage{sha256, std::vector<uint8_t>(body.data(), body.data() + body.size())});
    }
    service(key).slides.push_back(std::move(slide));
}

ReceptionMinute &ReportCollector::minute(ServiceReport &service, uint64_t time_ms) {
    uint64_t index = time_ms / 60000;
    // Later times are all counted in the last minute, index 10079, instead of being dropped.
    if (index >= kMaxMinutes) index = kMaxMinutes - 1;
    // Grows the list on demand: 125000 ms gives index 2 and so three minutes. Minutes passed over
    // stay all zero.
    if (service.minutes.size() <= index) service.minutes.resize(static_cast<size_t>(index) + 1);
    return service.minutes[static_cast<size_t>(index)];
}

void ReportCollector::add_frame(const std::string &key, uint64_t time_ms, uint64_t duration_ms, bool refused,
                                bool crc_failed) {
    ServiceReport &s = service(key);
    ReceptionMinute &m = minute(s, time_ms);
    ++m.frames;
    if (refused) ++m.refused;
    if (crc_failed) ++m.crc_failures;
    // Keeps the latest end seen, so a frame that arrives out of order cannot shorten the service.
    if (time_ms + duration_ms > s.length_ms) s.length_ms = time_ms + duration_ms;
    // The report is as long as its longest service, not their sum.
    if (s.length_ms > report_.length_ms) report_.length_ms = s.length_ms;
    ++report_.frames;
    if (refused) ++report_.refused;
}

void ReportCollector::add_skipped(const std::string &key, uint64_t time_ms, uint64_t bytes) {
    // Returns before service(), so a call with no bytes does not create a service.
    if (bytes == 0) return;
    minute(service(key), time_ms).skipped_bytes += bytes;
    report_.skipped_bytes += bytes;
}

void ReportCollector::add_faults(const std::string &key, uint64_t time_ms, uint64_t crc_failures,
                                 uint64_t rs_corrected) {
    ServiceReport &s = service(key);
    // Unlike in add_skipped(), the service has been made by now, so one without faults is still
    // listed.
    if (crc_failures == 0 && rs_corrected == 0) return;
    ReceptionMinute &m = minute(s, time_ms);
    m.crc_failures += crc_failures;
    m.rs_corrected += rs_corrected;
}

}  // namespace korvane::tool
