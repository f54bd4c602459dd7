/*
 * Hands out ETI frames one at a time from a window over the input. The first next() runs
 * find_start() to settle the form; each frame then goes through locate() for its boundary, fill()
 * for its bytes, parse_eti_frame() for the checks and count_eti_frame() for the verdict. A missing
 * FSYNC clears in_step_, which sends the loop through resync() before another frame is taken. The
 * methods share pos_ and end_, the unread part of the window, and consumed_ grows along with pos_.
 */
#include "tools/input/eti_reader.h"
#include "tools/input/read_window.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace korvane::tool {

namespace {

// The shortest frame: SYNC, FC, EOH, one main stream word, EOF, TIST.
constexpr size_t kMinFrameBytes = 4 + 4 + 4 + 4 + 4 + 4;
// Bytes before the FSYNC of a frame: ERR; in the streamed form also the length.
constexpr size_t kLengthBytes = 2;
constexpr size_t kFramedHeaderBytes = 4;

bool is_fsync(uint32_t v) { return v == kEtiFsyncEven || v == kEtiFsyncOdd; }

}  // namespace

const char *eti_form_name(EtiForm form) {
    switch (form) {
    case EtiForm::Raw: return "raw";
    case EtiForm::Streamed: return "streamed";
    case EtiForm::Framed: return "framed";
    case EtiForm::Unknown: break;
    }
    return "unknown";
}

// The window holds at least four full frames however small block_size is, because confirming a
// candidate looks past a whole frame at the header of the next.
EtiReader::EtiReader(ReadFn read, size_t block_size)
    : read_(std::move(read)), buffer_size_(block_size < 4 * kEtiFrameBytes ? 4 * kEtiFrameBytes : block_size) {
    buffer_.reset(new uint8_t[buffer_size_]);
    base_ = buffer_.get();
}

// There is no read function or buffer here, so input_ended_ must be set from the start. The window
// is the caller's memory, which must outlive the reader.
EtiReader::EtiReader(ByteSpan whole) : base_(whole.data()), end_(whole.size()), input_ended_(true) {}

bool EtiReader::fill(size_t need) {
    return refill_window(buffer_.get(), buffer_size_, pos_, end_, input_ended_, errno_, read_, need);
}

void EtiReader::skip(size_t n) {
    if (n > available()) n = available();
    pos_ += n;
    consumed_ += n;
}

// Whether a frame of form f begins at pos_ + at, by its length field and
// FSYNC; need_more when the bytes for that are not there (yet).
bool EtiReader::locate(EtiForm f, size_t at, Located &out, bool &need_more) {
    need_more = false;
    const size_t header = f == EtiForm::Raw ? 4 : kLengthBytes + 4;
    if (!fill(at + header)) {
        need_more = true;
        return false;
    }
    const ByteSpan w(base_ + pos_ + at, header);
    if (f == EtiForm::Raw) {
        out = {at, kEtiFrameBytes, kEtiFrameBytes};
    } else {
        // Low byte first: 0x20 0x03 gives 32 + 768 = 800, so the frame starts 2 bytes in and the
        // next length field 802 bytes on.
        const size_t length = w.at(0) | (size_t{w.at(1)} << 8);
        if (length < kMinFrameBytes || length > kEtiFrameBytes) return false;
        out = {at + kLengthBytes, length, kLengthBytes + length};
    }
    const ByteSpan s = w.sub(out.frame_offset - at);
    return is_fsync((uint32_t{s.at(1)} << 16) | (uint32_t{s.at(2)} << 8) | s.at(3));
}

bool EtiReader::sync_at(EtiForm f, size_t at, uint32_t *fsync, bool &need_more) {
    Located here;
    if (!locate(f, at, here, need_more)) return false;
    const uint8_t *p = base_ + pos_ + here.frame_offset;
    *fsync = (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    return true;
}

// A candidate at pos_ + at is trusted when the next frame begins with the
// other FSYNC, or when the input ends before the next frame's header while
// the candidate itself is whole.
bool EtiReader::confirmed(EtiForm f, size_t at, const Located &here) {
    bool need_more = false;
    uint32_t first = 0;
    if (!sync_at(f, at, &first, need_more)) return false;
    uint32_t second = 0;
    if (sync_at(f, at + here.advance, &second, need_more)) return second != first;
    return need_more && available() >= at + here.frame_offset + here.frame_length;
}

bool EtiReader::find_start() {
    struct Try {
        EtiForm form;
        size_t offset;
    };
    // At the very start of the input: each form where it would begin.
    if (consumed_ == 0) {
        const Try tries[] = {{EtiForm::Raw, 0}, {EtiForm::Streamed, 0}, {EtiForm::Framed, kFramedHeaderBytes}};
        for (const Try &t : tries) {
            Located here;
            bool need_more = false;
            // Framed is tested as streamed at offset 4; once pos_ has moved past the count, its
            // frames are read as streamed.
            const EtiForm as = t.form == EtiForm::Framed ? EtiForm::Streamed : t.form;
            if (locate(as, t.offset, here, need_more) && confirmed(as, t.offset, here)) {
                form_ = t.form;
                pos_ += t.offset;
                consumed_ += t.offset;
                in_step_ = true;
                return true;
            }
        }
    }
    // A pipe that starts inside a frame: search the first window.
    while (consumed_ < kFirstFrameWindow) {
        // Framed is not tried here, as its count stands at the start of the input: a framed stream
        // joined midway is reported as Streamed.
        for (EtiForm f : {EtiForm::Raw, EtiForm::Streamed}) {
            Located here;
            bool need_more = false;
            if (locate(f, 0, here, need_more) && confirmed(f, 0, here)) {
                form_ = f;
                in_step_ = true;
                return true;
            }
        }
        if (available() == 0 && !fill(1)) return false;
        skip(1);
        ++counts_.skipped_bytes;
    }
    return false;
}

// Starts at the byte where the boundary was missed and moves on one byte at a time, without the
// limit find_start() has. It gives up with the window empty, so finish() then counts no truncated
// frame.
bool EtiReader::resync() {
    const EtiForm f = form_ == EtiForm::Framed ? EtiForm::Streamed : form_;
    for (;;) {
        Located here;
        bool need_more = false;
        if (locate(f, 0, here, need_more) && confirmed(f, 0, here)) {
            in_step_ = true;
            return true;
        }
        if (available() == 0 && !fill(1)) return false;
        skip(1);
        ++counts_.skipped_bytes;
    }
}

EtiStatus EtiReader::finish() {
    if (available() > 0) {
        if (form_ != EtiForm::Unknown) ++counts_.truncated;
        // Emptying the window keeps a repeated next() from counting the same tail again.
        skip(available());
    }
    if (errno_ != 0) return EtiStatus::ReadError;
    return form_ == EtiForm::Unknown ? EtiStatus::NotEti : EtiStatus::End;
}

EtiStatus EtiReader::next() {
    frame_.nst = 0;
    frame_.fic = ByteSpan();
    if (form_ == EtiForm::Unknown && !find_start()) {
        if (errno_ != 0) return EtiStatus::ReadError;
        skip(available());
        return EtiStatus::NotEti;
    }
    const EtiForm f = form_ == EtiForm::Framed ? EtiForm::Streamed : form_;
    for (;;) {
        if (!in_step_ && !resync()) return finish();
        Located here;
        bool need_more = false;
        if (!locate(f, 0, here, need_more)) {
            if (need_more) return finish();
            ++counts_.sync_losses;
            in_step_ = false;
            continue;
        }
        bool cut = false;
        if (!fill(here.advance)) {
            // The last frame: whole when the input ends after its TIST (the
            // raw form's padding may be missing), else cut short.
            if (f != EtiForm::Raw || available() < kMinFrameBytes) return finish();
            here.frame_length = available();
            here.advance = available();
            cut = true;
        }
        const ByteSpan bytes(base_ + pos_ + here.frame_offset, here.frame_length);
        // Stepping on before the parse means a rejected frame is passed as well and the loop stays
        // in step. The view in bytes still holds, since the window is not refilled before the next
        // fill().
        pos_ += here.advance;
        consumed_ += here.advance;
        const EtiFrameCheck check = parse_eti_frame(bytes, frame_);
        if (count_eti_frame(check, cut, frame_, counts_, last_fsync_)) return EtiStatus::Frame;
        frame_.nst = 0;
        frame_.fic = ByteSpan();
    }
}

// A known form with in_step_ set makes next() skip both searches, so the input must begin exactly
// at a frame, for Framed without the 4-byte count. The counts matter too: frames above zero turns
// on the FSYNC comparison.
void EtiReader::resume(EtiForm form, uint32_t last_fsync, const EtiCounts &counts) {
    form_ = form;
    in_step_ = true;
    last_fsync_ = last_fsync;
    counts_ = counts;
}

bool count_eti_frame(EtiFrameCheck check, bool cut, const EtiFrame &frame, EtiCounts &counts, uint32_t &last_fsync) {
    switch (check) {
    case EtiFrameCheck::Ok: break;
    case EtiFrameCheck::HeaderCrc: ++counts.header_crc; return false;
    case EtiFrameCheck::DuplicateStream: ++counts.duplicate_stream; return false;
    case EtiFrameCheck::Truncated: ++(cut ? counts.truncated : counts.bad_structure); return false;
    case EtiFrameCheck::BadSync:
    case EtiFrameCheck::BadLength: ++counts.bad_structure; return false;
    }
    // Rejected frames leave last_fsync alone: after an even frame, a rejected odd one and another
    // even one, the last counts as not alternating.
    if (counts.frames > 0 && frame.fsync == last_fsync) ++counts.fsync_not_alternating;
    last_fsync = frame.fsync;
    if (!frame.mst_crc_ok) ++counts.mst_crc;
    ++counts.frames;
    return true;
}

// The end of start is taken as the end of the input, so one whole frame with nothing after it is
// enough. A frame further into the search window is found too.
bool EtiReader::looks_like_eti(ByteSpan start) {
    EtiReader probe(start);
    return probe.find_start();
}

}  // namespace korvane::tool
