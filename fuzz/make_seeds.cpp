// Writes the hand-made seed inputs of the fuzz targets to fuzz/corpus/ and
// the regression inputs made by hand to tests/regress/, every broadcast byte
// through the encoder (tools/encode/).
//
// Each seed is a well-formed case in the harness's input format (see the
// *_harness.h files): a dynamic label, a slideshow image through X-PAD in
// variable and short X-PAD, MOT data groups and segments in and out of order,
// repeated, with a time, a header update, long parameters, round robin wrap.
// The fuzzer mutates from there. Run it after changing a harness format:
//   cmake --build build/default --target korvane_make_seeds
//   build/default/fuzz/korvane_make_seeds
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/encode/crc16.h"
#include "tools/encode/data_group.h"
#include "tools/encode/label_segments.h"
#include "tools/encode/mot_writer.h"
#include "tools/encode/mp2_writer.h"
#include "tools/encode/xpad_field.h"

namespace {

using namespace korvane::encode;
using Bytes = std::vector<uint8_t>;
using Seeds = std::vector<std::pair<std::string, Bytes>>;

// Takes `a` by value, so the result grows in the copy and neither operand changes. The joins below
// written as `out = out + p` copy the whole buffer on each step, which is acceptable at seed
// sizes.
Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Both ends are clamped to the buffer, so loops can pass `i + size` for the last piece and get a
// shorter one, and a `from` past the end gives an empty result. `from` must not be greater than
// `to`.
Bytes slice(const Bytes &b, size_t from, size_t to) {
    if (from > b.size()) from = b.size();
    if (to > b.size()) to = b.size();
    return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
}

Bytes padded(Bytes b, size_t size) {
    // resize() also cuts, so a buffer longer than `size` loses its tail instead of being refused.
    b.resize(size, 0x00);
    return b;
}

Bytes join(const std::vector<Bytes> &parts) {
    Bytes out;
    for (const Bytes &p : parts) out = out + p;
    return out;
}

// --- broadcast structures -------------------------------------------------

Bytes dl_segment(bool toggle, bool first, bool last, uint8_t field2, const std::string &chars) {
    return label_segment(toggle, first, last, field2, reinterpret_cast<const uint8_t *>(chars.data()), chars.size());
}

// MSC data group with session header and a transport id (EN 300 401, 5.3.3);
// without CRC, two zero bytes stand where the CRC goes (the harness's fix-up
// flag writes it).
Bytes data_group(uint8_t type, bool last, uint16_t segment_number, uint16_t transport_id, const Bytes &segment,
                 std::optional<uint16_t> extension = std::nullopt, bool crc = true) {
    DataGroupFields f = mot_data_group_fields(type, transport_id, segment_number, last);
    f.extension = extension;
    f.crc = crc;
    // mot_segment() puts the two-byte segmentation header before the payload. With the session
    // header used here the payload therefore starts at byte 9: 2 header bytes, 2 for the segment
    // number, 1 for user access, 2 for the transport id and 2 for the size.
    Bytes dg = msc_data_group(f, mot_segment(segment.data(), segment.size()));
    if (!crc) dg = dg + Bytes{0x00, 0x00};
    return dg;
}

MotParam param(uint8_t id, Bytes data) { return MotParam{id, std::move(data)}; }

const MotParam kTriggerNow = mot_trigger_now();
const MotParam kTimeLater = param(kMotTriggerTime, {0xB8, 0xA4, 0x0B, 0x1E, 0xB6, 0xA6});  // long form: validity 1

MotParam name(uint16_t transport_id) {
    // The widest value, 65535, gives nine characters and the terminator, so 16 bytes are enough.
    // Transport id 7 becomes "0007.jpg".
    char text[16];
    std::snprintf(text, sizeof text, "%04u.jpg", static_cast<unsigned>(transport_id));
    return mot_content_name(0, text);
}

// Builds a body that has JPEG start and end markers around filler, not a decodable picture. `size`
// has to be at least 2 because `size - 2` is unsigned; from 6 upwards the four opening bytes stay
// whole.
Bytes jpeg_body(size_t size, uint32_t seed) {
    Bytes body = {0xFF, 0xD8, 0xFF, 0xE0};
    uint32_t x = seed;
    while (body.size() < size - 2) {
        // A linear congruential step kept to 31 bits. The same seed gives the same bytes on every
        // run, so regenerating the corpus doesn't change these bodies. The byte is taken from bits
        // 16 to 23 because the low bits of such a generator repeat after short periods.
        x = (x * 1103515245u + 12345u) & 0x7FFFFFFF;
        body.push_back(static_cast<uint8_t>(x >> 16 & 0xFF));
    }
    body.resize(size - 2);
    return body + Bytes{0xFF, 0xD9};
}

std::vector<Bytes> segments(const Bytes &data, size_t size) {
    std::vector<Bytes> out;
    // `size` must not be 0, or the loop would not advance. 350 bytes at 100 give pieces of 100,
    // 100, 100 and 50.
    for (size_t i = 0; i < data.size(); i += size) out.push_back(slice(data, i, i + size));
    // Empty data still yields one empty piece, so the callers emit a body segment that carries the
    // last flag.
    if (out.empty()) out.emplace_back();
    return out;
}

// Data groups of one image: the header (type 3), then the body (type 4).
std::vector<Bytes> mot_object_groups(uint16_t transport_id, const Bytes &body, size_t segment_size = 100) {
    // The header goes out as a single segment, hence number 0 with the last flag set. It announces
    // the full body size, which the type 4 groups below have to add up to.
    std::vector<Bytes> groups = {data_group(
        3, true, 0, transport_id, mot_header(static_cast<uint32_t>(body.size()), {kTriggerNow, name(transport_id)}))};
    const std::vector<Bytes> parts = segments(body, segment_size);
    // Segments are numbered from 0, and only the final one gets the last flag.
    for (size_t i = 0; i < parts.size(); ++i)
        groups.push_back(data_group(4, i + 1 == parts.size(), static_cast<uint16_t>(i), transport_id, parts[i]));
    return groups;
}

// --- audio frames -----------------------------------------------------------

struct Shape {
    Mp2Format format;
    Shape(int khz, int kbps, bool mono = false) {
        format.khz = khz;
        format.kbps = kbps;
        format.mode = mono ? Mp2ChannelMode::Mono : Mp2ChannelMode::Stereo;
        format.header_crc = false;
    }
    size_t length() const { return mp2_frame_bytes(format); }
    // Bit 7 tells 48 kHz from the other rate and the low bits hold the bit rate index.
    // harness_frames() writes this byte before each frame, so a change here changes the input
    // format too.
    uint8_t selector() const {
        return static_cast<uint8_t>((format.khz == 48 ? 0x80 : 0x00) | mp2_bitrate_index(format));
    }
};

// A whole frame: header, silence, X-PAD backwards before the ScF-CRC, F-PAD.
Bytes frame(const Shape &shape, const Bytes &xpad, uint8_t fpad0, uint8_t fpad1) {
    // An oversized X-PAD stops the run through main()'s handler, so a seed with a damaged frame is
    // never written.
    if (xpad.size() > mp2_xpad_capacity(shape.format)) throw std::runtime_error("X-PAD does not fit");
    Bytes f;
    mp2_write_frame(shape.format, xpad, fpad0, fpad1, f);
    return f;
}

// Variable X-PAD: each payload in the smallest subfield that holds it.
Bytes variable_frame(const Shape &shape, const std::vector<std::pair<uint8_t, Bytes>> &fields, bool ci_flag = true) {
    // Subfields keep the order of `fields`, and the length indicator comes from each payload's
    // size. An 11-byte payload, for example, needs the 12-byte subfield.
    std::vector<XpadSubfield> subfields;
    for (const auto &field : fields)
        subfields.push_back({field.first, xpad_length_indicator_for(field.second.size()), field.second});
    return frame(shape, xpad_variable_field(subfields), mp2_fpad_byte0(2), mp2_fpad_byte1(ci_flag));
}

// `four` must hold exactly four bytes. With the CI flag set the first is the CI and three carry
// data; with it clear all four continue the earlier subfield.
Bytes short_frame(const Shape &shape, const Bytes &four, bool ci_flag) {
    return frame(shape, four, mp2_fpad_byte0(1), mp2_fpad_byte1(ci_flag));
}

Bytes harness_frames(const Shape &shape, const std::vector<Bytes> &frames) {
    Bytes out;
    for (const Bytes &f : frames) out = out + Bytes{shape.selector()} + f;
    return out;
}

// A length indicator, then the data group in type 12 / 13 subfields.
std::vector<Bytes> xpad_data_group_frames(const Shape &shape, const Bytes &group, size_t chunk) {
    // The length indicator has to come before the group, since it tells the receiver how many
    // bytes to collect from the subfields that follow.
    std::vector<Bytes> out = {variable_frame(shape, {{kAppDgli, data_group_length_indicator(group.size())}})};
    // Every frame here has its own CI: the start type for the first chunk, the continuation type
    // for the others. A group of 111 bytes (a 100-byte segment with 9 bytes before it and 2 of
    // CRC) in chunks of 24 takes five frames, the last with 15 bytes.
    for (size_t i = 0; i < group.size(); i += chunk)
        out.push_back(variable_frame(shape, {{i == 0 ? kAppMotStart : kAppMotCont, slice(group, i, i + chunk)}}));
    return out;
}

// As a real encoder sends it: the first frame has a CI (type 12), the
// following ones carry no CI and continue the subfield (type 13).
std::vector<Bytes> ci_less_data_group_frames(const Shape &shape, const Bytes &group, size_t chunk) {
    // `chunk` should equal a subfield length exactly, as 24 does. Otherwise the first subfield is
    // longer than the chunk and the size computed below no longer matches that frame's X-PAD.
    std::vector<Bytes> out = {variable_frame(shape, {{kAppDgli, data_group_length_indicator(group.size())}}),
                              variable_frame(shape, {{kAppMotStart, slice(group, 0, chunk)}})};
    // A CI-less frame carries as many X-PAD bytes as the one before: CIs included.
    const size_t size = chunk + 2;
    // The extra two bytes are the room that the CI and the end marker took in the frame before.
    // With chunk 24 a 111-byte group goes out as 24 bytes and then four frames of 26, the last one
    // filled up with 17 zeros.
    for (size_t i = chunk; i < group.size(); i += size)
        out.push_back(frame(shape, padded(slice(group, i, i + size), size), mp2_fpad_byte0(2), mp2_fpad_byte1(false)));
    return out;
}

// Short X-PAD: indicator head (CI 1) and tail, then CI 12 with 3 bytes and
// 4-byte continuations.
std::vector<Bytes> short_data_group_frames(const Shape &shape, const Bytes &group) {
    // The indicator is four bytes long, but a short X-PAD frame with a CI has room for only three.
    // The fourth byte therefore travels in a frame without CI, followed by zeros.
    const Bytes li = data_group_length_indicator(group.size());
    std::vector<Bytes> out = {short_frame(shape, Bytes{kAppDgli} + slice(li, 0, 3), true),
                              short_frame(shape, slice(li, 3, 4) + Bytes{0, 0, 0}, false),
                              short_frame(shape, Bytes{kAppMotStart} + padded(slice(group, 0, 3), 3), true)};
    // Starts at 3 because the frame with the CI already took the first three bytes. A 31-byte
    // group needs seven of these continuations.
    for (size_t i = 3; i < group.size(); i += 4)
        out.push_back(short_frame(shape, padded(slice(group, i, i + 4), 4), false));
    return out;
}

Bytes read_prefix(const std::filesystem::path &path, size_t bytes) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces make the end-of-stream iterator. A file that can't be opened gives an empty
    // result, not an error.
    Bytes out(std::istreambuf_iterator<char>(in), {});
    if (out.size() > bytes) out.resize(bytes);
    return out;
}

// --- the seeds --------------------------------------------------------------

Seeds seeds_frames(const std::filesystem::path &source) {
    // The shapes differ in frame length: at 48 kHz Layer II has 144 * bit rate / 48000 bytes, so
    // 240 for `s80`, 144 for `s48`, 384 for `s128` and 1152 for `big`.
    const Shape s80(48, 80), s48(48, 48, true), s8(24, 8), s128(48, 128), big(48, 384);
    const Bytes label = dl_segment(false, true, true, 0, "Korvane");
    // The toggle differs from that of `label`, and both parts share it because they form one
    // label. The first part is full at 16 characters; `field2` is the segment number only in the
    // second, where the first flag is clear.
    const Bytes two[2] = {dl_segment(true, true, false, 0, "0123456789abcdef"),
                          dl_segment(true, false, true, 1, "ghij")};
    Seeds seeds;
    seeds.emplace_back("label-only-segment", harness_frames(s80, {variable_frame(s80, {{kAppDlsStart, label}})}));
    seeds.emplace_back("label-two-segments", harness_frames(s80, {variable_frame(s80, {{kAppDlsStart, two[0]}}),
                                                                  variable_frame(s80, {{kAppDlsStart, two[1]}})}));
    // Clear display with first and last flags clear.
    seeds.emplace_back(
        "label-command",
        harness_frames(s80, {variable_frame(s80, {{kAppDlsStart, label_command(false, false, false, 1, 0, {})}})}));
    // 300 bytes split into three body segments of 100, so each slide made from this body is four
    // data groups with its header.
    const Bytes body = jpeg_body(300, 7);
    std::vector<Bytes> road;
    for (const Bytes &g : mot_object_groups(7, body))
        for (Bytes &f : xpad_data_group_frames(s80, g, 24)) road.push_back(std::move(f));
    seeds.emplace_back("slide-variable", harness_frames(s80, road));
    std::vector<Bytes> ci_less;
    for (const Bytes &g : mot_object_groups(8, body))
        for (Bytes &f : ci_less_data_group_frames(s80, g, 24)) ci_less.push_back(std::move(f));
    seeds.emplace_back("slide-ci-less", harness_frames(s80, ci_less));
    // The indicator announces 20 bytes but only 4 arrive. The frames copied from `road` then start
    // with a new indicator while that group is still incomplete.
    std::vector<Bytes> mixed = {variable_frame(
        s80, {{kAppDlsStart, label}, {kAppDgli, data_group_length_indicator(20)}, {kAppMotStart, Bytes(4, 0x00)}})};
    mixed.insert(mixed.end(), road.begin(), road.begin() + 3);
    seeds.emplace_back("label-and-indicator", harness_frames(s80, mixed));
    std::vector<Bytes> short_road;
    // The body is only 20 bytes, sent as one segment, because short X-PAD moves at most four bytes
    // per frame.
    for (const Bytes &g : mot_object_groups(3, jpeg_body(20, 3), 20))
        for (Bytes &f : short_data_group_frames(s48, g)) short_road.push_back(std::move(f));
    seeds.emplace_back("slide-short", harness_frames(s48, short_road));
    // The very first frame has its CI flag clear, so its four bytes continue a subfield that was
    // never started.
    seeds.emplace_back("short-no-ci-first", harness_frames(s48, {short_frame(s48, {0x61, 0x00, 0x48, 0x69}, false)}));
    // Four CIs of 48 bytes announce 196 bytes in a 48-byte frame (X-PAD byte 0 at 41).
    seeds.emplace_back(
        "ci-list-past-frame",
        harness_frames(s8, {frame(s8, padded({0xE2, 0xE2, 0xE2, 0xE2}, 34), mp2_fpad_byte0(2), mp2_fpad_byte1(true))}));
    const Bytes four = variable_frame(
        s128,
        {{kAppDlsStart, label}, {kAppMotStart, Bytes(6, 0x01)}, {kAppMotCont, Bytes(8, 0x02)}, {4, Bytes(4, 0x03)}});
    seeds.emplace_back("four-cis", harness_frames(s128, {four}));
    // Raw bytes instead of harness_frames(), which can only produce frames the encoder accepts.
    // The selector bytes 0x80, 0x8F and 0x95 are each followed by just three bytes.
    seeds.emplace_back("refused-headers",
                       Bytes{0x80, 0xFF, 0xFD, 0x04, 0x8F, 0xFF, 0xFD, 0xF4, 0x95, 0xFF, 0xFD, 0x00});
    seeds.emplace_back("largest-frame", harness_frames(big, {variable_frame(big, {{kAppDlsStart, label}})}));
    // The start of the demo stream that `korvane build-stream` made: labels,
    // a clear display command and the first slide in CI-less continuations.
    const std::filesystem::path demo = source / "examples" / "demo.mp2";
    // Without the demo file this seed is simply left out. Since write_all() empties the folder
    // first, such a run also removes the copy an earlier run made.
    if (std::filesystem::exists(demo)) {
        // 130 frames of 384 bytes, 49,920 in all. The cuts fall on frame starts only while the
        // demo stream is 48 kHz at 128 kbit/s, as `s128` is.
        const Bytes stream = read_prefix(demo, 130 * s128.length());
        std::vector<Bytes> frames;
        for (size_t i = 0; i < stream.size(); i += s128.length()) frames.push_back(slice(stream, i, i + s128.length()));
        seeds.emplace_back("demo-first-slide", harness_frames(s128, frames));
    }
    return seeds;
}

// Layout of a record: the fix-up flag, the group's size as two bytes with the high one first, then
// the group. The size must fit 16 bits; 8202 is stored as 0x20 0x0A.
Bytes dg_record(const Bytes &group, bool fix) {
    return Bytes{static_cast<uint8_t>(fix ? 1 : 0), static_cast<uint8_t>(group.size() >> 8),
                 static_cast<uint8_t>(group.size() & 0xFF)} +
           group;
}

Seeds seeds_datagroups() {
    const std::vector<Bytes> groups = mot_object_groups(9, jpeg_body(250, 11));
    // groups[0] is the header, so this order delivers the complete body before anything announces
    // its size.
    std::vector<Bytes> body_first(groups.begin() + 1, groups.end());
    body_first.push_back(groups[0]);
    auto records = [](const std::vector<Bytes> &gs) {
        Bytes out;
        // The fix-up flag stays off because these groups already carry the encoder's CRC.
        for (const Bytes &g : gs) out = out + dg_record(g, false);
        return out;
    };
    Seeds seeds;
    seeds.emplace_back("object-in-order", records(groups));
    seeds.emplace_back("object-body-first", records(body_first));
    seeds.emplace_back("extension-field",
                       dg_record(data_group(3, true, 0, 4, mot_header(10, {kTriggerNow}), 0xABCD), false));
    // Assembled by hand because data_group() always writes a session header. Compared with the
    // 0x73 below, 0x43 has the segment and user access flags clear, so neither a segment number
    // nor a transport id follows.
    seeds.emplace_back("no-session-header",
                       dg_record(with_crc16(Bytes{0x43, 0x00, 0x00, 0x05} + mot_header(5, {})), false));
    // The user access byte 0x03 announces three bytes but has the transport id flag (0x10) clear,
    // so 0xA1 to 0xA3 are address bytes only.
    seeds.emplace_back(
        "end-user-address",
        dg_record(with_crc16({0x73, 0x00, 0x80, 0x00, 0x03, 0xA1, 0xA2, 0xA3, 0x00, 0x03, 1, 2, 3}), false));
    // 0x11 sets the transport id flag with a length of 1, although a transport id takes two bytes.
    seeds.emplace_back("transport-id-flag-short",
                       dg_record(with_crc16({0x74, 0x00, 0x80, 0x00, 0x11, 0x12, 0x00, 0x02, 0xFF, 0xD8}), false));
    seeds.emplace_back("no-crc-flag",
                       dg_record(data_group(3, true, 0, 1, mot_header(3, {}), std::nullopt, false), true));
    seeds.emplace_back("crc-fixed-up",
                       dg_record(data_group(4, true, 0, 1, {0x01, 0x02, 0x03}, std::nullopt, false), true));
    // Groups of 0, 1, 2 and 3 bytes, all too short to hold a complete session header.
    seeds.emplace_back("tiny-groups", dg_record({}, false) + dg_record({0x73}, true) + dg_record({0x73, 0x00}, true) +
                                          dg_record({0x73, 0x00, 0x80}, true));
    // A segment size that runs past the data group's end.
    Bytes lying = data_group(4, true, 0, 2, Bytes(8, 0x00), std::nullopt, false);
    // Bytes 7 and 8 are the segmentation header. They now announce 0x1FFF, or 8191 bytes, where 8
    // are present. The record asks for the fix-up so that the CRC matches the altered bytes and
    // the wrong size gets past the CRC check.
    lying[7] = 0x1F;
    lying[8] = 0xFF;
    seeds.emplace_back("segment-size-past-end", dg_record(lying, true));
    // Longer than one 16-bit CRC bit count reaches (8,193 bytes).
    seeds.emplace_back("beyond-crc-reach", dg_record(data_group(4, true, 0, 3, Bytes(8191, 0x55)), false));
    return seeds;
}

Bytes mot_record(uint8_t type, bool last, uint16_t number, uint16_t transport_id, const Bytes &segment,
                 uint8_t repetition = 0) {
    // Must match the control byte that run_mot() reads: a last body segment gives 0x03, a last
    // header segment 0x02, and the repetition count sits in bits 7 to 5.
    uint8_t control = static_cast<uint8_t>((type == 4 ? 1 : 0) | (last ? 2 : 0) | (repetition << 5));
    // For other types bit 2 makes the harness take the type from the high four bits, so type 5
    // becomes 0x54. The assignment replaces the whole byte, which means `last` and `repetition`
    // have no effect here.
    if (type != 3 && type != 4) control = static_cast<uint8_t>(0x04 | (type << 4));
    // The harness keeps 13 bits of the size, so a segment over 8191 bytes would be read back with
    // a different length and shift every record after it.
    return Bytes{control,
                 static_cast<uint8_t>(number >> 8),
                 static_cast<uint8_t>(number & 0xFF),
                 static_cast<uint8_t>(transport_id >> 8),
                 static_cast<uint8_t>(transport_id & 0xFF),
                 static_cast<uint8_t>(segment.size() >> 8),
                 static_cast<uint8_t>(segment.size() & 0xFF)} +
           segment;
}

// The MOT counterpart of mot_object_groups(): the same header and body split, but without data
// group framing or CRC, because the harness fills the session fields and the segmentation header
// itself.
std::vector<Bytes> object_records(uint16_t transport_id, const Bytes &body, std::vector<MotParam> params = {},
                                  bool default_params = true, size_t segment_size = 100) {
    // `params` counts only when `default_params` is false; otherwise it is overwritten here.
    if (default_params) params = {kTriggerNow, name(transport_id)};
    std::vector<Bytes> recs = {
        mot_record(3, true, 0, transport_id, mot_header(static_cast<uint32_t>(body.size()), params))};
    const std::vector<Bytes> parts = segments(body, segment_size);
    for (size_t i = 0; i < parts.size(); ++i)
        recs.push_back(mot_record(4, i + 1 == parts.size(), static_cast<uint16_t>(i), transport_id, parts[i]));
    return recs;
}

Seeds seeds_mot() {
    const Bytes body = jpeg_body(350, 5);
    // 350 bytes make four body segments, so recs[0] is the header and recs[1] to recs[4] are the
    // body. The seed that reorders them by index depends on this count.
    const std::vector<Bytes> recs = object_records(12, body);
    // The harness's first input byte; 0 means that no allocation is made to fail.
    const Bytes start = {0x00};
    auto tail = [](const std::vector<Bytes> &r) { return std::vector<Bytes>(r.begin() + 1, r.end()); };
    Seeds seeds;
    seeds.emplace_back("object-in-order", start + join(recs));
    seeds.emplace_back("object-body-first", start + join(tail(recs)) + recs[0]);
    // The segment with the last flag arrives second among the body segments, so the object's end
    // is known before its middle is there.
    seeds.emplace_back("body-out-of-order", start + join({recs[0], recs[1], recs[4], recs[3], recs[2]}));
    // The object is already complete when its last body segment and then its header come again.
    seeds.emplace_back("repeated-last-after-delivery", start + join(recs) + recs.back() + recs[0]);
    const Bytes header = mot_header(static_cast<uint32_t>(body.size()), {kTriggerNow, name(12)});
    // Segment 1, with the last flag, is put before segment 0. The cut at byte 10 splits the header
    // across two records.
    const Bytes split = mot_record(3, true, 1, 12, slice(header, 10, header.size())) +
                        mot_record(3, false, 0, 12, slice(header, 0, 10));
    seeds.emplace_back("header-last-first", start + split + join(tail(recs)));
    // Uses transport id 13 like the object before it, with a body size of 0 and an immediate
    // trigger in place of that object's later time.
    const Bytes update = mot_record(3, true, 0, 13, mot_header(0, {kTriggerNow}, 5, 0));
    seeds.emplace_back("held-then-update", start + join(object_records(13, body, {kTimeLater}, false)) + update);
    // The first entry holds 150 data bytes, more than the 127 a 7-bit length can state, so it
    // needs the long length form. The list also covers an id given twice with different lengths,
    // an entry with no data, and 63, the highest id six bits can hold.
    const std::vector<MotParam> long_params = {param(12, Bytes{0x00} + Bytes(149, 'n')),
                                               param(11, Bytes{0x00} + Bytes(16, 'L')),
                                               param(10, {0x07}),
                                               param(10, {0x00, 0x00, 0x00, 0x07}),
                                               param(6, {0x01, 0x02, 0x03, 0x04}),
                                               param(8, Bytes(6, 0x01)),
                                               param(7, {0x00, 0x00, 0x10, 0x00}),
                                               param(4, {0xB8, 0xA4, 0x03, 0x1E}),
                                               kTriggerNow,
                                               param(0, {}),
                                               param(63, Bytes(3, 0x01))};
    seeds.emplace_back("long-parameters", start + join(object_records(14, body, long_params, false)));
    const Bytes truncated = mot_header(static_cast<uint32_t>(body.size()), {kTriggerNow});
    // Two bytes are cut from the end after the header was built, so its own size field still
    // counts them.
    seeds.emplace_back("header-size-mismatch",
                       start + mot_record(3, true, 0, 15, slice(truncated, 0, truncated.size() - 2)));
    Bytes wrap = start;
    // Twelve complete objects, ids 100 to 111, each a header and one 30-byte body segment.
    for (uint16_t t = 100; t < 112; ++t) wrap = wrap + join(object_records(t, jpeg_body(30, t), {}, true, 30));
    seeds.emplace_back("round-robin-wrap", wrap);
    // The header announces 350 bytes, but the body comes from a 200-byte object whose second
    // segment already has the last flag. tail() drops that object's own, matching header.
    seeds.emplace_back("size-mismatch-body",
                       start + object_records(16, body)[0] + join(tail(object_records(16, slice(body, 0, 200)))));
    seeds.emplace_back("other-types",
                       start + mot_record(5, true, 0, 1, {0x01, 0x02}) + mot_record(0, true, 0, 1, {0x01}));
    // Content type 2 with subtype 3, and neither a trigger time nor a name, while the body that
    // follows still begins with the JPEG marker.
    const Bytes not_jfif = mot_record(3, true, 0, 17, mot_header(static_cast<uint32_t>(body.size()), {}, 2, 3));
    seeds.emplace_back("not-jfif", start + not_jfif + join(tail(object_records(17, body))));
    // The first byte replaces `start`: the harness makes the third, or in the next seed the
    // seventh, allocation after its setup fail. The records are those of the in-order object, so
    // only the point of failure differs.
    seeds.emplace_back("alloc-failure-3", Bytes{0x03} + join(recs));
    seeds.emplace_back("alloc-failure-7", Bytes{0x07} + join(recs));
    return seeds;
}

// Inputs that once broke the decoder (tests/regress/frames/).
Seeds regress_frames() {
    const Shape s80(48, 80);
    // Sixteen characters fill the first segment. All three frames keep the same toggle, so the
    // repeated segment counts as part of the same label and not of a new one.
    const Bytes first = dl_segment(false, true, false, 0, "Weekend: jazz & ");
    const Bytes last = dl_segment(false, false, true, 1, "soul");
    // The last segment again, its first segment lost: once appended a second "soul".
    return {{"label-last-segment-repeated", harness_frames(s80, {variable_frame(s80, {{kAppDlsStart, first}}),
                                                                 variable_frame(s80, {{kAppDlsStart, last}}),
                                                                 variable_frame(s80, {{kAppDlsStart, last}})})}};
}

void write_all(const std::filesystem::path &folder, const Seeds &seeds, bool clear) {
    std::filesystem::create_directories(folder);
    // Clearing removes seeds that were renamed or dropped, and also anything else stored in the
    // folder, such as inputs a fuzzer added. The regression folder is written with `clear` false,
    // so its other files stay.
    if (clear)
        for (const auto &entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove(entry.path());
    for (const auto &[name, data] : seeds) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
        // A failed open leaves the stream in a failed state as well, so this one test covers both
        // opening and writing.
        if (!out) throw std::runtime_error("cannot write " + (folder / name).string());
    }
}

}  // namespace

int main(int argc, char **argv) {
    // The optional argument names another source tree; without it the one fixed at build time is
    // used.
    const std::filesystem::path source = argc > 1 ? argv[1] : KORVANE_SOURCE_DIR;
    try {
        // The seeds are built before write_all() is entered, so an encoder error leaves this
        // folder as it was. Folders handled earlier in the run keep their new contents.
        write_all(source / "fuzz" / "corpus" / "frames", seeds_frames(source), true);
        write_all(source / "fuzz" / "corpus" / "datagroups", seeds_datagroups(), true);
        write_all(source / "fuzz" / "corpus" / "mot", seeds_mot(), true);
        write_all(source / "tests" / "regress" / "frames", regress_frames(), false);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "korvane_make_seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
