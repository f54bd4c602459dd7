// What a decode of an ensemble writes beside the single-stream records: the
// service each event belongs to, in text and in JSON, the ensemble listing,
// and the folder name of a service's slides.
#pragma once

#include <cstdint>
#include <string>

#include "tools/ensemble/ensemble.h"

namespace korvane::tool {

struct ServiceTag {
    uint16_t sid = 0;
    std::string label;  // UTF-8, no control characters
    int subchannel = 0;
    std::string codec;  // "DAB", "DAB+"
};

// "0x4b01"
std::string sid_hex(uint16_t sid);
// Characters (code points) of UTF-8 text, for padding.
size_t display_width(const std::string &utf8);

// {"sid":"0x4b01","label":"Echo Radio","subchannel":1,"codec":"DAB"}
std::string service_json(const ServiceTag &tag);
// A JSON object line with "service":{...} added as its last key.
std::string with_service(const std::string &json_object, const ServiceTag &tag);
// The same with the service's object already made by service_json().
std::string with_service_json(const std::string &json_object, const std::string &service);
// A text line "hh:mm:ss.mmm  rest" with the service label, padded to width,
// after the time: "hh:mm:ss.mmm  Echo Radio  rest".
std::string with_service_label(const std::string &line, const std::string &label, size_t width);

// The listing: the ensemble, then one line per service.
std::string ensemble_list_line(const Ensemble &e);
std::string service_list_line(const Service &s, const Ensemble &e, size_t width);
// The same as one JSON object.
std::string ensemble_list_json(const Ensemble &e);

// "4B01-Echo_Radio": the SId and the label with the characters of slide
// file names only (runs of others become '_').
std::string service_folder_name(uint16_t sid, const std::string &label);

}  // namespace korvane::tool
