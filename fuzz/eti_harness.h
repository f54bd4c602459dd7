// Fuzz harness "eti": the input is an ETI recording in any file form, read
// by the tool's ETI reader twice (in place, and through reads of at most 97
// bytes), each frame's FIC given to the FIC parser; then the input again as
// a run of 32-byte FIBs. Checked: every view the reader hands out lies in
// its frame, both ways of reading deliver the same frames, and the ensemble
// stays bounded with labels free of control characters.
#pragma once

#include <cstring>
#include <vector>

#include "fuzz/harness_checks.h"
#include "tools/ensemble/fic_parser.h"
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

// What a read of the input delivered, frame by frame: FCT and stream sizes.
inline std::vector<uint32_t> read_frames(tool::EtiReader &reader, tool::FicParser &fic) {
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
        fic.feed(f.fic, index++);
        if (index % 50 == 0) fic.ensemble().forget_older_than(index - 25);
    }
    return seen;
}

inline int run_eti(const uint8_t *data, size_t size) {
    const tool::ByteSpan input(data, size);
    tool::FicParser whole_fic;
    tool::EtiReader whole(input);
    const auto a = read_frames(whole, whole_fic);
    check_ensemble(whole_fic.ensemble());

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

    tool::FicParser fibs;
    for (size_t i = 0; i + 32 <= size; i += 32) fibs.feed_fib(input.sub(i, 32), i / 32);
    check_ensemble(fibs.ensemble());
    return 0;
}

}  // namespace korvane::fuzz
