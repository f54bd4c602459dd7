// MOT objects (ETSI EN 301 234) as MSC data groups for X-PAD (ETSI
// EN 300 401, 5.3.3 and 7.4.5.1): the MOT header with its parameters, and
// the data groups of a slideshow object (ETSI TS 101 499).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::encode {

// Body bytes per segment: with the 11 bytes of data group header, session
// header, user access field, segmentation header and CRC, a body data group
// is 1 KiB.
inline constexpr size_t kMotBodySegmentBytes = 1013;
// TS 101 499, 9.2: the largest image a receiver of the enhanced profile holds.
inline constexpr size_t kMotMaxBodyBytes = 460800;

// MOT header parameters (EN 301 234, 6.2 and 6.3).
enum MotParamId : uint8_t { kMotTriggerTime = 5, kMotContentName = 12 };
// MOT content type image (2) and subtype JFIF (1).
inline constexpr uint8_t kMotContentTypeImage = 2;
inline constexpr uint16_t kMotContentSubtypeJfif = 1;

struct MotParam {
    uint8_t id = 0;
    std::vector<uint8_t> data;  // the parameter's data field
    // The PLI; -1: the shortest for the data (none, 1 or 4 bytes, else 3).
    int pli = -1;
};

// TriggerTime "now": PLI 2, validity flag 0 and nothing else.
MotParam mot_trigger_now();
// ContentName (PLI 3): the charset byte (charset in bits 7-4), then the name.
MotParam mot_content_name(uint8_t charset, const std::string &name);
// ContentName from a whole data field: charset byte and name as given.
MotParam mot_content_name_field(const std::vector<uint8_t> &field);

// The header: core (body size, header size, content type and subtype), then
// each parameter with its PLI (EN 301 234, 6.1): no data, 1 or 4 bytes, or
// PLI 3 with a 7- or 15-bit data field length.
std::vector<uint8_t> mot_header(uint32_t body_size, const std::vector<MotParam> &params,
                                uint8_t content_type = kMotContentTypeImage,
                                uint16_t content_subtype = kMotContentSubtypeJfif);

// The MOT header of a JPEG slide: TriggerTime "now" and a ContentName of at
// most 96 bytes (already cut by the caller at a character boundary); ASCII
// names go out as ISO 8859-1 (4), others as UTF-8 (15).
std::vector<uint8_t> mot_slide_header(uint32_t body_size, const std::string &content_name_utf8);

// Keeps the continuity index of each data group type (EN 300 401, 5.3.3.1:
// it steps modulo 16 with every data group of new content of that type).
class MotDataGroupWriter {
public:
    // One MSC data group with CRC, session header, Transport Id and MOT
    // segmentation header in front of the segment (repetition count 0).
    std::vector<uint8_t> data_group(uint8_t type, uint16_t transport_id, uint16_t segment_number, bool last,
                                    const uint8_t *segment, size_t size);
    // The data groups of one object: the header in one type 3 data group, then
    // the body in type 4 data groups of segment_bytes (at most 8,189).
    std::vector<std::vector<uint8_t>> object(uint16_t transport_id, const std::vector<uint8_t> &header,
                                             const std::vector<uint8_t> &body, size_t segment_bytes);

private:
    uint8_t continuity_[16] = {};
};

}  // namespace korvane::encode
