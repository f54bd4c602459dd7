// Reads ETI(NI) frames (ETSI EN 300 799) from a file or a pipe, in any of
// the three forms multiplexers write:
//   raw       frames of 6,144 bytes back to back (padded with 0x55);
//   streamed  each frame preceded by its length (little-endian uint16),
//             the frame without its padding;
//   framed    as streamed, after a little-endian uint32 frame count.
// The form is found at the start: a candidate frame is trusted when the
// frame after it begins with the other FSYNC (or the input ends within it).
// A pipe may start anywhere: the first 64 KiB are searched.
//
// After damage (no FSYNC where the next frame should begin) the reader
// counts a sync loss and searches forward for a confirmed frame of the same
// form. A frame whose header fails (length, duplicate sub-channel, header
// CRC) is skipped and counted; one whose MST CRC fails is delivered and
// counted. A frame cut short by the end of the input is not delivered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "tools/common/byte_span.h"
#include "tools/input/eti_frame.h"

namespace korvane::tool {

enum class EtiForm { Unknown, Raw, Streamed, Framed };
const char *eti_form_name(EtiForm form);

enum class EtiStatus {
    Frame,     // frame() holds a checked frame
    End,       // the input has ended
    NotEti,    // no ETI frame in the first kFirstFrameWindow bytes
    ReadError  // reading failed; read_errno() tells why
};

struct EtiCounts {
    uint64_t frames = 0;            // delivered
    uint64_t header_crc = 0;        // skipped: EOH CRC wrong
    uint64_t bad_structure = 0;     // skipped: NST, FL, STL or lengths that do not fit
    uint64_t duplicate_stream = 0;  // skipped: an STC naming a sub-channel twice
    uint64_t mst_crc = 0;           // delivered with a wrong MST CRC
    uint64_t sync_losses = 0;       // no FSYNC where the next frame should begin
    uint64_t fsync_not_alternating = 0;
    uint64_t skipped_bytes = 0;  // searched over while out of step
    uint64_t truncated = 0;      // a last frame cut short
};

// Counts a frame that parse_eti_frame checked as check (cut: by the end of
// the input) as the reader does, last_fsync being the FSYNC of the frame
// delivered before; true when the frame is delivered.
bool count_eti_frame(EtiFrameCheck check, bool cut, const EtiFrame &frame, EtiCounts &counts, uint32_t &last_fsync);

class EtiReader {
public:
    using ReadFn = std::function<long(uint8_t *buf, size_t n)>;
    static constexpr size_t kFirstFrameWindow = 64 * 1024;

    explicit EtiReader(ReadFn read, size_t block_size = size_t{1} << 20);
    // The whole input at once (a mapped file): nothing is copied.
    explicit EtiReader(ByteSpan whole);

    EtiStatus next();
    // Goes on in step in form, as a reader that delivered its last frame
    // (FSYNC last_fsync) with these counts would (its input begins at that
    // reader's next frame).
    void resume(EtiForm form, uint32_t last_fsync, const EtiCounts &counts);
    // The frame delivered last; its views stay valid until the next call.
    const EtiFrame &frame() const { return frame_; }
    EtiForm form() const { return form_; }
    const EtiCounts &counts() const { return counts_; }
    int read_errno() const { return errno_; }
    // Input bytes passed over so far (frames and what lay between them).
    uint64_t bytes_consumed() const { return consumed_; }

    // Whether bytes (the start of an input) begin with an ETI frame of any
    // form; used to tell ETI from other inputs.
    static bool looks_like_eti(ByteSpan start);

private:
    // Frame bytes at pos_ in form f: the view of the frame (from ERR), and
    // the bytes from pos_ to the next frame; false when f does not fit here.
    struct Located {
        size_t frame_offset = 0;  // from pos_
        size_t frame_length = 0;
        size_t advance = 0;
    };
    bool locate(EtiForm f, size_t at, Located &out, bool &need_more);
    bool sync_at(EtiForm f, size_t at, uint32_t *fsync, bool &need_more);
    bool confirmed(EtiForm f, size_t at, const Located &here);
    bool find_start();
    bool resync();
    bool fill(size_t need);
    size_t available() const { return end_ - pos_; }
    void skip(size_t n);
    EtiStatus finish();

    ReadFn read_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t buffer_size_ = 0;
    const uint8_t *base_ = nullptr;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool input_ended_ = false;
    int errno_ = 0;
    uint64_t consumed_ = 0;
    EtiForm form_ = EtiForm::Unknown;
    bool in_step_ = false;
    uint32_t last_fsync_ = 0;
    EtiFrame frame_;
    EtiCounts counts_;
};

}  // namespace korvane::tool
