#include "mot/mot_header.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "decoder/decoder.h"
#include "mot/mot_object_table.h"

using korvane::ByteReader;
using korvane::ByteView;

namespace {

constexpr size_t kMotCoreBytes = 7;
constexpr size_t kMotKeptMax = 100;  // longer data fields are cut to this

// A parameter's data while it is stored: PLI 2 data as a host-order 32-bit
// number, PLI 1 and 3 data as transmitted. Zero beyond its length, so the
// fields that take a fixed number of bytes get zeros for what was not sent.
struct MotKeptData {
    std::array<uint8_t, kMotKeptMax> bytes{};
    size_t length = 0;
};

enum : uint8_t {
    kParamVersion = 6,
    kParamRetransmissionDistance = 7,
    kParamGroupReference = 8,
    kParamPriority = 10,
    kParamLabel = 11,
    kParamContentName = 12,
};

MotKeptData mot_keep_data(uint8_t pli, ByteView data) {
    MotKeptData kept;
    if (pli == 2) {
        const uint32_t value = static_cast<uint32_t>(data.at(0)) << 24 | static_cast<uint32_t>(data.at(1)) << 16 |
                               static_cast<uint32_t>(data.at(2)) << 8 | data.at(3);
        std::memcpy(kept.bytes.data(), &value, sizeof value);
        kept.length = sizeof value;
        return kept;
    }
    kept.length = std::min(data.size(), kMotKeptMax);
    if (kept.length != 0) std::memcpy(kept.bytes.data(), data.data(), kept.length);
    return kept;
}

// MOT time (EN 301 234, 6.2.4.1), read from the data field as transmitted;
// bytes the field lacks read as zero.
void mot_store_time(mot_object_t &slot, uint8_t param_id, uint8_t pli, ByteView data) {
    slot.time_param_id = param_id;
    const uint8_t b0 = data.at(0), b2 = data.at(2), b3 = data.at(3), b4 = data.at(4);
    if ((b0 & 0x80) == 0) {
        // Validity flag 0: "now".
        std::memset(&slot.time, 0xFF, sizeof slot.time);
        return;
    }
    slot.time.mjd = static_cast<uint32_t>(b0 & 0x7F) << 10 | static_cast<uint32_t>(data.at(1)) << 2 | b2 >> 6;
    slot.time.hours = static_cast<uint8_t>((b2 & 0x07) << 2 | b3 >> 6);
    slot.time.minutes = static_cast<uint8_t>(b3 & 0x3F);
    if (pli == 3 && (b2 & 0x08) != 0) {
        // UTC flag 1: the long form with seconds and milliseconds.
        slot.time.seconds = static_cast<uint8_t>(b4 >> 2);
        slot.time.milliseconds = static_cast<uint16_t>((b4 & 0x03) << 8 | data.at(5));
    }
}

// name_length: ContentName bytes the slot's content_name holds.
void mot_store_parameter(mot_object_t &slot, uint8_t &name_length, uint8_t param_id, uint8_t pli, ByteView data) {
    if (param_id >= 2 && param_id <= 5) {
        mot_store_time(slot, param_id, pli, data);
        return;
    }
    const MotKeptData kept = mot_keep_data(pli, data);
    const uint8_t *bytes = kept.bytes.data();
    switch (param_id) {
    case kParamVersion: std::memcpy(slot.version, bytes, std::min(kept.length, sizeof slot.version)); break;
    case kParamRetransmissionDistance:
        std::memcpy(slot.retransmission_distance, bytes, std::min(kept.length, sizeof slot.retransmission_distance));
        break;
    case kParamGroupReference: std::memcpy(slot.group_reference, bytes, sizeof slot.group_reference); break;
    case kParamPriority:
        if (kept.length != 0) slot.priority = bytes[0];
        break;
    case kParamLabel:
        // Byte 0 is the Label's character set byte.
        std::memcpy(slot.label, bytes + 1, sizeof slot.label);
        break;
    case kParamContentName:
        std::memcpy(slot.content_name, bytes, kept.length);
        name_length = static_cast<uint8_t>(kept.length);
        break;
    default: break;  // not used by the slideshow (TS 101 499, 6.2.1)
    }
}

// Header extension (EN 301 234, 6.2): PLI and ParamId, a length for PLI 3,
// then the data field. A parameter that runs past the header ends the parse.
void mot_parse_extension(mot_object_t &slot, uint8_t &name_length, ByteView extension) {
    ByteReader reader(extension);
    while (reader.remaining() != 0) {
        const uint8_t first = reader.u8();
        const auto pli = static_cast<uint8_t>(first >> 6);
        const auto param_id = static_cast<uint8_t>(first & 0x3F);
        size_t length = 0;
        switch (pli) {
        case 0: length = 0; break;
        case 1: length = 1; break;
        case 2: length = 4; break;
        default: {
            const uint8_t indicator = reader.u8();
            length = indicator & 0x7F;
            if ((indicator & 0x80) != 0) length = length << 8 | reader.u8();
            break;
        }
        }
        const ByteView data = reader.take(length);
        if (reader.failed()) return;
        mot_store_parameter(slot, name_length, param_id, pli, data);
    }
}

}  // namespace

mot_header_core_t mot_decode_header_core(ByteView header) {
    const uint8_t b3 = header.at(3), b5 = header.at(5);
    mot_header_core_t core{};
    core.body_size = static_cast<uint32_t>(header.at(0)) << 20 | static_cast<uint32_t>(header.at(1)) << 12 |
                     static_cast<uint32_t>(header.at(2)) << 4 | b3 >> 4;
    core.header_size = static_cast<uint16_t>((b3 & 0x0F) << 9 | header.at(4) << 1 | b5 >> 7);
    core.content_type = static_cast<uint8_t>((b5 >> 1) & 0x3F);
    core.content_subtype = static_cast<uint16_t>((b5 & 0x01) << 8 | header.at(6));
    return core;
}

void mot_decode_header(korvane_decoder &d, ByteView header, int transport_id) {
    mot_object_t *slot = mot_take_slot(d, transport_id);
    if (header.size() < kMotCoreBytes) return;
    const mot_header_core_t core = mot_decode_header_core(header);
    if (core.header_size != header.size()) return;
    if (mot_get_content_type(&core) != MOT_CONTENT_HEADER_UPDATE) {
        slot->header_core = core;
        // EN 301 234, 6.1: the body kept does not belong to this header.
        if (slot->body_length != 0 && slot->body_length != core.body_size) return;
    }
    const auto index = static_cast<size_t>(slot - d.records.slots);
    uint8_t &name_length = d.mot.content_name_length[index];
    const ByteView extension = header.sub(kMotCoreBytes, core.header_size - kMotCoreBytes);
    mot_parse_extension(*slot, name_length, extension);
    // The slideshow parameters for the events (TS 101 499, 6.2).
    const korvane::MotSlideParams params = korvane::mot_read_slide_params(extension, korvane_loose(d.options.flags));
    if (mot_get_content_type(&core) == MOT_CONTENT_HEADER_UPDATE)
        mot_apply_update(d, params);
    else
        d.ext.slides[index].params = params;
    if (slot->body_length != 0 && slot->body != nullptr && slot->header_core.body_size == slot->body_length)
        mot_deliver_object(d, transport_id);
}

void mot_decode_header(ByteView header, int transport_id) {
    mot_decode_header(korvane_default_decoder, header, transport_id);
}
