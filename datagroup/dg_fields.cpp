// The data group header, session header and user access field of an MSC data
// group (EN 300 401, 5.3.3.1 to 5.3.3.3), and their exported parsers.
#include "datagroup/dg_fields.h"

#include <cstring>

namespace korvane {

// All reads come first and one failed() check covers them, so a header cut short leaves out
// untouched. Bytes 0x72 0x35 give CRC, segment and user access flags of 1, type 2, continuity
// index 3 and repetition index 5.
bool dg_read_header(ByteReader &reader, dg_header_t &out) {
    const uint8_t b0 = reader.u8();
    const uint8_t b1 = reader.u8();
    const bool extension = (b0 & 0x80) != 0;
    const uint16_t extension_field = extension ? reader.u16() : 0;
    if (reader.failed()) return false;
    out.extension_flag = b0 >> 7;
    out.crc_flag = (b0 >> 6) & 1;
    out.segment_flag = (b0 >> 5) & 1;
    out.user_access_flag = (b0 >> 4) & 1;
    out.type = b0 & 0x0F;
    out.continuity_index = static_cast<uint8_t>(b1 >> 4);
    out.repetition_index = static_cast<uint8_t>(b1 & 0x0F);
    // Without the extension flag the member keeps its earlier value; dg_decode zeroes the whole
    // record beforehand.
    if (extension) out.extension_field = extension_field;
    return true;
}

bool dg_read_session(ByteReader &reader, dg_session_t &out) {
    const uint16_t v = reader.u16();
    if (reader.failed()) return false;
    // 0x8003 gives last_flag 1 and segment number 3.
    out.last_flag = v >> 15;
    out.segment_number = static_cast<uint16_t>(v & 0x7FFF);
    return true;
}

bool dg_read_userfield(ByteReader &reader, dg_session_t &out) {
    const uint8_t b0 = reader.u8();
    const uint8_t length_indicator = b0 & 0x0F;
    // Taken before anything is stored, so an indicator larger than what remains fails with out
    // unchanged.
    const ByteView rest = reader.take(length_indicator);
    if (reader.failed()) return false;
    out.rfa = static_cast<uint8_t>(b0 >> 5);
    out.transport_id_flag = (b0 >> 4) & 1;
    out.length_indicator = length_indicator;
    ByteView address = rest;
    if (out.transport_id_flag) {
        // A Transport Id needs two bytes; with fewer the field carries none.
        if (length_indicator < 2) return true;
        out.transport_id = static_cast<uint16_t>((rest.at(0) << 8) | rest.at(1));
        address = rest.sub(2);
    }
    // The indicator is at most 15, so this copies up to 15 bytes, or 13 after a Transport Id;
    // bytes beyond those are not cleared.
    if (!address.empty()) std::memcpy(out.end_user_address, address.data(), address.size());
    return true;
}

}  // namespace korvane

extern "C" {

// No length comes in, so the reader is bounded by the largest header, and the caller must supply
// all four bytes when the extension flag is set.
void dg_get_dgh_info(const uint8_t *data, dg_header_t *out) {
    korvane::ByteReader reader(data, korvane::kDgHeaderMaxSize);
    korvane::dg_read_header(reader, *out);
}

int dg_get_dgh_size(const dg_header_t *header) { return header->extension_flag != 0 ? 4 : 2; }

void dg_get_session_info(const uint8_t *data, dg_session_t *out) {
    korvane::ByteReader reader(data, korvane::kDgSessionSize);
    korvane::dg_read_session(reader, *out);
}

void dg_get_userfield(const uint8_t *data, dg_session_t *out) {
    korvane::ByteReader reader(data, korvane::kDgUserfieldMaxSize);
    korvane::dg_read_userfield(reader, *out);
}

int dg_get_userfield_size(const dg_session_t *session) { return session->length_indicator + 1; }

}  // extern "C"
