/*
 * Parses a stream of Layer II frames and reports the labels, commands and MOT objects in their
 * PAD, noting broken rules as fault strings. read_stream walks the frames and hands them to one
 * Reader, where xpad cuts the X-PAD into subfields and field sorts these by application type.
 * Label segments then go through complete_segment; data groups grow in append_dg, and their
 * segments gather per transport id until a header or body is whole. Unfinished items live on in
 * the Reader between frames, so frames must come in stream order and finish must come last.
 */
#include "build_stream_pad_reader.h"

#include <array>
#include <optional>

#include "tools/encode/mp2_writer.h"
#include "tools/encode/xpad_field.h"

namespace korvane::test::build_stream {

namespace {

// The format's tables from the encoder; the CRCs below stay the reader's
// own, so that they check what the encoder computed.
using encode::kLayer2Kbps24;
using encode::kLayer2Kbps48;
using encode::kXpadSubfieldBytes;

// nbal of every sub-band: ISO/IEC 11172-3 Tables B.2a and B.2c, ISO/IEC
// 13818-3 Table B.1.
std::vector<int> nbal_table(int khz, int kbps_per_channel) {
    // One entry per sub-band, the width in bits of its allocation field. For one channel the sums
    // are 75 bits at 24 kHz, and at 48 kHz 88 bits from 56 kbit/s per channel and 26 bits below.
    if (khz == 24) {
        std::vector<int> t(30, 2);
        for (int sb = 0; sb < 11; ++sb) t[static_cast<size_t>(sb)] = sb < 4 ? 4 : 3;
        return t;
    }
    if (kbps_per_channel >= 56) {
        std::vector<int> t(27, 2);
        for (int sb = 0; sb < 23; ++sb) t[static_cast<size_t>(sb)] = sb < 11 ? 4 : 3;
        return t;
    }
    return {4, 4, 3, 3, 3, 3, 3, 3};
}

// Bitwise reference CRCs: x^16+x^15+x^2+1 preset all ones (ISO/IEC 11172-3
// header CRC) and x^16+x^12+x^5+1 preset all ones, inverted (EN 300 401).
uint16_t crc_bits(uint16_t poly, uint16_t reg, const std::vector<int> &bits) {
    // Takes single bits, most significant first, because the header CRC can cover a bit count that
    // is no multiple of eight: 16 + 26 = 42 for a 48 kbit/s mono frame. The polynomial's x^16 term
    // is the bit shifted out, so poly holds only the lower 16.
    for (int bit : bits) {
        const int top = (reg >> 15) & 1;
        reg = static_cast<uint16_t>(reg << 1);
        if (top ^ bit) reg ^= poly;
    }
    return reg;
}

uint16_t crc_dab(const uint8_t *data, size_t n) {
    std::vector<int> bits;
    for (size_t i = 0; i < n; ++i)
        for (int b = 7; b >= 0; --b) bits.push_back((data[i] >> b) & 1);
    return static_cast<uint16_t>(~crc_bits(0x1021, 0xFFFF, bits));
}

// The CRC is the last two bytes, high byte first, over all bytes before them. A block too short to
// hold one fails.
bool crc_ok(const std::vector<uint8_t> &block) {
    if (block.size() < 2) return false;
    const size_t n = block.size() - 2;
    return crc_dab(block.data(), n) == (block[n] << 8 | block[n + 1]);
}

// True as well when from is at or past the end, so callers need not check whether padding exists.
bool all_zero(const std::vector<uint8_t> &v, size_t from) {
    for (size_t i = from; i < v.size(); ++i)
        if (v[i]) return false;
    return true;
}

// Segments of one MOT header or body, keyed by number, so that join puts them in order however
// they arrived. A repeated number replaces the earlier copy.
struct Series {
    std::map<uint16_t, std::vector<uint8_t>> segments;
    // Unset until the segment with the last flag arrives; before that the number of segments is
    // unknown.
    std::optional<uint16_t> last;
    bool complete() const {
        if (!last) return false;
        // Segment numbers are read from 15 bits, so i can step past last without wrapping to 0.
        for (uint16_t i = 0; i <= *last; ++i)
            if (!segments.count(i)) return false;
        return true;
    }
    std::vector<uint8_t> join() const {
        std::vector<uint8_t> all;
        for (const auto &kv : segments) all.insert(all.end(), kv.second.begin(), kv.second.end());
        return all;
    }
};

class Reader {
public:
    explicit Reader(StreamReport &r) : r_(r) {}

    // Needs four readable bytes at p with the sync word already checked, as read_stream does. The
    // frame number in faults and results is r_.frames.size(), which is right only because the
    // frame is appended after its PAD has been parsed.
    void frame(const std::vector<uint8_t> &s, size_t p) {
        FrameInfo f;
        f.offset = p;
        const uint8_t b1 = s[p + 1], b2 = s[p + 2], b3 = s[p + 3];
        const int id = (b1 >> 3) & 1;
        f.khz = id ? 48 : 24;
        f.kbps = (id ? kLayer2Kbps48 : kLayer2Kbps24)[b2 >> 4];
        f.mode = b3 >> 6;
        if (((b1 >> 1) & 3) != 2) fault("frame " + idx() + ": not Layer II");
        if (b1 & 1) fault("frame " + idx() + ": no header CRC");
        if (((b2 >> 2) & 3) != 1 || (b2 & 3) != 0) fault("frame " + idx() + ": sampling index, padding or private bit");
        if (b3 & 0x3F) fault("frame " + idx() + ": mode extension, copyright, original or emphasis set");
        // Without padding: 144 * 128 / 48 = 384 bytes.
        f.length = static_cast<size_t>(144 * f.kbps / f.khz);
        const int channels = f.mode == 3 ? 1 : 2;
        // 64 kbit/s stereo at 48 kHz is 32 per channel and gives 2 bytes; 56 kbit/s mono gives 4.
        // The expected place of the X-PAD hangs on this.
        f.scf_crc = f.khz == 48 && f.kbps / channels < 56 ? 2 : 4;
        frame_ = f;
        // Returning without appending the frame is what makes read_stream stop, since without a
        // valid length the next frame cannot be found.
        if (f.kbps == 0 || p + f.length > s.size()) {
            fault("frame " + idx() + ": bad bit rate or truncated");
            return;
        }
        const std::vector<uint8_t> fr(s.begin() + static_cast<std::ptrdiff_t>(p),
                                      s.begin() + static_cast<std::ptrdiff_t>(p + f.length));
        // Header CRC over bytes 2-3 and the zero bit allocation.
        const auto nbal = nbal_table(f.khz, f.kbps / channels);
        int alloc_bits = 0;
        for (size_t sb = 0; sb < nbal.size(); ++sb) {
            // With the mode extension at 0, joint stereo shares one allocation field between both
            // channels from sub-band 4 up. At 80 kbit/s and 48 kHz that makes 2 * (4+4+3+3) + 4 *
            // 3 = 40 bits, where plain stereo has 52.
            const bool joint_shared = f.mode == 1 && sb >= 4;
            alloc_bits += nbal[sb] * (channels == 2 && !joint_shared ? 2 : 1);
        }
        std::vector<int> bits;
        for (uint8_t b : {fr[2], fr[3]})
            for (int i = 7; i >= 0; --i) bits.push_back((b >> i) & 1);
        // Four header bytes and two CRC bytes come first, then the allocation rounded up to whole
        // bytes: 40 bits end at byte 11.
        const size_t audio_end = 6 + static_cast<size_t>((alloc_bits + 7) / 8);
        for (size_t i = 6; i < audio_end; ++i) {
            if (fr[i]) fault("frame " + idx() + ": bit allocation not zero");
        }
        // Zeros stand in for the allocation bits, as any that are set have been reported above.
        // With nothing allocated no scale factor selection follows, so the CRC covers no further
        // bits.
        bits.insert(bits.end(), static_cast<size_t>(alloc_bits), 0);
        if (crc_bits(0x8005, 0xFFFF, bits) != (fr[4] << 8 | fr[5])) fault("frame " + idx() + ": header CRC");
        const size_t L = f.length, S = f.scf_crc;
        for (size_t i = L - 2 - S; i < L - 2; ++i)
            if (fr[i]) fault("frame " + idx() + ": ScF-CRC bytes not zero");
        const uint8_t fp0 = fr[L - 2], fp1 = fr[L - 1];
        if ((fp0 >> 6) != 0 || (fp0 & 0x0F) != 0 || (fp1 & ~0x02) != 0) fault("frame " + idx() + ": F-PAD bits");
        f.xpad_indicator = (fp0 >> 4) & 3;
        f.ci_flag = (fp1 >> 1) & 1;
        std::vector<uint8_t> x;
        // X-PAD runs backwards from the ScF-CRC: in a 384-byte frame with S = 4 its first byte is
        // at index 377. x takes in all the space down to the allocation, so that xpad can also
        // check the unused part for zeros.
        for (size_t k = 0; L - 3 - S - k >= audio_end; ++k) x.push_back(fr[L - 3 - S - k]);
        // The earlier copy lacked the F-PAD values. From here on xpad and field write to frame_
        // and not to f, so frame_ is what gets appended.
        frame_ = f;
        xpad(x);
        r_.frames.push_back(frame_);
        // Set only after xpad, which still needs the previous frame's kind to judge a field
        // without CI.
        prev_indicator_ = frame_.xpad_indicator;
    }

    void finish() {
        // An item is open while a label segment or data group is partly read, a length is
        // announced but its group has not begun, or half a length indicator is waiting.
        r_.ends_inside_item = dl_.has_value() || dg_.has_value() || dg_expected_ != 0 || !dgli_head_.empty();
    }

private:
    std::string idx() const { return std::to_string(r_.frames.size()); }
    void fault(const std::string &what) { r_.faults.push_back(what); }

    // Start types 2 and 12 go on as 3 and 13; other types, 3 and 13 among them, go on as
    // themselves.
    static int continuation(int type) { return type == 2 ? 3 : type == 12 ? 13 : type; }

    void xpad(const std::vector<uint8_t> &x) {
        const int kind = frame_.xpad_indicator;
        // A type 12 subfield has to follow its length indicator within the same field, so the wait
        // never carries over into the next frame.
        dgli_pending_in_frame_ = false;
        if (kind == 0) {
            if (!all_zero(x, 0)) fault("frame " + idx() + ": bytes in the X-PAD area without X-PAD");
            last_total_ = 0;
            return;
        }
        if (kind == 3) {
            fault("frame " + idx() + ": X-PAD indicator 3");
            return;
        }
        if (kind == 1) {
            if (x.size() < 4) return fault("frame " + idx() + ": no room for short X-PAD");
            frame_.xpad_length = 4;
            last_total_ = 0;
            // Short X-PAD is always four bytes: a CI and three data bytes, or four data bytes that
            // continue the type last named. short_type_ keeps the start type, so each following
            // frame maps 2 to 3 afresh.
            if (frame_.ci_flag) {
                if (x[0] & 0xE0) fault("frame " + idx() + ": short CI with Rfa bits");
                short_type_ = x[0];
                field(x[0], {x[1], x[2], x[3]}, true);
            } else {
                ++r_.ci_less_short_frames;
                if (prev_indicator_ != 1) fault("frame " + idx() + ": CI-less short X-PAD after another kind");
                field(continuation(short_type_), {x[0], x[1], x[2], x[3]}, false);
            }
            if (!all_zero(x, 4)) fault("frame " + idx() + ": bytes beyond the short X-PAD");
            return;
        }
        size_t pos = 0;
        if (!frame_.ci_flag) {
            ++r_.ci_less_variable_frames;
            // A field without CI repeats the full length of the previous one and goes on with its
            // last type. After a 32-byte field with types 1 and 12 come 32 bytes of type 13, the
            // room of the CI list now holding data too.
            if (prev_indicator_ != 2 || last_total_ == 0) {
                fault("frame " + idx() + ": CI-less variable X-PAD with nothing to continue");
                return;
            }
            if (last_total_ > x.size()) return fault("frame " + idx() + ": X-PAD longer than the frame allows");
            last_type_ = continuation(last_type_);
            field(last_type_, std::vector<uint8_t>(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(last_total_)),
                  false);
            pos = last_total_;
        } else {
            std::vector<std::pair<int, size_t>> cis;
            // The low five bits of a CI are the type, the top three the index of the length. A
            // zero type ends the list and takes up a byte; after four CIs there is no end marker.
            while (cis.size() < 4 && pos < x.size()) {
                const uint8_t ci = x[pos++];
                if ((ci & 0x1F) == 0) break;
                cis.push_back({ci & 0x1F, kXpadSubfieldBytes[ci >> 5]});
            }
            if (cis.empty()) fault("frame " + idx() + ": empty CI list");
            for (auto [type, len] : cis) {
                if (pos + len > x.size()) return fault("frame " + idx() + ": subfield beyond the frame");
                field(type,
                      std::vector<uint8_t>(x.begin() + static_cast<std::ptrdiff_t>(pos),
                                           x.begin() + static_cast<std::ptrdiff_t>(pos + len)),
                      true);
                pos += len;
                last_type_ = type;
            }
            // pos now counts CI list, end marker and subfields together, the length a following
            // CI-less field takes over.
            last_total_ = pos;
        }
        frame_.xpad_length = pos;
        if (dgli_pending_in_frame_) fault("frame " + idx() + ": length indicator is the last subfield of its field");
        if (!all_zero(x, pos)) fault("frame " + idx() + ": bytes beyond the X-PAD field");
    }

    void field(int type, std::vector<uint8_t> data, bool with_ci) {
        frame_.subfield_types.push_back(type);
        if (dgli_pending_in_frame_ && type != 12)
            fault("frame " + idx() + ": length indicator not followed by type 12");
        dgli_pending_in_frame_ = false;
        switch (type) {
        case 2:
            if (dl_) fault("frame " + idx() + ": label segment left incomplete");
            // A new start replaces an unfinished segment, so after a fault the reader picks up
            // again at the next start.
            dl_ = data;
            dl_fields_ = 1;
            complete_segment();
            break;
        case 3:
            if (!dl_) return fault("frame " + idx() + ": type 3 field with no segment under way");
            dl_->insert(dl_->end(), data.begin(), data.end());
            ++dl_fields_;
            complete_segment();
            break;
        case 1:
            // The length indicator has four bytes but a short X-PAD with CI carries three, so the
            // head waits in dgli_head_ for the next CI-less frame. That frame gives the fourth
            // byte and three zeros.
            if (frame_.xpad_indicator == 1) {
                if (with_ci) {
                    dgli_head_ = data;
                    return;
                }
                if (dgli_head_.size() != 3) return fault("frame " + idx() + ": length indicator tail without head");
                if (!all_zero(data, 1)) fault("frame " + idx() + ": length indicator tail not padded with zeros");
                std::vector<uint8_t> d = dgli_head_;
                d.push_back(data[0]);
                dgli_head_.clear();
                dgli(d);
            } else {
                if (data.size() != 4) fault("frame " + idx() + ": length indicator subfield not 4 bytes");
                dgli(data);
                dgli_pending_in_frame_ = true;
            }
            break;
        case 12:
            if (dg_) fault("frame " + idx() + ": data group left incomplete");
            if (!dg_expected_) return fault("frame " + idx() + ": type 12 without length indicator");
            dg_ = std::vector<uint8_t>{};
            dg_length_ = dg_expected_;
            // The announced length is used up here, so a second type 12 needs a new length
            // indicator.
            dg_expected_ = 0;
            append_dg(data);
            break;
        case 13:
            if (!dg_) return fault("frame " + idx() + ": type 13 with no data group under way");
            append_dg(data);
            break;
        default: fault("frame " + idx() + ": application type " + std::to_string(type));
        }
    }

    void complete_segment() {
        std::vector<uint8_t> &b = *dl_;
        // Called after each added subfield; it waits until the prefix, and then the whole length,
        // is there.
        if (b.size() < 2) return;
        const bool command = (b[0] >> 4) & 1;
        // A label segment has 2 prefix bytes, up to 16 characters and 2 CRC bytes. The nibble
        // holds the character count less one, hence + 5: 15 means 20 bytes. Command 2 has this
        // nibble in its second byte; other commands are 4 bytes with no body.
        const size_t need = command ? ((b[0] & 0x0F) == 2 ? (b[1] & 0x0F) + 5u : 4u) : (b[0] & 0x0F) + 5u;
        if (b.size() < need) return;
        if (!all_zero(b, need)) fault("frame " + idx() + ": bytes after a label segment's CRC");
        const std::vector<uint8_t> seg(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(need));
        ++r_.segments;
        if (dl_fields_ > 1) ++r_.segments_split;
        // Ends the life of b, so seg had to be copied first. Resetting before the CRC check lets
        // the next segment start even after a bad one.
        dl_.reset();
        if (!crc_ok(seg)) return fault("frame " + idx() + ": label segment CRC");
        const bool toggle = seg[0] >> 7, first = (seg[0] >> 6) & 1, last = (seg[0] >> 5) & 1;
        if (command) {
            // Commands leave label_ alone, so one may stand between two segments of a label.
            r_.commands.push_back({r_.frames.size(), toggle, seg[0] & 0x0F, seg});
            return;
        }
        if ((seg[1] & 0x0F) != 0) fault("frame " + idx() + ": Rfa bits of a label segment");
        const std::vector<uint8_t> chars(seg.begin() + 2, seg.end() - 2);
        if (first) {
            // In the first segment the upper nibble of the second byte is the charset; in later
            // ones its low three bits are the segment number, which starts from 1.
            label_ = LabelSeen{0, static_cast<uint8_t>(seg[1] >> 4), toggle, chars};
            next_segnum_ = 1;
        } else {
            if (!label_) return fault("frame " + idx() + ": label segment without first");
            if (((seg[1] >> 4) & 7) != next_segnum_ || (seg[1] & 0x80)) {
                label_.reset();
                return fault("frame " + idx() + ": label segment number");
            }
            if (label_->toggle != toggle) fault("frame " + idx() + ": toggle bit changes inside a label");
            label_->bytes.insert(label_->bytes.end(), chars.begin(), chars.end());
            ++next_segnum_;
        }
        // Only the last segment may hold fewer than 16 bytes, and a single segment is first and
        // last at once.
        if (first && !last && chars.size() != 16) fault("frame " + idx() + ": short first segment");
        if (last) {
            label_->frame = r_.frames.size();
            r_.labels.push_back(*label_);
            label_.reset();
        }
    }

    void dgli(const std::vector<uint8_t> &d) {
        if (!crc_ok(d)) return fault("frame " + idx() + ": length indicator CRC");
        if (d[0] & 0xC0) fault("frame " + idx() + ": length indicator Rfa");
        if (dg_) fault("frame " + idx() + ": length indicator inside a data group");
        // A 14-bit length, high bits first: 0x05 0xDC announces 1500 bytes.
        dg_expected_ = static_cast<size_t>((d[0] & 0x3F) << 8 | d[1]);
        if (!dg_expected_) fault("frame " + idx() + ": length indicator announces 0 bytes");
    }

    void append_dg(const std::vector<uint8_t> &data) {
        // The final subfield may be longer than what is missing. With 96 of 100 bytes read, a
        // 12-byte subfield gives 4 bytes and the other 8 must be zero.
        const size_t take = std::min(data.size(), dg_length_ - dg_->size());
        dg_->insert(dg_->end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
        if (!all_zero(data, take)) fault("frame " + idx() + ": bytes after the data group's end");
        if (dg_->size() == dg_length_) {
            data_group(*dg_);
            dg_.reset();
        }
    }

    void data_group(const std::vector<uint8_t> &g) {
        ++r_.data_groups;
        // Nine bytes of headers and two of CRC are the least a group can have, and the same 11 are
        // added to the segment size below.
        if (g.size() < 11 || !crc_ok(g)) return fault("frame " + idx() + ": data group CRC or size");
        if ((g[0] & 0xF0) != 0x70) return fault("frame " + idx() + ": data group flags");
        const int type = g[0] & 0x0F;
        const int continuity = g[1] >> 4;
        // Counted per group type and modulo 16, so 0 follows 15. The first group of a type has
        // nothing to compare with.
        if (continuity_.count(type) && continuity != ((continuity_[type] + 1) & 0x0F))
            fault("frame " + idx() + ": continuity index does not step");
        continuity_[type] = continuity;
        if (g[1] & 0x0F) fault("frame " + idx() + ": repetition index");
        const bool last = g[2] >> 7;
        const auto segnum = static_cast<uint16_t>((g[2] & 0x7F) << 8 | g[3]);
        if (g[4] != 0x12) return fault("frame " + idx() + ": user access field");
        const auto tid = static_cast<uint16_t>(g[5] << 8 | g[6]);
        const size_t size = static_cast<size_t>((g[7] & 0x1F) << 8 | g[8]);
        if (g[7] & 0xE0) fault("frame " + idx() + ": repetition count");
        if (size + 11 != g.size()) return fault("frame " + idx() + ": segment size disagrees with the data group");
        std::vector<uint8_t> segment(g.begin() + 9, g.end() - 2);
        Series &series = (type == 3 ? headers_ : bodies_)[tid];
        series.segments[segnum] = segment;
        if (last) series.last = segnum;
        if (!series.complete()) return;
        if (type == 3) {
            header(tid, series.join());
            headers_.erase(tid);
            return;
        }
        if (type != 4) return fault("frame " + idx() + ": data group type " + std::to_string(type));
        auto h = objects_.find(tid);
        // The header must come first, as name, type and BodySize are taken from it. It stays in
        // objects_, so a body sent again under the same id is reported as another object.
        if (h == objects_.end()) return fault("frame " + idx() + ": body before its header");
        MotObjectSeen obj = h->second;
        obj.body = series.join();
        obj.frame = r_.frames.size();
        bodies_.erase(tid);
        if (obj.body.size() != obj.body_size) fault("frame " + idx() + ": BodySize disagrees with the body");
        r_.objects.push_back(obj);
    }

    void header(uint16_t tid, const std::vector<uint8_t> &h) {
        if (h.size() < 7) return fault("MOT header shorter than its core");
        MotObjectSeen o;
        o.transport_id = tid;
        o.header = h;
        // BodySize has 28 bits, the last four in the upper half of h[3]: 00 01 38 8x gives 4096 +
        // 896 + 8 = 5000. HeaderSize takes the next 13 bits, up to the top bit of h[5].
        o.body_size = static_cast<uint32_t>(h[0]) << 20 | h[1] << 12 | h[2] << 4 | h[3] >> 4;
        const size_t header_size = static_cast<size_t>((h[3] & 0x0F) << 9 | h[4] << 1 | h[5] >> 7);
        o.content_type = (h[5] >> 1) & 0x3F;
        o.content_subtype = (h[5] & 1) << 8 | h[6];
        if (header_size != h.size()) return fault("MOT HeaderSize disagrees with the header");
        size_t p = 7;
        while (p < h.size()) {
            const int pli = h[p] >> 6, pid = h[p] & 0x3F;
            size_t len = 0, lb = 0;
            // The top two bits give the data length: 0 means none, 1 one byte, 2 four bytes, 3 a
            // length field of 7 or 15 bits. A 7-byte name takes 9 bytes in all, with its parameter
            // and length bytes.
            if (pli == 1) len = 1;
            if (pli == 2) len = 4;
            if (pli == 3) {
                if (p + 1 >= h.size()) return fault("MOT parameter runs past the header");
                lb = h[p + 1] & 0x80 ? 2 : 1;
                len = lb == 1 ? h[p + 1] & 0x7Fu : static_cast<size_t>((h[p + 1] & 0x7F) << 8 | h[p + 2]);
            }
            if (p + 1 + lb + len > h.size()) return fault("MOT parameter runs past the header");
            const std::vector<uint8_t> data(h.begin() + static_cast<std::ptrdiff_t>(p + 1 + lb),
                                            h.begin() + static_cast<std::ptrdiff_t>(p + 1 + lb + len));
            if (pid == 5) o.trigger_time = data;
            if (pid == 12) o.content_name = data;
            p += 1 + lb + len;
        }
        objects_[tid] = o;
        r_.headers.push_back(o);
    }

    StreamReport &r_;
    FrameInfo frame_;
    int prev_indicator_ = 0;
    // Length of the previous variable field with its CI list; 0 means that there is nothing to
    // continue.
    size_t last_total_ = 0;
    int last_type_ = 0;
    int short_type_ = 0;
    bool dgli_pending_in_frame_ = false;
    std::optional<std::vector<uint8_t>> dl_;
    size_t dl_fields_ = 0;
    std::optional<LabelSeen> label_;
    unsigned next_segnum_ = 0;
    std::vector<uint8_t> dgli_head_;
    size_t dg_expected_ = 0;
    std::optional<std::vector<uint8_t>> dg_;
    size_t dg_length_ = 0;
    std::map<int, int> continuity_;
    std::map<uint16_t, Series> headers_, bodies_;
    std::map<uint16_t, MotObjectSeen> objects_;
};

}  // namespace

StreamReport read_stream(const std::vector<uint8_t> &s) {
    StreamReport report;
    Reader reader(report);
    size_t p = 0;
    while (p < s.size()) {
        // The size test comes first, so the sync check and frame can read the four header bytes.
        if (s.size() - p < 4 || s[p] != 0xFF || (s[p + 1] & 0xF0) != 0xF0) {
            report.faults.push_back("no sync word at byte " + std::to_string(p));
            break;
        }
        reader.frame(s, p);
        const FrameInfo &f = report.frames.empty() ? FrameInfo{} : report.frames.back();
        // If frame gave up, the last recorded offset is not p, and there is no length to step by.
        // A length of 0 would keep the loop at the same byte.
        if (report.frames.empty() || f.offset != p || f.length == 0) break;
        p += f.length;
    }
    reader.finish();
    return report;
}

}  // namespace korvane::test::build_stream
