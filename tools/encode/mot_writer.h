// MOT slideshow objects (ETSI EN 301 234, ETSI TS 101 499) as MSC data groups
// for X-PAD (ETSI EN 300 401, 5.3.3 and 7.4.5.1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::tool {

// Body bytes per segment: with the 11 bytes of data group header, session
// header, user access field, segmentation header and CRC, a body data group
// is 1 KiB.
inline constexpr size_t kMotBodySegmentBytes = 1013;
// TS 101 499, 9.2: the largest image a receiver of the enhanced profile holds.
inline constexpr size_t kMotMaxBodyBytes = 460800;

// The MOT header of a JPEG slide: header core (ContentType 2, ContentSubType 1,
// JFIF), TriggerTime "now" and ContentName. The name is cut to 96 bytes at a
// character boundary; ASCII names go out as ISO 8859-1 (4), others as UTF-8 (15).
std::vector<uint8_t> pad_mot_header(uint32_t body_size, const std::string &content_name_utf8);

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

// The data group length indicator (EN 300 401, 7.4.5.1.1): Rfa 0, the 14-bit
// length, CRC-16 over those two bytes.
std::vector<uint8_t> pad_dgli(size_t data_group_length);

}  // namespace korvane::tool
