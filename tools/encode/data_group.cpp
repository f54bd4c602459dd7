/*
 * Wraps payload bytes in the layers that carry them: a segment gets a two-byte segmentation
 * header, and the result becomes the data field of a data group with its header, session header
 * and CRC. mot_data_group runs that whole chain, while msc_data_group also takes fields and data
 * of the caller's choice. No state is kept between calls.
 */
#include "tools/encode/data_group.h"

#include "tools/encode/crc16.h"

namespace korvane::encode {

std::vector<uint8_t> msc_data_group(const DataGroupFields &f, const uint8_t *data_field, size_t size) {
    std::vector<uint8_t> dg;
    // The 11 is the largest overhead: 2 header, 2 extension, 2 segment, 3 user access and 2 CRC
    // bytes.
    dg.reserve(size + 11);
    // Extension, CRC, segment and user access flags; the type.
    const bool user_access = f.session;
    // Type 4 with CRC and session header but no extension gives 0x40 | 0x20 | 0x10 | 0x04 = 0x74.
    dg.push_back(static_cast<uint8_t>((f.extension ? 0x80 : 0) | (f.crc ? 0x40 : 0) | (f.session ? 0x20 : 0) |
                                      (user_access ? 0x10 : 0) | (f.type & 0x0F)));
    dg.push_back(static_cast<uint8_t>((f.continuity & 0x0F) << 4 | (f.repetition & 0x0F)));
    if (f.extension) {
        dg.push_back(static_cast<uint8_t>(*f.extension >> 8));
        dg.push_back(static_cast<uint8_t>(*f.extension & 0xFF));
    }
    if (f.session) {
        dg.push_back(static_cast<uint8_t>((f.last ? 0x80 : 0) | ((f.segment_number >> 8) & 0x7F)));
        dg.push_back(static_cast<uint8_t>(f.segment_number & 0xFF));
        if (f.transport_id) {
            dg.push_back(0x12);  // Transport Id flag, length indicator 2
            dg.push_back(static_cast<uint8_t>(*f.transport_id >> 8));
            dg.push_back(static_cast<uint8_t>(*f.transport_id & 0xFF));
        } else {
            // The user access flag is set with each session header, so the field needs its length
            // byte even when there is no Transport Id.
            dg.push_back(0x00);
        }
    }
    dg.insert(dg.end(), data_field, data_field + size);
    // The CRC goes last, once the headers and the data field are in place.
    if (f.crc) append_crc16(dg);
    return dg;
}

std::vector<uint8_t> mot_segment(const uint8_t *segment, size_t size, uint8_t repetition_count) {
    std::vector<uint8_t> out;
    out.reserve(size + 2);
    // Size 1000 (0x3E8) with repetition count 0 becomes 0x03, 0xE8; 13 bits hold at most 8191.
    out.push_back(static_cast<uint8_t>((repetition_count & 7) << 5 | ((size >> 8) & 0x1F)));
    out.push_back(static_cast<uint8_t>(size & 0xFF));
    out.insert(out.end(), segment, segment + size);
    return out;
}

DataGroupFields mot_data_group_fields(uint8_t type, uint16_t transport_id, uint16_t segment_number, bool last) {
    DataGroupFields f;
    f.type = type;
    f.last = last;
    f.segment_number = segment_number;
    f.transport_id = transport_id;
    return f;
}

std::vector<uint8_t> mot_data_group(uint8_t type, uint16_t transport_id, uint16_t segment_number, bool last,
                                    const uint8_t *segment, size_t size, uint8_t continuity) {
    DataGroupFields f = mot_data_group_fields(type, transport_id, segment_number, last);
    f.continuity = continuity;
    return msc_data_group(f, mot_segment(segment, size));
}

std::vector<uint8_t> data_group_length_indicator(size_t length) {
    return with_crc16({static_cast<uint8_t>((length >> 8) & 0x3F), static_cast<uint8_t>(length & 0xFF)});
}

}  // namespace korvane::encode
