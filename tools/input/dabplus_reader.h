// Finds DAB+ superframes (ETSI TS 102 563) in the byte stream of a DAB+
// sub-channel, as an encoder writes it to a file or an ensemble carries it,
// and hands on the access units (AUs) that pass their CRC.
//
// A superframe is 120 x s bytes for a sub-channel of s x 8 kbit/s (s from 1
// to 48), framed by the Fire code in its first two bytes. The reader learns
// s from the stream: a candidate whose Fire code and AU start table hold is
// trusted when the superframe s bytes x 120 later passes both as well (or
// the input ends before it). In step, each superframe is taken as it is when
// its Fire code and every AU CRC pass; otherwise the Reed-Solomon code
// corrects a copy and the checks run again, so that a clean stream never
// pays for the correction. A superframe still broken is skipped while the
// one after it is in step; else the reader searches again byte by byte.
// A superframe cut short by the end of the input is not delivered.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "tools/common/byte_span.h"
#include "tools/input/superframe_fec.h"
#include "tools/input/superframe_header.h"

namespace korvane::tool {

// One AU that passed its CRC: its raw_data_block without the CRC.
struct DabPlusAu {
    uint64_t index = 0;       // AUs of the stream before it, from 0
    uint64_t superframe = 0;  // superframes before its own, from 0
    size_t position = 0;      // AU k of its superframe
    size_t count = 0;         // AUs in its superframe
    uint64_t time_ms = 0;     // superframe x 120 ms + position x 120 ms / count
    ByteSpan data;            // valid during the call
};

// The good AUs of the superframe taken last, in order; their data stays
// valid until the reader's next call.
struct DabPlusAus {
    std::array<DabPlusAu, kMaxAusPerSuperframe> au{};
    size_t count = 0;
};

enum class DabPlusStatus {
    Superframe,  // one superframe taken; its good AUs went to the sink
    End,         // the input has ended
    NotDabPlus,  // no superframe begins in the first kFirstSuperframeWindow bytes
    ReadError    // reading failed; read_errno() tells why
};

class DabPlusReader {
public:
    // Reads at most n bytes into buf: the count, 0 at the end of the input,
    // or -1 on an error (errno set).
    using ReadFn = std::function<long(uint8_t *buf, size_t n)>;
    using AuSink = std::function<void(const DabPlusAu &)>;

    static constexpr size_t kFirstSuperframeWindow = 64 * 1024;
    static constexpr uint64_t kSuperframeMs = 120;

    explicit DabPlusReader(ReadFn read, size_t block_size = size_t{1} << 20);
    // The whole input at once (a mapped file): a clean superframe is read in place.
    explicit DabPlusReader(ByteSpan whole);
    // The same for an input whose s is known (a sub-channel of an ensemble),
    // starting in step: its first superframe is taken without a search.
    DabPlusReader(ByteSpan whole, size_t units);

    // Takes the next superframe and hands its good AUs to sink, in order.
    DabPlusStatus next(const AuSink &sink);
    // The same into out (emptied first), without a call per AU: the way of
    // a reader that hands the AUs on one by one.
    DabPlusStatus next(DabPlusAus &out);

    size_t subchannel_units() const { return s_; }  // s, 0 before the first superframe
    const SuperframeHeader &header() const { return header_; }

    uint64_t superframes() const { return superframes_; }            // taken
    uint64_t superframes_lost() const { return superframes_lost_; }  // skipped in step, beyond repair
    uint64_t aus() const { return aus_; }                            // delivered
    uint64_t au_crc_errors() const { return au_crc_errors_; }        // AUs failing their CRC after correction
    uint64_t rs_corrected_bytes() const { return rs_corrected_bytes_; }
    uint64_t rs_uncorrectable() const { return rs_uncorrectable_; }  // codewords
    uint64_t skipped_bytes() const { return skipped_; }
    uint64_t bytes_consumed() const { return consumed_; }
    int read_errno() const { return errno_; }

private:
    bool fill(size_t need);
    size_t available() const { return end_ - pos_; }
    ByteSpan window(size_t length) const { return ByteSpan(base_, end_).sub(pos_, length); }
    void skip(size_t n);
    DabPlusStatus finish();
    // The s of a superframe starting at pos_, confirmed as described above;
    // 0 when none.
    size_t find_units();
    // Whether a superframe of s units may start at bytes: Fire code and AU
    // start table.
    static bool plausible(ByteSpan bytes, size_t s);
    // Takes the superframe at pos_ (superframe_bytes(s_) available) into
    // out: false when it cannot be repaired.
    bool take(DabPlusAus &out);
    // take() for a superframe whose Fire code, header or an AU CRC failed:
    // corrects a copy; ok[k] tells which AUs pass after.
    bool repair(ByteSpan &sf, SuperframeHeader &h, bool *ok);

    ReadFn read_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t buffer_size_ = 0;
    const uint8_t *base_ = nullptr;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool input_ended_ = false;
    int errno_ = 0;
    size_t s_ = 0;
    bool locked_ = false;
    SuperframeHeader header_;
    // A damaged superframe is copied here and corrected; made on first use.
    std::unique_ptr<uint8_t[]> repair_;
    std::unique_ptr<SuperframeRs> rs_;
    uint64_t au_index_ = 0;
    uint64_t superframe_index_ = 0;
    uint64_t superframes_ = 0;
    uint64_t superframes_lost_ = 0;
    uint64_t aus_ = 0;
    uint64_t au_crc_errors_ = 0;
    uint64_t rs_corrected_bytes_ = 0;
    uint64_t rs_uncorrectable_ = 0;
    uint64_t skipped_ = 0;
    uint64_t consumed_ = 0;
};

}  // namespace korvane::tool
