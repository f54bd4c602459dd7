// MSC data groups as X-PAD carries them (ETSI EN 300 401, 5.3.3): header,
// session header, data field and CRC; MOT segmentation headers (ETSI
// EN 301 234, 5.1.1); and the data group length indicator (7.4.5.1.1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvane::encode {

struct DataGroupFields {
    uint8_t type = 0;                   // data group type, bits 3-0
    uint8_t continuity = 0;             // continuity index, bits 7-4 of byte 1
    uint8_t repetition = 0;             // repetition index, bits 3-0 of byte 1
    std::optional<uint16_t> extension;  // the extension field, when present
    bool crc = true;
    // Session header: segment field (last flag, 15-bit segment number) and
    // user access field (a 2-byte Transport Id when given).
    bool session = true;
    bool last = false;
    uint16_t segment_number = 0;
    std::optional<uint16_t> transport_id;
};

// The data group with data_field as its data field (and the CRC when asked).
std::vector<uint8_t> msc_data_group(const DataGroupFields &fields, const uint8_t *data_field, size_t size);
inline std::vector<uint8_t> msc_data_group(const DataGroupFields &fields, const std::vector<uint8_t> &data_field) {
    return msc_data_group(fields, data_field.data(), data_field.size());
}

// A MOT segment: the segmentation header (repetition count in bits 7-5,
// 13-bit segment size), then the segment's bytes.
std::vector<uint8_t> mot_segment(const uint8_t *segment, size_t size, uint8_t repetition_count = 0);

// The fields of a MOT segment's data group: CRC, session header with a
// 2-byte Transport Id.
DataGroupFields mot_data_group_fields(uint8_t type, uint16_t transport_id, uint16_t segment_number, bool last);

// The data group of one MOT segment (EN 301 234, 5.1): CRC, session header
// with a 2-byte Transport Id, segmentation header (repetition count 0).
std::vector<uint8_t> mot_data_group(uint8_t type, uint16_t transport_id, uint16_t segment_number, bool last,
                                    const uint8_t *segment, size_t size, uint8_t continuity = 0);
inline std::vector<uint8_t> mot_data_group(uint8_t type, uint16_t transport_id, uint16_t segment_number, bool last,
                                           const std::vector<uint8_t> &segment) {
    return mot_data_group(type, transport_id, segment_number, last, segment.data(), segment.size());
}

// The data group length indicator: Rfa 0, the 14-bit length, CRC-16.
std::vector<uint8_t> data_group_length_indicator(size_t data_group_length);

}  // namespace korvane::encode
