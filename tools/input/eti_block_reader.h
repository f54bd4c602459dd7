// Raw ETI(NI) frames of a file read and checked block by block on several
// threads at once.
//
// A raw recording is 6,144 bytes a frame, most of them padding: reading it
// costs the kernel's copy of every byte, more than everything a decode does
// with the frames, and one core copies at a fraction of what the memory
// gives. In step, the frames of a raw file lie at fixed offsets, so a block
// of them can be read (pread) and checked (FSYNC, header and MST CRCs)
// without the frames before it: each worker takes the next block submitted,
// and the blocks are taken back in the order they were submitted. A block
// stops at its first slot without FSYNC or not whole (damage, the end of the
// file): from there on the frames are for a reader that searches.
//
// Workers block every signal, and wait for the next block spinning for a
// short while (blocks of a decode follow each other closely; SpinBudget),
// then asleep. Without workers, the caller reads the blocks itself, and,
// where it asks for that, a thread with nothing else to do (the decode's
// calling thread, when it has no frames to decode) reads some meanwhile.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/common/spin_budget.h"
#include "tools/input/eti_frame_batch.h"

namespace korvane::tool {

class EtiBlockReader {
public:
    // Reads at most n bytes at offset (pread): the count, 0 at the end, -1
    // on an error. Called on the workers, several at once.
    using ReadAtFn = std::function<long(uint8_t *buf, size_t n, uint64_t offset)>;

    // threads workers (0: none, submit() reads each block itself, unless
    // outside_help); blocks of frames_per_block frames; at most
    // most_in_flight blocks submitted and not yet taken back. outside_help:
    // without workers, blocks submitted are read by take() in order, and
    // meanwhile by any other thread that calls help().
    EtiBlockReader(ReadAtFn read_at, unsigned threads, size_t frames_per_block, size_t most_in_flight,
                   bool outside_help = false);
    // Ends the workers once the blocks submitted are read.
    ~EtiBlockReader();
    EtiBlockReader(const EtiBlockReader &) = delete;
    EtiBlockReader &operator=(const EtiBlockReader &) = delete;

    size_t block_bytes() const { return frames_per_block_ * kEtiFrameBytes; }
    size_t in_flight() const { return static_cast<size_t>(submitted_ - taken_); }
    bool can_submit() const { return in_flight() < job_count_; }

    // The caller's side, one thread: reads the block at offset into b (its
    // bytes hold a block) on a worker (where no worker could be started, at
    // once).
    void submit(EtiFrameBatch *b, uint64_t offset);
    // The block submitted first of those not yet taken, once checked.
    EtiFrameBatch *take();
    // Any thread: reads and checks the next block submitted that no thread
    // has taken up; false when there is none.
    bool help() { return check_next(); }

    // Reads the block at offset into b and checks its slots (what a worker
    // does with a block).
    static void check_block(const ReadAtFn &read_at, EtiFrameBatch &b, uint64_t offset, size_t frames);

private:
    struct Job {
        EtiFrameBatch *batch = nullptr;
        uint64_t offset = 0;
        std::atomic<bool> ready{false};
    };

    void work();
    // Claims the next block submitted and not yet claimed, reads and checks it.
    bool check_next();
    Job &job(uint64_t i) { return job_slots_[i % job_count_]; }

    ReadAtFn read_at_;
    size_t frames_per_block_;
    size_t job_count_;
    bool outside_help_ = false;
    std::unique_ptr<Job[]> job_slots_;  // job i in slot i % job_count_
    SpinBudget take_spin_;              // the caller's
    uint64_t submitted_ = 0;            // caller's
    uint64_t taken_ = 0;                // caller's
    std::atomic<uint64_t> published_{0};
    std::atomic<uint64_t> claimed_{0};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable work_;  // a block was submitted, or stopping
    std::condition_variable done_;  // a block was read
    size_t workers_sleeping_ = 0;   // guarded by mutex_
    bool caller_sleeps_ = false;    // guarded by mutex_
    std::vector<std::thread> workers_;
};

}  // namespace korvane::tool
