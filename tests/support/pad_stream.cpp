/*
 * Lays labels and slides out as a run of equal-sized frames, one X-PAD subfield in each carrying
 * frame. pad_stream walks the items in order: a label becomes segments, a slide becomes a header
 * group and body groups that are cut into subfields. Both ways end in add_subfield, which appends
 * a whole frame, so the stream stays aligned to frames throughout.
 */
#include "support/pad_stream.h"

#include <algorithm>

#include "tools/encode/data_group.h"
#include "tools/encode/label_segments.h"
#include "tools/encode/mot_writer.h"
#include "tools/encode/xpad_field.h"

namespace korvane::test {

namespace {

using Bytes = std::vector<uint8_t>;

// One frame whose X-PAD holds a single contents indicator and its subfield.
void add_subfield(Bytes &stream, const FrameShape &shape, int length_indicator, uint8_t app_type, const Bytes &data) {
    const Bytes frame =
        variable_xpad_frame(shape, encode::xpad_variable_field({{app_type, length_indicator, data}}), true);
    stream.insert(stream.end(), frame.begin(), frame.end());
}

// All segments of one label share the toggle, which is how a receiver knows that they belong
// together.
void add_label(Bytes &stream, const FrameShape &shape, const PadLabel &label, bool toggle) {
    const auto charset = static_cast<uint8_t>(label.charset);
    // An empty label still goes out, as one segment without characters.
    const std::vector<Bytes> segments =
        label.bytes.empty() ? std::vector<Bytes>{encode::label_segment(toggle, true, true, charset, nullptr, 0)}
                            : encode::label_segments(label.bytes, charset, toggle);
    for (const Bytes &segment : segments) add_subfield(stream, shape, 5, encode::kAppDlsStart, segment);  // 24 bytes
}

// The length goes out first, in a frame of its own, because the last subfield may be only partly
// filled. A group of 100 bytes then follows as chunks of 48, 48 and 4, the first with the start
// type and the others as continuations.
void add_data_group(Bytes &stream, const FrameShape &shape, const Bytes &dg) {
    add_subfield(stream, shape, 0, encode::kAppDgli, encode::data_group_length_indicator(dg.size()));
    for (size_t pos = 0; pos < dg.size(); pos += 48) {
        const Bytes chunk(dg.begin() + static_cast<long>(pos),
                          dg.begin() + static_cast<long>(std::min(dg.size(), pos + 48)));
        add_subfield(stream, shape, 7, pos == 0 ? encode::kAppMotStart : encode::kAppMotCont, chunk);
    }
}

void add_slide(Bytes &stream, const FrameShape &shape, const PadSlide &slide) {
    const Bytes header =
        encode::mot_header(static_cast<uint32_t>(slide.body.size()),
                           {encode::mot_trigger_now(), encode::mot_content_name_field(slide.content_name)});
    // Group type 3 carries the MOT header and type 4 the body. The header fits one segment, so it
    // is number 0 and also the last.
    add_data_group(stream, shape, encode::mot_data_group(3, slide.transport_id, 0, true, header));
    const size_t kSegment = 1000;
    // Rounds up, and an empty body still gets one segment marked last: 2,500 bytes give 1,000,
    // 1,000 and 500.
    const size_t count = std::max<size_t>(1, (slide.body.size() + kSegment - 1) / kSegment);
    for (size_t n = 0; n < count; ++n) {
        const Bytes segment(slide.body.begin() + static_cast<long>(n * kSegment),
                            slide.body.begin() + static_cast<long>(std::min(slide.body.size(), (n + 1) * kSegment)));
        add_data_group(
            stream, shape,
            encode::mot_data_group(4, slide.transport_id, static_cast<uint16_t>(n), n + 1 == count, segment));
    }
}

}  // namespace

std::vector<uint8_t> pad_stream(const std::vector<PadItem> &items, const FrameShape &shape) {
    Bytes stream;
    const Bytes silent = no_xpad_frame(shape);
    for (int i = 0; i < 2; ++i) stream.insert(stream.end(), silent.begin(), silent.end());
    bool toggle = false;
    for (const PadItem &item : items) {
        if (item.is_label) {
            add_label(stream, shape, item.label, toggle);
            // Flips after a label but not after a slide, so two equal labels in a row still read
            // as two.
            toggle = !toggle;
        } else {
            add_slide(stream, shape, item.slide);
        }
    }
    for (int i = 0; i < 2; ++i) stream.insert(stream.end(), silent.begin(), silent.end());
    return stream;
}

}  // namespace korvane::test
