/*
 * Turns a configuration into a list of ready-made FIGs once, then deals them out over the FIBs of
 * successive frames. set_plan builds the list and resets the read position; write continues from
 * that position on each call, so a list too long for one frame is spread over several. Because the
 * position persists, write should be called once per frame, in frame order.
 */
#include "tools/encode/fic_writer.h"

#include <cstring>

#include "tools/input/eti_frame.h"

namespace korvane::tool {

namespace {

constexpr size_t kFibData = 30;
constexpr size_t kFigBodyMax = 29;  // a FIG's header byte counts against the FIB's 30

using Fig = std::vector<uint8_t>;

// FIG of type with body; the header byte holds type and length.
Fig make_fig(int type, const std::vector<uint8_t> &body) {
    // The length shares the byte with the type and has five bits, enough for the 29-byte limit.
    Fig f{static_cast<uint8_t>(type << 5 | body.size())};
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

// FIG 0/ext entries, as many to a FIG as fit.
void add_fig0(std::vector<Fig> &out, int ext, const std::vector<std::vector<uint8_t>> &entries) {
    // The extension byte counts as body: with 4-byte entries, 1 + 7 * 4 = 29, so seven fit and the
    // eighth opens a new FIG.
    std::vector<uint8_t> body{static_cast<uint8_t>(ext)};
    for (const auto &e : entries) {
        if (body.size() + e.size() > kFigBodyMax) {
            out.push_back(make_fig(0, body));
            body.assign(1, static_cast<uint8_t>(ext));
        }
        body.insert(body.end(), e.begin(), e.end());
    }
    // A body holding only the extension byte has no entries, so an empty list adds no FIG.
    if (body.size() > 1) out.push_back(make_fig(0, body));
}

// The body is 1 + 2 + 16 + 2 = 21 bytes, 22 with the FIG header, so a FIB holds at most one label.
Fig label_fig(int ext, uint16_t id, const FicLabel &label) {
    std::vector<uint8_t> body{static_cast<uint8_t>(label.charset << 4 | ext), static_cast<uint8_t>(id >> 8),
                              static_cast<uint8_t>(id)};
    body.insert(body.end(), label.bytes.begin(), label.bytes.end());
    body.push_back(static_cast<uint8_t>(label.short_mask >> 8));
    body.push_back(static_cast<uint8_t>(label.short_mask));
    return make_fig(1, body);
}

}  // namespace

void FicWriter::set_plan(const FicPlan &plan) {
    carousel_.clear();
    // The old position could lie beyond the end of the new, shorter list.
    next_ = 0;
    eid_ = plan.eid;
    std::vector<std::vector<uint8_t>> entries;
    for (const FicSubchannelEntry &s : plan.subchannels) {
        // The start has ten bits, split over two bytes: id 3 at CU 300 (0x12C) gives 0x0D, 0x2C.
        // The top bit of the third byte then tells the long form from the short one.
        const uint8_t b0 = static_cast<uint8_t>(s.id << 2 | (s.start_cu >> 8));
        const uint8_t b1 = static_cast<uint8_t>(s.start_cu);
        if (s.uep)
            entries.push_back({b0, b1, static_cast<uint8_t>(s.uep_index & 0x3F)});
        else
            entries.push_back({b0, b1, static_cast<uint8_t>(0x80 | s.option << 4 | (s.level - 1) << 2 | s.size_cu >> 8),
                               static_cast<uint8_t>(s.size_cu)});
    }
    add_fig0(carousel_, 1, entries);
    entries.clear();
    // One audio component each, primary, in stream mode (TMId 0).
    for (const FicServiceEntry &s : plan.services)
        entries.push_back({static_cast<uint8_t>(s.sid >> 8), static_cast<uint8_t>(s.sid), 0x01, s.ascty,
                           static_cast<uint8_t>(s.subchannel << 2 | 0x02)});
    add_fig0(carousel_, 2, entries);
    entries.clear();
    // MOT slideshow (user application type 2) in X-PAD: CA flags 0, the
    // X-PAD application type, then DG flag 0 and DSCTy 60 (MOT).
    for (const FicServiceEntry &s : plan.services)
        if (s.xpad_app_type >= 0)
            entries.push_back({static_cast<uint8_t>(s.sid >> 8), static_cast<uint8_t>(s.sid), 0x01, 0x00, 0x42,
                               static_cast<uint8_t>(s.xpad_app_type & 0x1F), 0x3C});
    add_fig0(carousel_, 13, entries);
    // The ensemble label is added for any plan, so the list is never empty after set_plan.
    carousel_.push_back(label_fig(0, plan.eid, plan.label));
    for (const FicServiceEntry &s : plan.services) carousel_.push_back(label_fig(1, s.sid, s.label));
}

void FicWriter::write(uint16_t cif_count, uint8_t *out) {
    // Without this limit a short list would repeat within the frame until the FIBs were full.
    size_t carousel_left = carousel_.size();  // each FIG at most once per frame
    for (size_t f = 0; f < kFibs; ++f) {
        uint8_t *fib = out + f * kFibBytes;
        size_t used = 0;
        // Does no bounds check: FIG 0/0 goes into an empty FIB, and the loop below tests the room
        // before each call.
        auto put = [&](const Fig &fig) {
            std::memcpy(fib + used, fig.data(), fig.size());
            used += fig.size();
        };
        // FIG 0/0 goes in first and takes 6 bytes, leaving 24 in this FIB. CIF count 1234 is sent
        // as 4 and 234.
        if (f == 0 && cif_count % 4 == 0) {
            // FIG 0/0: EId, no change, no alarm, the CIF count (EN 300 401, 6.4).
            put(make_fig(0, {0x00, static_cast<uint8_t>(eid_ >> 8), static_cast<uint8_t>(eid_),
                             static_cast<uint8_t>((cif_count / 250) & 0x1F), static_cast<uint8_t>(cif_count % 250)}));
        }
        // FIGs keep their order: one that does not fit closes this FIB and waits for the next,
        // even if a shorter one follows. No FIG exceeds 30 bytes, so an empty FIB can take
        // whichever is next.
        while (carousel_left > 0 && used + carousel_[next_].size() <= kFibData) {
            put(carousel_[next_]);
            next_ = (next_ + 1) % carousel_.size();
            --carousel_left;
        }
        // A FIB filled to exactly 30 bytes has no end marker.
        if (used < kFibData) {
            fib[used++] = 0xFF;
            std::memset(fib + used, 0, kFibData - used);
        }
        // The CRC covers the end marker and padding too, so it must follow them.
        const uint16_t crc = eti_crc16(ByteSpan(fib, kFibData));
        fib[30] = static_cast<uint8_t>(crc >> 8);
        fib[31] = static_cast<uint8_t>(crc);
    }
}

}  // namespace korvane::tool
