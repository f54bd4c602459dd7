/*
 * Builds the frames the decoder tests feed, records what comes back through the event callbacks,
 * and works out from a manifest what a reference stream should yield. A test hands the record from
 * events() to a decoder with a Recorder as its user pointer, feeds frames through feed_exact, and
 * compares the recorder's vectors with those of a StreamExpectation. Both sides meet in SeenLabel
 * and SeenSlide, where a slide body is reduced to its size and SHA-256 hash, so no image needs to
 * be kept. The Recorder must outlive the registration of its events.
 */
#include "decoder_fixture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>

#include "support/dabplus_aus.h"
#include "support/frames.h"
#include "support/manifest.h"
#include "support/pad_stream.h"
#include "support/streams.h"
#include "tools/decode/sha256.h"
#include "tools/encode/crc16.h"

namespace korvane::test {

// GoogleTest prints mismatches through these operators. The toggle is left out here, just as
// equality leaves it out.
std::ostream &operator<<(std::ostream &out, const SeenLabel &l) {
    return out << "label charset " << l.charset << " \"" << std::string(l.bytes.begin(), l.bytes.end()) << "\"";
}

std::ostream &operator<<(std::ostream &out, const SeenSlide &s) {
    return out << "slide " << s.transport_id << " type " << s.content_type << "/" << s.content_subtype << " " << s.size
               << " bytes " << s.sha256 << " name \"" << s.content_name << "\" charset " << s.content_name_charset;
}

// Callbacks other than these two stay null through the value initialisation. The size is only
// written into the record, so a caller can announce a shorter one.
korvane_events Recorder::events(size_t size) {
    korvane_events e{};
    e.size = size;
    e.label = on_label;
    e.slide = on_slide;
    return e;
}

void Recorder::on_label(void *user, const korvane_label *label) {
    // The callback is static, so the user pointer is its one way to the vectors; it must be the
    // Recorder given along with the events.
    auto &r = *static_cast<Recorder *>(user);
    EXPECT_EQ(label->size, sizeof(korvane_label));
    r.labels.push_back({static_cast<int>(label->charset),
                        std::vector<uint8_t>(label->bytes, label->bytes + label->length),
                        static_cast<int>(label->toggle)});
}

void Recorder::on_slide(void *user, const korvane_slide *slide) {
    auto &r = *static_cast<Recorder *>(user);
    EXPECT_EQ(slide->size, sizeof(korvane_slide));
    SeenSlide s;
    s.transport_id = slide->transport_id;
    s.content_type = slide->content_type;
    s.content_subtype = slide->content_subtype;
    s.size = slide->body_length;
    s.sha256 = tool::sha256_hex(std::vector<uint8_t>(slide->body, slide->body + slide->body_length));
    s.content_name.assign(reinterpret_cast<const char *>(slide->content_name), slide->content_name_length);
    s.content_name_charset = slide->content_name_charset;
    r.slides.push_back(s);
}

std::vector<uint8_t> label_segment_frame(int toggle, bool first, bool last, int charset_or_number,
                                         const std::string &text, bool bad_crc) {
    const size_t n = text.size();
    std::vector<uint8_t> seg(2 + n + 2, 0);
    // The low four bits hold the character count less one: with toggle 0, a first segment of 16
    // characters gives 0x4F and a last one of 10 gives 0x29.
    seg[0] = static_cast<uint8_t>((toggle ? 0x80 : 0) | (first ? 0x40 : 0) | (last ? 0x20 : 0) | ((n - 1) & 0x0F));
    seg[1] = static_cast<uint8_t>(charset_or_number << 4);
    for (size_t i = 0; i < n; ++i) seg[2 + i] = static_cast<uint8_t>(text[i]);
    // Drops the two spare bytes at the end, so that the CRC covers the header and the characters
    // alone.
    seg.resize(2 + n);
    const uint16_t crc = static_cast<uint16_t>(encode::crc16(seg) ^ (bad_crc ? 0x0100 : 0));
    seg.push_back(static_cast<uint8_t>(crc >> 8));
    seg.push_back(static_cast<uint8_t>(crc));
    std::vector<uint8_t> xpad = {0xA2, 0x00};  // length indicator 5 (24 bytes), type 2; end marker
    // The zero padding follows the CRC: 16 characters make 2 + 16 + 2 = 20 bytes, filled up to the
    // 24 that the length indicator announces.
    seg.resize(24, 0);
    xpad.insert(xpad.end(), seg.begin(), seg.end());
    return variable_xpad_frame(FrameShape{48, 128}, xpad, true);
}

std::vector<std::vector<uint8_t>> label_frames(int toggle, int charset, const std::string &text) {
    std::vector<std::vector<uint8_t>> frames;
    // Rounds up: 58 characters give (58 + 15) / 16 = 4 segments, the last holding 10.
    const size_t count = text.empty() ? 1 : (text.size() + 15) / 16;
    for (size_t i = 0; i < count; ++i) {
        const bool first = i == 0, last = i + 1 == count;
        frames.push_back(
            label_segment_frame(toggle, first, last, first ? charset : static_cast<int>(i), text.substr(i * 16, 16)));
    }
    return frames;
}

void feed_exact(korvane_decoder *d, const std::vector<uint8_t> &frame, size_t length) {
    // A block of the frame's own size makes a read past the length leave the allocation, where a
    // memory checker can notice it.
    const std::unique_ptr<uint8_t[]> copy(new uint8_t[length == 0 ? 1 : length]);
    if (length != 0) std::memcpy(copy.get(), frame.data(), std::min(length, frame.size()));
    korvane_decoder_feed_frame(d, copy.get(), length);
}

void feed_exact(korvane_decoder *d, const std::vector<std::vector<uint8_t>> &frames) {
    for (const auto &f : frames) feed_exact(d, f, f.size());
}

std::optional<StreamExpectation> load_stream(const std::string &name) {
    // DAB+ streams: the AUs stand for the frames.
    const bool dabplus = name.rfind("dabp-", 0) == 0;
    const auto stream = shared_file("streams/" + name + (dabplus ? ".dabp" : ".mp2"));
    const auto manifest_path = shared_file("streams/" + name + ".json");
    if (!stream || !manifest_path) return std::nullopt;
    const nlohmann::json manifest = nlohmann::json::parse(read_text(*manifest_path));
    StreamExpectation e;
    e.name = name;
    e.frames = dabplus ? split_dabplus_aus(read_file(*stream)) : split_frames(read_file(*stream));
    // The toggle is stored as 0 because label comparison ignores it. A manifest without labels
    // makes at() throw, whereas slides are optional.
    for (const auto &label : manifest.at("labels"))
        e.labels.push_back({label.at("charset").get<int>(), manifest_hex_bytes(label.at("hex").get<std::string>()), 0});
    if (manifest.contains("slides")) {
        for (const auto &slide : manifest.at("slides")) {
            // What the slide event delivers: the first complete copy of a
            // JFIF or PNG image (event 402 takes the JFIF ones only).
            if (slide.at("repeat_of_delivered_transport_id").get<bool>()) continue;
            const int subtype = slide.at("content_subtype").get<int>();
            if (slide.at("content_type").get<int>() != 2 || (subtype != 1 && subtype != 3)) continue;
            SeenSlide s;
            s.transport_id = slide.at("transport_id").get<uint32_t>();
            s.content_type = 2;
            s.content_subtype = static_cast<uint32_t>(subtype);
            s.size = slide.at("size").get<size_t>();
            s.sha256 = slide.at("sha256").get<std::string>();
            s.content_name = slide.at("content_name").at("name").get<std::string>();
            // The charset sits in the upper four bits of the manifest's byte: 0x40 becomes 4.
            s.content_name_charset = slide.at("content_name").at("charset_byte").get<uint32_t>() >> 4;
            e.slides.push_back(s);
        }
    }
    return e;
}

}  // namespace korvane::test
