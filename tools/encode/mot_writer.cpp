#include "tools/encode/mot_writer.h"

#include "korvane.h"
#include "tools/encode/crc_append.h"
#include "tools/text/utf8.h"

namespace korvane::tool {

std::vector<uint8_t> pad_mot_header(uint32_t body_size, const std::string &content_name_utf8) {
    const std::string name = pad_utf8_truncate(content_name_utf8, 96);
    bool ascii = true;
    for (char c : name) ascii = ascii && static_cast<uint8_t>(c) < 0x80;

    std::vector<uint8_t> ext;
    // TriggerTime (ParamId 5), PLI 2: validity flag 0, "now".
    ext.insert(ext.end(), {0x85, 0x00, 0x00, 0x00, 0x00});
    // ContentName (ParamId 12), PLI 3 with one length byte: charset byte, name.
    ext.push_back(0xCC);
    ext.push_back(static_cast<uint8_t>(name.size() + 1));
    ext.push_back(ascii ? 0x40 : 0xF0);
    ext.insert(ext.end(), name.begin(), name.end());

    const uint32_t header_size = static_cast<uint32_t>(7 + ext.size());
    const uint32_t content_type = 2, content_subtype = 1;
    std::vector<uint8_t> h;
    h.reserve(header_size);
    h.push_back(static_cast<uint8_t>(body_size >> 20));
    h.push_back(static_cast<uint8_t>(body_size >> 12));
    h.push_back(static_cast<uint8_t>(body_size >> 4));
    h.push_back(static_cast<uint8_t>((body_size & 0x0F) << 4 | (header_size >> 9)));
    h.push_back(static_cast<uint8_t>(header_size >> 1));
    h.push_back(static_cast<uint8_t>((header_size & 1) << 7 | content_type << 1 | content_subtype >> 8));
    h.push_back(static_cast<uint8_t>(content_subtype & 0xFF));
    for (uint8_t b : ext) h.push_back(b);
    return h;
}

std::vector<uint8_t> MotDataGroupWriter::data_group(uint8_t type, uint16_t transport_id, uint16_t segment_number,
                                                    bool last, const uint8_t *segment, size_t size) {
    std::vector<uint8_t> dg;
    dg.reserve(size + 11);
    // No extension field; CRC, session header and user access field present.
    dg.push_back(static_cast<uint8_t>(0x70 | (type & 0x0F)));
    uint8_t &ci = continuity_[type & 0x0F];
    dg.push_back(static_cast<uint8_t>(ci << 4));  // repetition index 0
    ci = static_cast<uint8_t>((ci + 1) & 0x0F);
    dg.push_back(static_cast<uint8_t>((last ? 0x80 : 0) | ((segment_number >> 8) & 0x7F)));
    dg.push_back(static_cast<uint8_t>(segment_number & 0xFF));
    dg.push_back(0x12);  // Transport Id flag, length indicator 2
    dg.push_back(static_cast<uint8_t>(transport_id >> 8));
    dg.push_back(static_cast<uint8_t>(transport_id & 0xFF));
    dg.push_back(static_cast<uint8_t>((size >> 8) & 0x1F));  // repetition count 0, 13-bit size
    dg.push_back(static_cast<uint8_t>(size & 0xFF));
    dg.insert(dg.end(), segment, segment + size);
    pad_append_crc(dg);
    return dg;
}

std::vector<std::vector<uint8_t>> MotDataGroupWriter::object(uint16_t transport_id, const std::vector<uint8_t> &header,
                                                             const std::vector<uint8_t> &body,
                                                             size_t segment_bytes) {
    std::vector<std::vector<uint8_t>> groups;
    groups.push_back(data_group(3, transport_id, 0, true, header.data(), header.size()));
    const size_t count = (body.size() + segment_bytes - 1) / segment_bytes;
    for (size_t i = 0; i < count; ++i) {
        const size_t begin = i * segment_bytes;
        const size_t n = body.size() - begin < segment_bytes ? body.size() - begin : segment_bytes;
        groups.push_back(data_group(4, transport_id, static_cast<uint16_t>(i), i + 1 == count, body.data() + begin, n));
    }
    return groups;
}

std::vector<uint8_t> pad_dgli(size_t length) {
    std::vector<uint8_t> d = {static_cast<uint8_t>((length >> 8) & 0x3F), static_cast<uint8_t>(length & 0xFF)};
    pad_append_crc(d);
    return d;
}

}  // namespace korvane::tool
