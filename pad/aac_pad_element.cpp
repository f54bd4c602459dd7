#include "pad/aac_pad_element.h"

namespace korvane {

namespace {

constexpr unsigned kIdDse = 4;

}  // namespace

AacPadResult aac_pad_element(ByteView au, ByteView &pad) {
    if (au.empty()) return kAacPadNone;
    const uint8_t first = au.at(0);
    if ((first >> 5) != kIdDse) return kAacPadNone;
    // Byte 0: id_syn_ele, element_instance_tag, data_byte_align_flag. The
    // element starts the block, so the fields after it end on byte
    // boundaries and the alignment, when asked for, adds no bits.
    size_t at = 1;
    if (!au.contains(at, 1)) return kAacPadMalformed;
    size_t count = au.at(at++);
    if (count == 255) {
        if (!au.contains(at, 1)) return kAacPadMalformed;
        count += au.at(at++);
    }
    if (!au.contains(at, count)) return kAacPadMalformed;
    if (count < kAacPadMin || count > kAacPadMax) return kAacPadNone;
    pad = au.sub(at, count);
    return kAacPadFound;
}

}  // namespace korvane
