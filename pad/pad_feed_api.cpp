// The codec-independent ways in: a PAD found by the host, and the PAD
// element of a DAB+ access unit (TS 102 563, 5.4), for the default decoder
// and for a korvane_decoder.
#include "decoder/decoder.h"
#include "pad/aac_pad_element.h"
#include "pad/pad_extract.h"

namespace {

int feed_access_unit(korvane_decoder &d, const uint8_t *au, size_t length) {
    korvane::ByteView pad;
    const korvane::AacPadResult found = korvane::aac_pad_element(korvane::ByteView(au, au ? length : 0), pad);
    if (found == korvane::kAacPadFound) pad_feed_pad(d, pad.data(), pad.size());
    return found;
}

}  // namespace

extern "C" void korvane_feed_pad(const uint8_t *pad, size_t length) {
    pad_feed_pad(korvane_default_decoder, pad, length);
}

extern "C" void korvane_decoder_feed_pad(korvane_decoder *d, const uint8_t *pad, size_t length) {
    if (d == nullptr) return;
    pad_feed_pad(*d, pad, length);
}

extern "C" int korvane_feed_aac_access_unit(const uint8_t *au, size_t length) {
    return feed_access_unit(korvane_default_decoder, au, length);
}

extern "C" int korvane_decoder_feed_aac_access_unit(korvane_decoder *d, const uint8_t *au, size_t length) {
    if (d == nullptr) return 0;
    return feed_access_unit(*d, au, length);
}
