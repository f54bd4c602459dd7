// Checked ETI(NI) frames from a file or a pipe, read either on the caller's
// thread or ahead on a reader thread of their own.
//
// Threaded, a reader thread does the reads, the frame sync and the header
// and MST CRCs (an EtiReader), and copies each checked frame (its bytes up
// to TIST, its views moved with them) into a batch. A file's raw frames, once
// in step, are read and checked into batches block by block on threads of
// their own instead (EtiBlockReader), the reader thread counting them in
// order; where a block breaks off (damage, the end), an EtiReader goes on
// from its first frame not checked, as it would have read on its own. A batch is handed to the
// caller before every read of the input, so that a batch of a pipe is what
// one read returned and a file's is one block; it goes through a pool of a
// few batches, so that the reader is at most that far ahead and memory stays
// bounded. The caller gets the same frames, the same counts (as they stood
// when each frame was delivered) and the same end as from the EtiReader on
// its own thread: the output of a decode does not depend on the thread.
// Each side may do the other's work while it waits for it: the reader
// thread, with no batch free, the caller's (idle_work: services to decode),
// and the caller, with no batch handed over, blocks the reader thread has
// asked for (caller_reads_blocks).
//
// Signals (e.g. SIGINT, SIGTERM) named in the options are blocked in the
// caller's thread while the reader thread runs and reach that thread
// instead, whose blocking read they interrupt; when the caller ends early,
// the first of them is sent to the reader thread until it has ended.
#pragma once

#include <signal.h>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/input/eti_block_reader.h"
#include "tools/input/eti_frame_batch.h"
#include "tools/input/eti_reader.h"

namespace korvane::tool {

struct EtiSourceOptions {
    size_t block_size = 256 * 1024;  // bytes per read
    bool threaded = false;
    // With a reader thread: batches in the pool (the reader's lead), at least 2.
    size_t batches = 4;
    // With a reader thread: a batch is handed over before every read (a
    // pipe: what one read returned is decoded at once), else when it is full
    // (a file: fewer hand-overs).
    bool hand_over_each_read = true;
    // With a reader thread: the reader and the caller look for each other's
    // batch for a moment before they sleep; false where threads share cores
    // (the look would take the core from the thread it waits for).
    bool spin_waits = true;
    // With a reader thread: the signals it takes over (their handlers must
    // not restart an interrupted read, and must make the read end).
    std::vector<int> reader_signals;
    // An input that can be read at any offset (a regular file; pread), its
    // first byte at offset start: with a reader thread it is read from there
    // (the read function is not used), and the frames of the raw form, once
    // in step, in blocks of block_frames (at most 128) on block_threads
    // threads (0: by the reader thread itself, each block read straight
    // into its batch).
    // With a reader thread: the frames of a batch stay valid until the
    // batch after it is done with too (a decode that goes on reading while
    // the batch before is decoded).
    bool hold_previous_batch = false;
    EtiBlockReader::ReadAtFn read_at;
    // With a reader thread: work it does while no batch is free for it to
    // read into (e.g. decoding services of the batch the caller decodes),
    // called on the reader thread until it returns false (none left); the
    // reader thread then sleeps until a batch is free or wake_idle_work().
    std::function<bool()> idle_work;
    // With blocks read by the reader thread itself (block_threads 0): the
    // caller, while it waits for a batch, reads and checks blocks the reader
    // thread has asked for (2 at a time instead of 1).
    bool caller_reads_blocks = false;
    uint64_t start = 0;
    unsigned block_threads = 0;
    size_t block_frames = 128;
};

class EtiFrameSource {
public:
    EtiFrameSource(EtiReader::ReadFn read, const EtiSourceOptions &options);
    // Ends the reader thread (see stop()).
    ~EtiFrameSource();
    EtiFrameSource(const EtiFrameSource &) = delete;
    EtiFrameSource &operator=(const EtiFrameSource &) = delete;

    // As EtiReader::next(); after the end, the same status again.
    EtiStatus next();
    // The frame delivered last; valid until the next call.
    const EtiFrame &frame() const { return *frame_; }
    // The counts as they stood when the last frame was delivered (at the
    // end: when the input ended).
    const EtiCounts &counts() const { return *counts_; }
    int read_errno() const { return read_errno_; }
    // Whether the frame delivered last is the last of its batch (without a
    // reader thread: always); the frames of a batch stay valid until next()
    // is called after its last (with hold_previous_batch: after the last of
    // the batch after it).
    bool batch_done() const { return !threaded_ || current_ == nullptr || at_ >= current_->count; }
    bool threaded() const { return threaded_; }

    // Any thread: there may be idle work (options.idle_work) for the reader
    // thread; wakes it where it sleeps waiting for a batch.
    void wake_idle_work();

    // No more frames are wanted: the reader thread ends (a blocked read is
    // interrupted by a signal) and is joined. next() then ends the input.
    void stop();

private:
    using Batch = EtiFrameBatch;

    void read_ahead(EtiReader::ReadFn read, size_t block_size);
    // The reader thread of an input read at offsets.
    void read_blocks(const EtiSourceOptions &options);
    void reader_done();
    // Caller side: reads a block the reader thread has asked for; false when none waits.
    bool read_for_reader();
    // Reader side: a block waits for the caller to read it, where it sleeps.
    void offer_block();
    // Reader side: a free batch, waiting for one when wait; nullptr once
    // stopped, or when none is free and not wait.
    Batch *take_free(bool wait = true);
    // With lock (on mutex_) held, until done(): work() without the lock
    // each time woken is found set (cleared first), else asleep on changed_
    // with sleeps set.
    template <typename Done, typename Work>
    void wait_working(std::unique_lock<std::mutex> &lock, bool &sleeps, bool &woken, Done done, Work work);
    void give_back(Batch *b);  // reader side: a batch not handed over
    void hand_over(Batch *b);  // reader side
    bool add(Batch &b, const EtiReader &reader);
    // Reads the next frame into b, a full b handed over for a free one;
    // false at the end of the input (b handed over as the last, then
    // nullptr) or once stopped (b nullptr).
    bool read_frame(EtiReader &reader, Batch *&b);

    bool threaded_ = false;
    std::unique_ptr<EtiReader> reader_;  // without a reader thread
    const EtiFrame *frame_ = nullptr;
    const EtiCounts *counts_ = nullptr;
    int read_errno_ = 0;
    EtiCounts none_;
    bool ended_ = false;
    EtiStatus end_status_ = EtiStatus::End;
    EtiCounts end_counts_;

    // With a reader thread.
    std::vector<std::unique_ptr<Batch>> pool_;
    std::vector<Batch *> free_;  // guarded by mutex_
    std::deque<Batch *> full_;   // in order, guarded by mutex_
    Batch *current_ = nullptr;   // the caller's
    Batch *held_ = nullptr;      // the caller's before it, with hold_previous_
    bool hold_previous_ = false;
    int spins_ = 0;  // rounds of a pause before a side sleeps
    size_t at_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;     // guarded by mutex_
    bool reader_done_ = false;  // guarded by mutex_
    // Batches handed over and free, and whether a side sleeps waiting: a
    // side about to wait spins on these first, and the other wakes it
    // only when it sleeps (no system call per batch on a busy machine).
    std::atomic<size_t> full_count_{0};
    std::atomic<size_t> free_count_{0};
    std::atomic<bool> done_flag_{false};
    bool caller_sleeps_ = false;  // guarded by mutex_
    bool reader_sleeps_ = false;  // guarded by mutex_
    std::function<bool()> idle_work_;
    // With caller_reads_blocks: the reader thread's blocks while it reads
    // them (set and cleared by it), and whether one was offered since the
    // caller last looked.
    bool caller_reads_ = false;
    EtiBlockReader *blocks_ = nullptr;  // guarded by blocks_mutex_
    std::mutex blocks_mutex_;
    bool block_offered_ = false;  // guarded by mutex_
    bool idle_woken_ = false;     // guarded by mutex_: wake_idle_work() since the reader last looked
    bool hand_over_each_read_ = true;
    std::vector<int> signals_;
    sigset_t caller_mask_{};
    bool mask_changed_ = false;
    std::thread reader_thread_;
};

}  // namespace korvane::tool
