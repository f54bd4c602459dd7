// Checks one complete MSC data group (EN 300 401, 5.3.3), parses its header
// fields and hands its data field, an MOT segment (EN 301 234, 5.1), to the
// MOT decoder. mot_decoder receives no length, so everything it will read is
// checked here against the data group's own length first.
#include <cstring>

#include "common/byte_view.h"
#include "datagroup/dg_decode.h"
#include "datagroup/dg_fields.h"
#include "datagroup/dg_mot_seam.h"
#include "decoder/decoder.h"
#include "korvane.h"
#include "mot/mot_decoder.h"

namespace korvane {

namespace {

constexpr size_t kDgCrcSize = 2;
// crc_16_calc counts bits in 16 bits: 8,191 whole bytes at most per call.
constexpr size_t kDgCrcCalcMaxBytes = 0xFFFF / 8;
constexpr size_t kDgCrcStepMaxBytes = 0xFFFF;

// The CRC over the whole protected part, however long: a data group may be
// announced with up to 16,383 bytes, beyond one crc_16_calc call.
unsigned dg_crc(ByteView covered) {
    size_t n = covered.size() < kDgCrcCalcMaxBytes ? covered.size() : kDgCrcCalcMaxBytes;
    unsigned crc = crc_16_calc(covered.data(), static_cast<uint16_t>(n * 8));
    for (ByteView rest = covered.sub(n); !rest.empty(); rest = rest.sub(n)) {
        n = rest.size() < kDgCrcStepMaxBytes ? rest.size() : kDgCrcStepMaxBytes;
        crc = crc_16_step(crc, rest.data(), static_cast<uint16_t>(n));
    }
    return crc;
}

// The MOT segmentation header: 3-bit repetition count, 13-bit segment size,
// followed by that many bytes.
bool dg_holds_mot_segment(ByteView data_field) {
    ByteReader reader(data_field);
    const size_t segment_size = reader.u16() & 0x1FFF;
    return !reader.failed() && reader.remaining() >= segment_size;
}

}  // namespace

}  // namespace korvane

void dg_decode(korvane_decoder &d, const uint8_t *data, int length) {
    using namespace korvane;
    dg_info_t &dg_info = d.dg_info;
    std::memset(&dg_info, 0, sizeof dg_info);
    if (data == nullptr || length < static_cast<int>(kDgCrcSize)) return;

    const ByteView group(data, static_cast<size_t>(length));
    // Header fields and data field lie in front of the two CRC bytes.
    const ByteView covered = group.sub(0, group.size() - kDgCrcSize);
    ByteReader reader(covered);
    if (!dg_read_header(reader, dg_info.header)) return;
    if (dg_info.header.crc_flag != 1) return;

    const unsigned received = static_cast<unsigned>(group.at(covered.size()) << 8) | group.at(covered.size() + 1);
    if (dg_crc(covered) != received) return;

    if (dg_info.header.segment_flag) {
        if (!dg_read_session(reader, dg_info.session)) return;
    } else {
        // Without a session header the group is the last and only segment, 0.
        dg_info.session.last_flag = 1;
        dg_info.session.segment_number = 0;
    }
    if (dg_info.header.user_access_flag && !dg_read_userfield(reader, dg_info.session)) return;

    const ByteView data_field = reader.rest();
    if (!dg_holds_mot_segment(data_field)) return;

#if KORVANE_TEST_SEAMS
    if (seam::mot_spy) seam::mot_spy(data, length, data_field.data(), static_cast<int>(data_field.size()), &dg_info);
#endif
    mot_decode(d, data_field.data(), &dg_info);
}

extern "C" void dg_decoder(const uint8_t *data, int length) { dg_decode(korvane_default_decoder, data, length); }
