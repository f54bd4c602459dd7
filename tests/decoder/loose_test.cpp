// KORVANE_LOOSE_CONTINUATION: the tolerances for encoders that do not follow
// EN 300 401 to the letter, each off by default (and never on for the
// default decoder).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "korvane.h"
#include "support/frames.h"
#include "xpad/xpad.h"

namespace korvane::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes with_crc(Bytes b) {
    // crc_16_calc takes its length in bits, as 16 bits, so b may hold at most 8191 bytes. The CRC
    // follows the data high byte first.
    const unsigned crc = crc_16_calc(b.data(), static_cast<uint16_t>(b.size() * 8));
    b.push_back(static_cast<uint8_t>(crc >> 8));
    b.push_back(static_cast<uint8_t>(crc & 0xFF));
    return b;
}

// Only segment of a label in UTF-8.
Bytes label_segment(const std::string &text) {
    // The low four bits carry the text length minus one, so the text must have 1 to 16 bytes or it
    // spills into the bits above. "Hello loose town" has 16: the first byte is 0x6F, and the
    // segment has 2 + 16 + 2 = 20 bytes.
    Bytes b{static_cast<uint8_t>(0x60 | (text.size() - 1)), 0xF0};
    b.insert(b.end(), text.begin(), text.end());
    return with_crc(b);
}

// Positions past the end of b give zeros, which pad a last field: part(seg, 18, 10) of a 20-byte
// segment is two bytes and eight zeros.
Bytes part(const Bytes &b, size_t from, size_t n) {
    Bytes out(n, 0);
    for (size_t i = 0; i < n && from + i < b.size(); ++i) out[i] = b[from + i];
    return out;
}

Bytes cat(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Seen {
    std::vector<std::string> labels;
};

std::vector<std::string> labels_of(const std::vector<Bytes> &frames, uint32_t options) {
    // Declared before the decoder and so destroyed after it: the label callback writes here
    // through the user pointer.
    Seen seen;
    korvane_events e{};
    e.size = sizeof e;
    e.label = [](void *u, const korvane_label *l) {
        static_cast<Seen *>(u)->labels.emplace_back(l->bytes, l->bytes + l->length);
    };
    std::unique_ptr<korvane_decoder, decltype(&korvane_decoder_free)> d(korvane_decoder_new(&e, &seen),
                                                                        korvane_decoder_free);
    korvane_decoder_set_options(d.get(), options);
    for (const Bytes &f : frames) korvane_decoder_feed_frame(d.get(), f.data(), f.size());
    return seen.labels;
}

const FrameShape kShape{48, 128};

// A label segment of 20 bytes in variable X-PAD of 10 bytes a frame (a CI,
// the end marker and an 8-byte subfield, then CI-less fields of 10 bytes),
// with a frame without X-PAD before each continuation.
TEST(Loose, CiLessFieldsContinueAcrossFramesWithoutXpad) {
    const Bytes seg = label_segment("Hello loose town");
    ASSERT_EQ(seg.size(), 20u);
    // The segment is split 8 + 10 + 2. Only the first frame names an application type; the other
    // two can be placed only by what came before them.
    const std::vector<Bytes> every_frame = {
        variable_xpad_frame(kShape, cat({0x42, 0x00}, part(seg, 0, 8)), true),
        variable_xpad_frame(kShape, part(seg, 8, 10), false),
        variable_xpad_frame(kShape, part(seg, 18, 10), false),
    };
    const std::vector<Bytes> every_other = {every_frame[0], no_xpad_frame(kShape), every_frame[1],
                                            no_xpad_frame(kShape), every_frame[2]};
    const std::vector<std::string> want = {"Hello loose town"};
    EXPECT_EQ(labels_of(every_frame, 0), want);
    EXPECT_TRUE(labels_of(every_other, 0).empty()) << "strict: nothing to continue after a frame without X-PAD";
    EXPECT_EQ(labels_of(every_other, KORVANE_LOOSE_CONTINUATION), want);
    EXPECT_EQ(labels_of(every_frame, KORVANE_LOOSE_CONTINUATION), want);
}

// The lambda set as dg_spy has neither a capture nor a user pointer, so the groups it is given are
// collected here.
std::vector<Bytes> g_groups;

// Short X-PAD: a length indicator's first three bytes, a label segment, the
// indicator's last byte under a new type 1 indicator, then the data group.
std::vector<Bytes> interrupted_indicator(const Bytes &group, bool interrupted) {
    // The indicator is the group's length, high byte first, and a CRC: 0x00, 0x0E and two CRC
    // bytes for 14 bytes. A short field holds 4 bytes, or 3 behind a contents indicator, so it
    // takes two frames.
    const Bytes dgli = with_crc({static_cast<uint8_t>(group.size() >> 8), static_cast<uint8_t>(group.size())});
    const Bytes seg = label_segment("Hi");
    std::vector<Bytes> f;
    f.push_back(short_xpad_frame(kShape, cat({0x01}, part(dgli, 0, 3)), true));
    if (interrupted) {
        f.push_back(short_xpad_frame(kShape, cat({0x02}, part(seg, 0, 3)), true));
        f.push_back(short_xpad_frame(kShape, part(seg, 3, 4), false));
        // Only dgli[3] is left to send; part() adds two zeros. Type 1 here could equally begin a
        // new length indicator, and the CRC decides which it is.
        f.push_back(short_xpad_frame(kShape, cat({0x01}, part(dgli, 3, 3)), true));
    } else {
        f.push_back(short_xpad_frame(kShape, part(dgli, 3, 4), false));
    }
    f.push_back(short_xpad_frame(kShape, cat({0x0C}, part(group, 0, 3)), true));
    // A group of 14 bytes goes out as 3 + 4 + 4 + 3 and one padding zero, which the announced
    // length keeps out of the group.
    for (size_t at = 3; at < group.size(); at += 4) f.push_back(short_xpad_frame(kShape, part(group, at, 4), false));
    return f;
}

std::vector<Bytes> groups_of(const std::vector<Bytes> &frames, uint32_t options) {
    g_groups.clear();
    korvane::seam::dg_spy = [](const uint8_t *data, int length) { g_groups.emplace_back(data, data + length); };
    std::unique_ptr<korvane_decoder, decltype(&korvane_decoder_free)> d(korvane_decoder_new(nullptr, nullptr),
                                                                        korvane_decoder_free);
    korvane_decoder_set_options(d.get(), options);
    for (const Bytes &f : frames) korvane_decoder_feed_frame(d.get(), f.data(), f.size());
    // The spy is not tied to one decoder: left set, it would go on adding the groups of later
    // tests to g_groups.
    korvane::seam::dg_spy = nullptr;
    return g_groups;
}

TEST(Loose, AnInterruptedLengthIndicatorIsJoinedWhenItsCrcPasses) {
    const Bytes group = with_crc({0x73, 0x00, 0x80, 0x00, 0x12, 0x00, 0x07, 0x00, 0x03, 'a', 'b', 'c'});
    // The control: the same group arrives when nothing interrupts, so the empty result below comes
    // from the interruption and not from badly built frames.
    EXPECT_EQ(groups_of(interrupted_indicator(group, false), 0), std::vector<Bytes>{group});
    EXPECT_EQ(groups_of(interrupted_indicator(group, false), KORVANE_LOOSE_CONTINUATION), std::vector<Bytes>{group});
    EXPECT_TRUE(groups_of(interrupted_indicator(group, true), 0).empty()) << "strict: the indicator is lost";
    EXPECT_EQ(groups_of(interrupted_indicator(group, true), KORVANE_LOOSE_CONTINUATION), std::vector<Bytes>{group});

    // A last byte that does not pass the CRC starts a new indicator, as strictly.
    std::vector<Bytes> wrong = interrupted_indicator(group, true);
    // Index 3 is the frame with the indicator's last byte in the interrupted form only. 0x55 must
    // differ from the true CRC byte, which changes with the group's length.
    wrong[3] = short_xpad_frame(kShape, {0x01, 0x55, 0x00, 0x00}, true);
    EXPECT_TRUE(groups_of(wrong, KORVANE_LOOSE_CONTINUATION).empty());
}

TEST(Loose, UnknownOptionBitsAndANullDecoderAreIgnored) {
    korvane_decoder_set_options(nullptr, KORVANE_LOOSE_CONTINUATION);
    const Bytes seg = label_segment("Hello loose town");
    const std::vector<Bytes> every_other = {variable_xpad_frame(kShape, cat({0x42, 0x00}, part(seg, 0, 8)), true),
                                            no_xpad_frame(kShape), variable_xpad_frame(kShape, part(seg, 8, 10), false),
                                            no_xpad_frame(kShape),
                                            variable_xpad_frame(kShape, part(seg, 18, 10), false)};
    // Every bit but the lowest is set. The loose option joins this same stream, so a label here
    // would mean that another bit had switched the tolerance on.
    EXPECT_TRUE(labels_of(every_other, 0xFFFFFFFEu).empty());
}

}  // namespace
}  // namespace korvane::test
