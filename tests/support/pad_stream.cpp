#include "support/pad_stream.h"

#include <algorithm>

namespace korvane::test {

namespace {

using Bytes = std::vector<uint8_t>;

void append_crc(Bytes &bytes) {
    const uint16_t crc = pad_crc16(bytes);
    bytes.push_back(static_cast<uint8_t>(crc >> 8));
    bytes.push_back(static_cast<uint8_t>(crc));
}

// One frame whose X-PAD holds a single contents indicator and its subfield.
void add_subfield(Bytes &stream, const FrameShape &shape, uint8_t length_indicator, uint8_t app_type,
                  const Bytes &data) {
    static const size_t kSubfield[8] = {4, 6, 8, 12, 16, 24, 32, 48};
    Bytes xpad = {static_cast<uint8_t>(length_indicator << 5 | app_type), 0x00};
    Bytes field = data;
    field.resize(kSubfield[length_indicator], 0x00);
    xpad.insert(xpad.end(), field.begin(), field.end());
    const Bytes frame = variable_xpad_frame(shape, xpad, true);
    stream.insert(stream.end(), frame.begin(), frame.end());
}

void add_label(Bytes &stream, const FrameShape &shape, const PadLabel &label, bool toggle) {
    const size_t count = std::max<size_t>(1, (label.bytes.size() + 15) / 16);
    for (size_t n = 0; n < count; ++n) {
        const size_t begin = n * 16;
        const size_t end = std::min(label.bytes.size(), begin + 16);
        const bool first = n == 0, last = n + 1 == count;
        Bytes segment = {
            static_cast<uint8_t>((toggle ? 0x80 : 0) | (first ? 0x40 : 0) | (last ? 0x20 : 0) |
                                 ((end - begin - 1) & 0x0F)),
            static_cast<uint8_t>(first ? label.charset << 4 : n << 4)};
        segment.insert(segment.end(), label.bytes.begin() + static_cast<long>(begin),
                       label.bytes.begin() + static_cast<long>(end));
        append_crc(segment);
        add_subfield(stream, shape, 5, 2, segment);  // 24-byte subfield
    }
}

// An MSC data group with CRC, session header and transport id.
Bytes data_group(uint8_t type, uint16_t transport_id, uint16_t segment_number, bool last, const Bytes &segment) {
    Bytes dg = {static_cast<uint8_t>(0x70 | type), 0x00,
                static_cast<uint8_t>((last ? 0x80 : 0) | (segment_number >> 8 & 0x7F)),
                static_cast<uint8_t>(segment_number), 0x12, static_cast<uint8_t>(transport_id >> 8),
                static_cast<uint8_t>(transport_id),
                // segmentation header: repetition count 0, segment size
                static_cast<uint8_t>(segment.size() >> 8 & 0x1F), static_cast<uint8_t>(segment.size())};
    dg.insert(dg.end(), segment.begin(), segment.end());
    append_crc(dg);
    return dg;
}

void add_data_group(Bytes &stream, const FrameShape &shape, const Bytes &dg) {
    Bytes dgli = {static_cast<uint8_t>(dg.size() >> 8 & 0x3F), static_cast<uint8_t>(dg.size())};
    append_crc(dgli);
    add_subfield(stream, shape, 0, 1, dgli);
    for (size_t pos = 0; pos < dg.size(); pos += 48) {
        const Bytes chunk(dg.begin() + static_cast<long>(pos),
                          dg.begin() + static_cast<long>(std::min(dg.size(), pos + 48)));
        add_subfield(stream, shape, 7, pos == 0 ? 12 : 13, chunk);
    }
}

Bytes mot_header(const PadSlide &slide) {
    Bytes extension = {0x85, 0x00, 0x00, 0x00, 0x00};  // TriggerTime: now
    extension.push_back(0xCC);                          // ContentName, PLI 3
    const size_t n = slide.content_name.size();
    if (n < 128) {
        extension.push_back(static_cast<uint8_t>(n));
    } else {
        extension.push_back(static_cast<uint8_t>(0x80 | n >> 8));
        extension.push_back(static_cast<uint8_t>(n));
    }
    extension.insert(extension.end(), slide.content_name.begin(), slide.content_name.end());
    const uint64_t header_size = 7 + extension.size();
    const uint64_t core = static_cast<uint64_t>(slide.body.size()) << 28 | header_size << 15 | uint64_t{2} << 9 | 1;
    Bytes header;
    for (int shift = 48; shift >= 0; shift -= 8) header.push_back(static_cast<uint8_t>(core >> shift));
    header.insert(header.end(), extension.begin(), extension.end());
    return header;
}

void add_slide(Bytes &stream, const FrameShape &shape, const PadSlide &slide) {
    add_data_group(stream, shape, data_group(3, slide.transport_id, 0, true, mot_header(slide)));
    const size_t kSegment = 1000;
    const size_t count = std::max<size_t>(1, (slide.body.size() + kSegment - 1) / kSegment);
    for (size_t n = 0; n < count; ++n) {
        const Bytes segment(slide.body.begin() + static_cast<long>(n * kSegment),
                            slide.body.begin() + static_cast<long>(std::min(slide.body.size(), (n + 1) * kSegment)));
        add_data_group(stream, shape,
                       data_group(4, slide.transport_id, static_cast<uint16_t>(n), n + 1 == count, segment));
    }
}

}  // namespace

uint16_t pad_crc16(const std::vector<uint8_t> &bytes) {
    uint16_t crc = 0xFFFF;
    for (const uint8_t b : bytes) {
        crc ^= static_cast<uint16_t>(b << 8);
        for (int i = 0; i < 8; ++i) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return static_cast<uint16_t>(~crc);
}

std::vector<uint8_t> pad_stream(const std::vector<PadItem> &items, const FrameShape &shape) {
    Bytes stream;
    const Bytes silent = no_xpad_frame(shape);
    for (int i = 0; i < 2; ++i) stream.insert(stream.end(), silent.begin(), silent.end());
    bool toggle = false;
    for (const PadItem &item : items) {
        if (item.is_label) {
            add_label(stream, shape, item.label, toggle);
            toggle = !toggle;
        } else {
            add_slide(stream, shape, item.slide);
        }
    }
    for (int i = 0; i < 2; ++i) stream.insert(stream.end(), silent.begin(), silent.end());
    return stream;
}

}  // namespace korvane::test
