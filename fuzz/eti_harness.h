// Fuzz harness "eti": the input is an ETI recording in any file form, read
// by the tool's ETI reader twice (in place, and through reads of at most 97
// bytes), each frame's FIC given to the FIC parser; a raw one also as a file
// is, its frames read and checked in blocks of 3 on two threads; then the
// input again as a run of 32-byte FIBs. Checked: every view the reader hands
// out lies in its frame, every way of reading delivers the same frames (the
// blocks also the same counts), the ensemble stays bounded with labels free
// of control characters, and a parser that recognises repeated FIBs ends
// with what one that reads every FIB knows.
#pragma once

#include <cstring>
#include <vector>

#include "fuzz/harness_checks.h"
#include "tools/ensemble/fic_parser.h"
#include "tools/input/eti_frame_source.h"
#include "tools/input/eti_reader.h"

namespace korvane::fuzz {

inline bool inside(tool::ByteSpan part, tool::ByteSpan whole) {
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

inline void check_ensemble(const tool::Ensemble &e) {
    KORVANE_FUZZ_CHECK(e.services.size() <= tool::kMaxServices);
    KORVANE_FUZZ_CHECK(e.subchannels.size() <= 64);
    for (const auto &entry : e.services) {
        KORVANE_FUZZ_CHECK(entry.second.component_count <= tool::kMaxComponents);
        for (const std::string &text : {entry.second.label.text(), entry.second.label.short_text()})
            for (unsigned char c : text) KORVANE_FUZZ_CHECK(c >= 0x20 && c != 0x7F);
    }
}

inline bool same_label(const tool::EnsembleLabel &a, const tool::EnsembleLabel &b) {
    return a.present == b.present && a.charset == b.charset && a.bytes == b.bytes && a.short_mask == b.short_mask &&
           a.extended == b.extended;
}

// Whether two parsers know the same: counts, changes, ensemble.
inline bool same_state(const tool::FicParser &p, const tool::FicParser &q) {
    const tool::FicCounts &c = p.counts(), &d = q.counts();
    const tool::Ensemble &a = p.ensemble(), &b = q.ensemble();
    if (c.fibs != d.fibs || c.fib_crc_errors != d.fib_crc_errors || c.figs != d.figs ||
        c.figs_malformed != d.figs_malformed || c.figs_other != d.figs_other || p.generation() != q.generation() ||
        a.known != b.known || a.eid != b.eid || a.cif_count != b.cif_count || !same_label(a.label, b.label) ||
        a.services_ignored != b.services_ignored || a.subchannels.size() != b.subchannels.size() ||
        a.services.size() != b.services.size())
        return false;
    for (auto i = a.subchannels.begin(), j = b.subchannels.begin(); i != a.subchannels.end(); ++i, ++j) {
        const tool::Subchannel &x = i->second, &y = j->second;
        if (i->first != j->first || x.start_cu != y.start_cu || x.size_cu != y.size_cu || x.uep != y.uep ||
            x.option != y.option || x.level != y.level || x.kbps != y.kbps || x.last_seen != y.last_seen)
            return false;
    }
    for (auto i = a.services.begin(), j = b.services.begin(); i != a.services.end(); ++i, ++j) {
        const tool::Service &x = i->second, &y = j->second;
        if (i->first != j->first || x.component_count != y.component_count || !same_label(x.label, y.label) ||
            x.slideshow_app_type != y.slideshow_app_type || x.last_seen != y.last_seen)
            return false;
        for (size_t k = 0; k < x.component_count; ++k) {
            const tool::ServiceComponent &u = x.components[k], &v = y.components[k];
            if (u.tmid != v.tmid || u.ascty != v.ascty || u.subchannel != v.subchannel || u.primary != v.primary ||
                u.ca != v.ca)
                return false;
        }
    }
    return true;
}

// What a read of the input delivered, frame by frame: FCT and stream sizes.
// Each frame's FIC goes to fic, and to also when given.
inline std::vector<uint32_t> read_frames(tool::EtiReader &reader, tool::FicParser &fic,
                                         tool::FicParser *also = nullptr) {
    std::vector<uint32_t> seen;
    uint64_t index = 0;
    while (reader.next() == tool::EtiStatus::Frame) {
        const tool::EtiFrame &f = reader.frame();
        KORVANE_FUZZ_CHECK(f.nst <= tool::kEtiMaxStreams);
        KORVANE_FUZZ_CHECK(inside(f.fic, f.bytes));
        uint32_t sum = f.fct;
        for (size_t i = 0; i < f.nst; ++i) {
            KORVANE_FUZZ_CHECK(inside(f.streams[i].data, f.bytes));
            KORVANE_FUZZ_CHECK(f.streams[i].data.size() == 8u * f.streams[i].stl);
            KORVANE_FUZZ_CHECK(f.stream(f.streams[i].scid) == &f.streams[i]);
            sum = sum * 31 + static_cast<uint32_t>(f.streams[i].data.size()) + touch(f.streams[i].data.data(), 0);
        }
        seen.push_back(sum);
        for (tool::FicParser *p : {&fic, also}) {
            if (p == nullptr) continue;
            p->feed(f.fic, index);
            if ((index + 1) % 50 == 0) p->ensemble().forget_older_than(index + 1 - 25);
        }
        ++index;
    }
    return seen;
}

inline bool same_counts(const tool::EtiCounts &a, const tool::EtiCounts &b) {
    return a.frames == b.frames && a.header_crc == b.header_crc && a.bad_structure == b.bad_structure &&
           a.duplicate_stream == b.duplicate_stream && a.mst_crc == b.mst_crc && a.sync_losses == b.sync_losses &&
           a.fsync_not_alternating == b.fsync_not_alternating && a.skipped_bytes == b.skipped_bytes &&
           a.truncated == b.truncated;
}

// The input read as a file is, at offsets: raw frames in blocks on two
// threads, or (an input of odd length) by the reader thread itself.
inline std::vector<uint32_t> read_in_blocks(const uint8_t *data, size_t size, tool::EtiCounts &counts) {
    tool::EtiSourceOptions options;
    options.threaded = true;
    options.read_at = [data, size](uint8_t *buf, size_t n, uint64_t offset) -> long {
        if (offset >= size) return 0;
        const size_t k = std::min(n, size - static_cast<size_t>(offset));
        std::memcpy(buf, data + offset, k);
        return static_cast<long>(k);
    };
    options.block_threads = size % 2 == 0 ? 2 : 0;
    options.block_frames = 3;
    tool::EtiFrameSource source([](uint8_t *, size_t) -> long { return 0; }, options);
    std::vector<uint32_t> seen;
    while (source.next() == tool::EtiStatus::Frame) {
        const tool::EtiFrame &f = source.frame();
        KORVANE_FUZZ_CHECK(f.nst <= tool::kEtiMaxStreams);
        uint32_t sum = f.fct;
        for (size_t i = 0; i < f.nst; ++i) {
            KORVANE_FUZZ_CHECK(inside(f.streams[i].data, f.bytes));
            KORVANE_FUZZ_CHECK(f.stream(f.streams[i].scid) == &f.streams[i]);
            sum = sum * 31 + static_cast<uint32_t>(f.streams[i].data.size()) + touch(f.streams[i].data.data(), 0);
        }
        seen.push_back(sum);
    }
    counts = source.counts();
    return seen;
}

inline int run_eti(const uint8_t *data, size_t size) {
    const tool::ByteSpan input(data, size);
    tool::FicParser whole_fic;
    tool::FicParser whole_read{false};
    tool::EtiReader whole(input);
    const auto a = read_frames(whole, whole_fic, &whole_read);
    check_ensemble(whole_fic.ensemble());
    KORVANE_FUZZ_CHECK(same_state(whole_fic, whole_read));

    size_t at = 0;
    tool::FicParser piped_fic;
    tool::EtiReader piped(
        [&](uint8_t *buf, size_t n) -> long {
            const size_t k = std::min({n, size_t{97}, size - at});
            std::memcpy(buf, data + at, k);
            at += k;
            return static_cast<long>(k);
        },
        4 * tool::kEtiFrameBytes);
    const auto b = read_frames(piped, piped_fic);
    KORVANE_FUZZ_CHECK(a == b);

    if (whole.form() == tool::EtiForm::Raw) {
        tool::EtiCounts counts;
        KORVANE_FUZZ_CHECK(read_in_blocks(data, size, counts) == a);
        KORVANE_FUZZ_CHECK(same_counts(counts, whole.counts()));
    }

    // FIBs repeat when the input does: each FIB twice, the run twice.
    tool::FicParser fibs;
    tool::FicParser fibs_read{false};
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i + 32 <= size; i += 32)
            for (tool::FicParser *p : {&fibs, &fibs_read}) {
                p->feed_fib(input.sub(i, 32), i / 32);
                p->feed_fib(input.sub(i, 32), i / 32);
            }
    check_ensemble(fibs.ensemble());
    KORVANE_FUZZ_CHECK(same_state(fibs, fibs_read));
    return 0;
}

}  // namespace korvane::fuzz
