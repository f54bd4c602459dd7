#include "tools/encode/dabplus_writer.h"

#include "tools/encode/crc16.h"

namespace korvane::encode {

using namespace korvane::tool;

namespace {

constexpr size_t kCrcBytes = 2;

// Element ids of a raw_data_block (ISO/IEC 14496-3, 4.5.2.1).
enum : unsigned { kIdSce = 0, kIdCpe = 1, kIdDse = 4, kIdFil = 6, kIdEnd = 7 };

// Appends bits most significant first.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t> &out) : out_(out) {}
    void put(unsigned value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            if (used_ % 8 == 0) out_.push_back(0);
            if ((value >> i) & 1u) out_.back() |= static_cast<uint8_t>(0x80u >> (used_ % 8));
            ++used_;
        }
    }
    size_t bits() const { return used_; }

private:
    std::vector<uint8_t> &out_;
    size_t used_ = 0;
};

// individual_channel_stream() of silence: global_gain, ics_info of a long
// window with max_sfb 0 (no sections, scale factors or spectral data), and
// no pulse, TNS or gain control data.
void silent_channel(BitWriter &w) {
    w.put(100, 8);  // global_gain
    w.put(0, 1);    // ics_reserved_bit
    w.put(0, 2);    // window_sequence ONLY_LONG_SEQUENCE
    w.put(0, 1);    // window_shape
    w.put(0, 6);    // max_sfb
    w.put(0, 1);    // predictor_data_present
    w.put(0, 3);    // pulse, TNS, gain control data present
}

constexpr size_t kEndBits = 3;
constexpr size_t kFilShortBits = 3 + 4;     // id and count, count 0 to 14
constexpr size_t kFilLongBits = 3 + 4 + 8;  // with esc_count
constexpr size_t kFilLongMinPayload = 14;   // count 15, esc_count 0
constexpr size_t kFilLongMaxPayload = 14 + 255;

// A fill element of payload bytes: extension_type EXT_FILL with its fill
// nibble, then fill bytes 10100101.
void fill_element(BitWriter &w, size_t payload) {
    w.put(kIdFil, 3);
    if (payload < 15) {
        w.put(static_cast<unsigned>(payload), 4);
    } else {
        w.put(15, 4);
        w.put(static_cast<unsigned>(payload - kFilLongMinPayload), 8);
    }
    for (size_t i = 0; i < payload; ++i) w.put(i == 0 ? 0x00 : 0xA5, 8);
}

size_t pad_element_bytes(size_t pad) { return 2 + (pad >= 255 ? 1 : 0) + pad; }

size_t audio_element_bits(bool stereo) { return stereo ? 3 + 4 + 1 + 2 * 22 : 3 + 4 + 22; }

}  // namespace

std::string dabplus_format_problem(const DabPlusFormat &format, size_t max_pad_bytes) {
    // The 12-bit AU start table reaches 4,095 bytes: s at most 24 keeps the
    // audio super frame within it.
    if (format.kbps < 8 || format.kbps > 192 || format.kbps % 8 != 0)
        return "a DAB+ sub-channel carries a multiple of 8 kbit/s from 8 to 192";
    const size_t s = static_cast<size_t>(format.kbps / 8);
    const size_t au =
        (audio_super_frame_bytes(s) - superframe_first_au_start(kDabPlusAusPerSuperframe)) / kDabPlusAusPerSuperframe -
        kCrcBytes;
    const size_t need = pad_element_bytes(max_pad_bytes) + (audio_element_bits(format.stereo) + kEndBits + 7) / 8;
    if (need > au)
        return "PAD of " + std::to_string(max_pad_bytes) + " bytes does not fit the " + std::to_string(au) +
               "-byte AUs of " + std::to_string(format.kbps) + " kbit/s";
    return {};
}

std::vector<uint8_t> dabplus_pad_bytes(const FramePad &pad) {
    std::vector<uint8_t> bytes(pad.xpad.size() + 2);
    for (size_t k = 0; k < pad.xpad.size(); ++k) bytes[pad.xpad.size() - 1 - k] = pad.xpad[k];
    bytes[bytes.size() - 2] = static_cast<uint8_t>((pad.xpad_indicator & 3) << 4);  // F-PAD type 0
    bytes[bytes.size() - 1] = pad.ci_flag ? 0x02 : 0x00;
    return bytes;
}

std::vector<uint8_t> dabplus_silent_au(const std::vector<uint8_t> &pad, bool stereo, size_t length) {
    std::vector<uint8_t> au;
    if (pad.size() > 255 + 255 ||
        8 * length < 8 * pad_element_bytes(pad.size()) + audio_element_bits(stereo) + kEndBits)
        return au;
    au.reserve(length);
    BitWriter w(au);
    // data_stream_element(): tag 0, byte-aligned data, count and esc_count.
    w.put(kIdDse, 3);
    w.put(0, 4);
    w.put(1, 1);
    if (pad.size() >= 255) {
        w.put(255, 8);
        w.put(static_cast<unsigned>(pad.size() - 255), 8);
    } else {
        w.put(static_cast<unsigned>(pad.size()), 8);
    }
    for (uint8_t b : pad) w.put(b, 8);
    if (stereo) {
        w.put(kIdCpe, 3);
        w.put(0, 4);  // element_instance_tag
        w.put(0, 1);  // common_window
        silent_channel(w);
        silent_channel(w);
    } else {
        w.put(kIdSce, 3);
        w.put(0, 4);
        silent_channel(w);
    }
    // Fill elements take the room up to the END element; fewer than 7 bits
    // stay, which are then exactly the byte alignment after it.
    for (;;) {
        const size_t left = 8 * length - w.bits() - kEndBits;
        if (left >= kFilLongBits + 8 * kFilLongMinPayload) {
            size_t payload = (left - kFilLongBits) / 8;
            if (payload > kFilLongMaxPayload) payload = kFilLongMaxPayload;
            fill_element(w, payload);
        } else if (left >= kFilShortBits) {
            size_t payload = (left - kFilShortBits) / 8;
            if (payload > 14) payload = 14;
            fill_element(w, payload);
        } else {
            break;
        }
    }
    w.put(kIdEnd, 3);
    au.resize(length, 0);
    return au;
}

std::vector<uint8_t> dabplus_audio_specific_config(bool stereo) {
    std::vector<uint8_t> asc;
    BitWriter w(asc);
    w.put(2, 5);               // audioObjectType AAC LC
    w.put(3, 4);               // samplingFrequencyIndex 48 kHz
    w.put(stereo ? 2 : 1, 4);  // channelConfiguration
    w.put(1, 1);               // frameLengthFlag: 960 samples
    w.put(0, 1);               // dependsOnCoreCoder
    w.put(0, 1);               // extensionFlag
    return asc;
}

DabPlusSuperframeWriter::DabPlusSuperframeWriter(const DabPlusFormat &format)
    : format_(format), s_(static_cast<size_t>(format.kbps / 8)) {
    header_.dac_rate = 1;
    header_.sbr_flag = 0;
    header_.aac_channel_mode = format.stereo ? 1 : 0;
    header_.au_count = kDabPlusAusPerSuperframe;
    // AUs of equal length; the last few take one byte more.
    const size_t first = superframe_first_au_start(header_.au_count);
    const size_t room = audio_super_frame_bytes(s_) - first;
    const size_t base = room / header_.au_count;
    const size_t longer = room % header_.au_count;
    header_.au_start[0] = first;
    for (size_t k = 0; k < header_.au_count; ++k)
        header_.au_start[k + 1] = header_.au_start[k] + base + (k >= header_.au_count - longer ? 1 : 0);
}

void DabPlusSuperframeWriter::add_au(const FramePad &pad, std::vector<uint8_t> &out) {
    pads_.push_back(dabplus_pad_bytes(pad));
    if (pads_.size() < header_.au_count) return;
    const size_t start = out.size();
    out.resize(start + superframe_bytes(s_), 0);
    uint8_t *sf = out.data() + start;
    superframe_write_header(header_, sf);
    for (size_t k = 0; k < header_.au_count; ++k) {
        const size_t length = header_.au_start[k + 1] - header_.au_start[k] - kCrcBytes;
        const std::vector<uint8_t> au = dabplus_silent_au(pads_[k], format_.stereo, length);
        uint8_t *at = sf + header_.au_start[k];
        for (size_t i = 0; i < au.size(); ++i) at[i] = au[i];
        const unsigned crc = crc16(at, length);
        at[length] = static_cast<uint8_t>(crc >> 8);
        at[length + 1] = static_cast<uint8_t>(crc & 0xFF);
    }
    fire_code_write(sf);
    rs_.encode(sf, s_);
    pads_.clear();
}

}  // namespace korvane::encode
