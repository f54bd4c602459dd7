// What a report shows, collected from a decode's events: per service its
// labels, its slides and its reception per minute, and each distinct slide
// image once.
//
// A single-service input (a Layer II file) has one service with an empty
// key; readers of ensembles give each service its key (its SId) and label.
// DL Plus and the MOT slideshow parameters are optional: they are shown when
// a decoder delivers them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/common/byte_span.h"
#include "tools/decode/events.h"

namespace korvane::tool {

struct ReportLabel {
    uint64_t time_ms = 0;
    uint64_t frame = 0;
    int charset = 0;
    std::vector<uint8_t> bytes;
    // DL Plus ITEM.ARTIST and ITEM.TITLE, UTF-8, when sent.
    std::optional<std::string> artist, title;
};

struct ReportSlide {
    uint64_t time_ms = 0;
    uint64_t frame = 0;
    long transport_id = -1;
    std::optional<std::string> content_name;  // UTF-8
    uint64_t size = 0;
    std::optional<int> width, height;
    size_t image = 0;  // index into Report::images
    // MOT slideshow parameters, when delivered.
    std::optional<int> category, slide_id;
    std::optional<std::string> category_title, click_through_url;  // UTF-8, as sent
    std::optional<std::string> format;                             // "jpeg" or "png", when delivered
};

// A clear display (DL command) that cleared a label.
struct ReportClear {
    uint64_t time_ms = 0;
    uint64_t frame = 0;
    size_t labels_before = 0;  // labels of the service that came before it
};

struct ReceptionMinute {
    uint64_t frames = 0;         // frames or AUs received
    uint64_t refused = 0;        // of them, not decoded
    uint64_t crc_failures = 0;   // frames or AUs whose CRC failed
    uint64_t skipped_bytes = 0;  // input bytes in no frame
    uint64_t rs_corrected = 0;   // DAB+: bytes the Reed-Solomon code corrected
};

struct ServiceReport {
    std::string key;    // empty for the only service of a single-service input
    std::string label;  // UTF-8; empty when the input names no service
    std::string codec;  // "DAB" (Layer II) or "DAB+"; empty when not known
    std::vector<ReportLabel> labels;
    std::vector<ReportClear> clears;
    std::vector<ReportSlide> slides;
    std::vector<ReceptionMinute> minutes;  // minute i covers [i, i+1) min of stream time
    bool counts_crc = false;               // whether its reader checks a CRC per frame or AU
    bool counts_rs = false;                // whether its reader corrects with Reed-Solomon (DAB+)
    uint64_t length_ms = 0;
};

struct SlideImage {
    std::string sha256;
    std::vector<uint8_t> bytes;
};

struct Report {
    std::string input_name;                  // as given on the command line
    std::optional<std::string> ensemble;     // UTF-8 ensemble label, when the input has one
    std::optional<std::string> ensemble_id;  // its EId ("0x4fe2"), when the input has one
    std::vector<ServiceReport> services;     // in the order they appeared
    std::vector<SlideImage> images;          // distinct bodies, by first appearance
    uint64_t length_ms = 0;
    uint64_t frames = 0, refused = 0, skipped_bytes = 0;
};

class ReportCollector {
public:
    explicit ReportCollector(std::string input_name);

    void set_ensemble(const std::string &label) { report_.ensemble = label; }
    void set_ensemble_id(const std::string &eid) { report_.ensemble_id = eid; }
    // The services ordered by key (SIds of one width sort as numbers).
    void sort_services();
    // The service of key, made when first named.
    ServiceReport &service(const std::string &key);

    void add_label(const std::string &key, const LabelEvent &label);
    void add_label(const std::string &key, ReportLabel label);
    // DL Plus ITEM.ARTIST and ITEM.TITLE go with the service's last label
    // when they belong to it (the same bytes).
    void add_dlplus(const std::string &key, const DlPlusEvent &tags);
    void add_clear(const std::string &key, const ClearEvent &clear);
    // body is copied once per distinct content (by its SHA-256).
    void add_slide(const std::string &key, const SlideEvent &slide, ByteSpan body);
    void add_slide(const std::string &key, ReportSlide slide, ByteSpan body, const std::string &sha256);
    void add_frame(const std::string &key, uint64_t time_ms, uint64_t duration_ms, bool refused, bool crc_failed);
    // Bytes skipped in the input at stream time time_ms.
    void add_skipped(const std::string &key, uint64_t time_ms, uint64_t bytes);
    // DAB+ at stream time time_ms: AUs lost to their CRC, bytes the
    // Reed-Solomon code corrected.
    void add_faults(const std::string &key, uint64_t time_ms, uint64_t crc_failures, uint64_t rs_corrected);
    // Bytes of the input in no service's stream (an ensemble's), for the header.
    void add_input_skipped(uint64_t bytes) { report_.skipped_bytes += bytes; }

    const Report &report() const { return report_; }

private:
    ReceptionMinute &minute(ServiceReport &service, uint64_t time_ms);

    Report report_;
    std::map<std::string, size_t> service_index_;
    std::map<std::string, size_t> image_index_;  // by SHA-256
};

}  // namespace korvane::tool
