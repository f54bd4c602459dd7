/*
 * Builds MOT headers from a list of parameters and splits an object into MSC data groups. The
 * small factory functions make the parameters, mot_header serializes them behind the seven-byte
 * core, and the finished header goes with the body to MotDataGroupWriter::object. The writer's
 * only state is one continuity counter per data group type, so one instance has to serve
 * successive objects for the counters to run on.
 */
#include "tools/encode/mot_writer.h"

#include "tools/encode/data_group.h"

namespace korvane::encode {

MotParam mot_trigger_now() { return {kMotTriggerTime, {0x00, 0x00, 0x00, 0x00}, 2}; }

// PLI 3 is forced because a three-byte name makes a four-byte field, for which the automatic
// choice would be PLI 2, without a length byte.
MotParam mot_content_name(uint8_t charset, const std::string &name) {
    MotParam p{kMotContentName, {}, 3};
    p.data.reserve(name.size() + 1);
    p.data.push_back(static_cast<uint8_t>(charset << 4));
    p.data.insert(p.data.end(), name.begin(), name.end());
    return p;
}

MotParam mot_content_name_field(const std::vector<uint8_t> &field) { return {kMotContentName, field, 3}; }

std::vector<uint8_t> mot_header(uint32_t body_size, const std::vector<MotParam> &params, uint8_t content_type,
                                uint16_t content_subtype) {
    std::vector<uint8_t> ext;
    for (const MotParam &p : params) {
        const size_t n = p.data.size();
        // An explicit PLI wins over the one derived from the size. With 0, 1 or 2 no length is
        // written, so the data must then have exactly 0, 1 or 4 bytes.
        const int pli = p.pli >= 0 ? p.pli : n == 0 ? 0 : n == 1 ? 1 : n == 4 ? 2 : 3;
        ext.push_back(static_cast<uint8_t>(pli << 6 | (p.id & 0x3F)));
        if (pli == 3) {
            // Data field length indicator: 7 bits, or 15 with the Ext flag.
            if (n < 0x80) {
                ext.push_back(static_cast<uint8_t>(n));
            } else {
                // 200 bytes are written as 0x80 0xC8. Fifteen bits hold at most 32,767.
                ext.push_back(static_cast<uint8_t>(0x80 | ((n >> 8) & 0x7F)));
                ext.push_back(static_cast<uint8_t>(n & 0xFF));
            }
        }
        ext.insert(ext.end(), p.data.begin(), p.data.end());
    }
    // Header core: BodySize 28 bits, HeaderSize 13, ContentType 6, subtype 9.
    const uint64_t header_size = 7 + ext.size();
    // HeaderSize includes the core itself: for the name "a.jpg", TriggerTime takes 5 bytes and
    // ContentName 8, giving 7 + 13 = 20. It is not masked, so the header must stay below 8,192
    // bytes or it would run into the BodySize bits.
    const uint64_t core = uint64_t{body_size} << 28 | header_size << 15 | uint64_t{content_type & 0x3Fu} << 9 |
                          (content_subtype & 0x1FFu);
    std::vector<uint8_t> h;
    h.reserve(header_size);
    // The core is 56 bits, so the top byte of the 64-bit value is skipped and seven bytes go out,
    // highest first.
    for (int shift = 48; shift >= 0; shift -= 8) h.push_back(static_cast<uint8_t>(core >> shift));
    h.insert(h.end(), ext.begin(), ext.end());
    return h;
}

std::vector<uint8_t> mot_slide_header(uint32_t body_size, const std::string &name) {
    bool ascii = true;
    for (char c : name) ascii = ascii && static_cast<uint8_t>(c) < 0x80;
    return mot_header(body_size, {mot_trigger_now(), mot_content_name(ascii ? 4 : 15, name)});
}

std::vector<uint8_t> MotDataGroupWriter::data_group(uint8_t type, uint16_t transport_id, uint16_t segment_number,
                                                    bool last, const uint8_t *segment, size_t size) {
    // A reference, so the step below updates the stored counter. Each type starts at 0 and returns
    // to 0 after 15, independently of the others.
    uint8_t &ci = continuity_[type & 0x0F];
    const uint8_t continuity = ci;
    ci = static_cast<uint8_t>((ci + 1) & 0x0F);
    return mot_data_group(type, transport_id, segment_number, last, segment, size, continuity);
}

std::vector<std::vector<uint8_t>> MotDataGroupWriter::object(uint16_t transport_id, const std::vector<uint8_t> &header,
                                                             const std::vector<uint8_t> &body, size_t segment_bytes) {
    std::vector<std::vector<uint8_t>> groups;
    // The header is never split, whatever segment_bytes is, so it is both segment 0 and the last
    // one.
    groups.push_back(data_group(3, transport_id, 0, true, header.data(), header.size()));
    // segment_bytes must not be 0. A body of 2,500 bytes at 1,013 gives 1,013, 1,013 and 474; an
    // empty body leaves just the header group.
    const size_t count = (body.size() + segment_bytes - 1) / segment_bytes;
    for (size_t i = 0; i < count; ++i) {
        const size_t begin = i * segment_bytes;
        const size_t n = body.size() - begin < segment_bytes ? body.size() - begin : segment_bytes;
        groups.push_back(data_group(4, transport_id, static_cast<uint16_t>(i), i + 1 == count, body.data() + begin, n));
    }
    return groups;
}

}  // namespace korvane::encode
