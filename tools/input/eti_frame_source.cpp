#include "tools/input/eti_frame_source.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>

#include "tools/common/spin_budget.h"

namespace korvane::tool {

namespace {

// Frames per batch at most (3 s of stream; a batch of a pipe holds those of one read).
constexpr size_t kBatchFrames = 128;

sigset_t signal_set(const std::vector<int> &signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : signals) sigaddset(&set, s);
    return set;
}

// Rounds of a pause before a side that waits for the other sleeps (a few
// microseconds: a hand-over that is just coming costs no system calls).
constexpr int kSpins = 500;

// The view v of a frame at from, moved with the frame's bytes to to.
ByteSpan moved(ByteSpan v, const uint8_t *from, const uint8_t *to) {
    return v.data() == nullptr ? ByteSpan() : ByteSpan(to + (v.data() - from), v.size());
}

}  // namespace

EtiFrameSource::EtiFrameSource(EtiReader::ReadFn read, const EtiSourceOptions &options)
    : threaded_(options.threaded),
      counts_(&none_),
      hold_previous_(options.threaded && options.hold_previous_batch),
      spins_(options.spin_waits ? kSpins : 0),
      idle_work_(options.idle_work),
      caller_reads_(options.caller_reads_blocks && options.block_threads == 0 && options.read_at) {
    if (!threaded_) {
        reader_ = std::make_unique<EtiReader>(std::move(read), options.block_size);
        return;
    }
    const bool blocks = static_cast<bool>(options.read_at);
    size_t batches = options.batches < 2 ? 2 : options.batches;
    if (hold_previous_) ++batches;
    // Blocks: four for each thread in flight or handed over, and four with
    // the caller (the batch read, the one decoded) or coming back to the
    // reader. Fewer, and a reader thread, block thread or decode thread that
    // runs late (a busy machine) holds up the others: with two for each
    // thread, an hour of 4 services took 0.27-0.54 s where it takes
    // 0.18-0.27 s (15 cores, other jobs on the host), for some 8 MB more.
    const size_t for_blocks = 4 * size_t{options.block_threads} + 4;
    if (blocks && batches < for_blocks) batches = for_blocks;
    for (size_t i = 0; i < batches; ++i) {
        auto b = std::make_unique<Batch>(kBatchFrames);
        free_.push_back(b.get());
        pool_.push_back(std::move(b));
    }
    free_count_.store(free_.size());
    signals_ = options.reader_signals;
    if (!signals_.empty()) {
        // Blocked here before the thread starts (it inherits the mask and
        // unblocks them): no moment in which one reaches this thread.
        const sigset_t set = signal_set(signals_);
        mask_changed_ = pthread_sigmask(SIG_BLOCK, &set, &caller_mask_) == 0;
    }
    // Where the system gives no thread (a process or system limit), the
    // frames are read on the caller's thread, as without one.
    try {
        if (blocks)
            reader_thread_ = std::thread([this, options] { read_blocks(options); });
        else
            reader_thread_ =
                std::thread([this, read, size = options.block_size]() mutable { read_ahead(std::move(read), size); });
    } catch (const std::system_error &) {
        if (mask_changed_) pthread_sigmask(SIG_SETMASK, &caller_mask_, nullptr);
        mask_changed_ = false;
        threaded_ = false;
        hold_previous_ = false;
        reader_ = std::make_unique<EtiReader>(std::move(read), options.block_size);
    }
}

EtiFrameSource::~EtiFrameSource() { stop(); }

void EtiFrameSource::stop() {
    if (!threaded_) {
        ended_ = true;
        if (reader_) {
            end_counts_ = reader_->counts();
            read_errno_ = reader_->read_errno();
        }
        return;
    }
    if (reader_thread_.joinable()) {
        std::unique_lock<std::mutex> lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
        // A read blocked on a pipe ends when a signal interrupts it.
        while (!reader_done_) {
            if (!signals_.empty()) pthread_kill(reader_thread_.native_handle(), signals_.front());
            changed_.wait_for(lock, std::chrono::milliseconds(10));
        }
        lock.unlock();
        reader_thread_.join();
    }
    if (mask_changed_) {
        pthread_sigmask(SIG_SETMASK, &caller_mask_, nullptr);
        mask_changed_ = false;
    }
    if (!ended_) {
        ended_ = true;
        end_status_ = EtiStatus::End;
        end_counts_ = *counts_;
    }
}

template <typename Done, typename Work>
void EtiFrameSource::wait_working(std::unique_lock<std::mutex> &lock, bool &sleeps, bool &woken, Done done, Work work) {
    while (!done()) {
        if (woken) {
            woken = false;
            lock.unlock();
            work();
            lock.lock();
            continue;
        }
        sleeps = true;
        changed_.wait(lock, [&] { return done() || woken; });
        sleeps = false;
    }
}

EtiFrameSource::Batch *EtiFrameSource::take_free(bool wait) {
    // No batch free: the caller is decoding or about to. Its work first,
    // then a look for a moment, then sleep until a batch is free or there
    // is work again.
    auto work = [this] {
        while (free_count_.load() == 0 && idle_work_()) {
        }
    };
    if (wait && idle_work_) work();
    if (wait)
        for (int i = 0; i < spins_ && free_count_.load() == 0; ++i) spin_pause();
    std::unique_lock<std::mutex> lock(mutex_);
    if (wait)
        wait_working(
            lock, reader_sleeps_, idle_woken_, [this] { return stopping_ || !free_.empty(); }, work);
    if (stopping_ || free_.empty()) return nullptr;
    Batch *b = free_.back();
    free_.pop_back();
    free_count_.store(free_.size());
    b->used = 0;
    b->count = 0;
    b->last = false;
    return b;
}

void EtiFrameSource::wake_idle_work() {
    if (!threaded_ || !idle_work_) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    idle_woken_ = true;
    if (reader_sleeps_) changed_.notify_all();
}

void EtiFrameSource::give_back(Batch *b) {
    const std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(b);
    free_count_.store(free_.size());
}

void EtiFrameSource::hand_over(Batch *b) {
    const std::lock_guard<std::mutex> lock(mutex_);
    full_.push_back(b);
    full_count_.store(full_.size());
    if (caller_sleeps_) changed_.notify_all();
}

bool EtiFrameSource::add(Batch &b, const EtiReader &reader) {
    const EtiFrame &f = reader.frame();
    const size_t n = f.bytes.size();
    if (b.count == kBatchFrames || b.capacity - b.used < n) return false;
    uint8_t *to = b.bytes.get() + b.used;
    const uint8_t *from = f.bytes.data();
    std::memcpy(to, from, n);
    EtiFrame &d = b.frames[b.count];
    d.err = f.err;
    d.fsync = f.fsync;
    d.fct = f.fct;
    d.ficf = f.ficf;
    d.nst = f.nst;
    d.fp = f.fp;
    d.mid = f.mid;
    d.fl = f.fl;
    d.mnsc = f.mnsc;
    d.fic = moved(f.fic, from, to);
    for (size_t i = 0; i < f.nst; ++i) {
        d.streams[i] = f.streams[i];
        d.streams[i].data = moved(f.streams[i].data, from, to);
    }
    d.mst_crc_ok = f.mst_crc_ok;
    d.tist = f.tist;
    d.bytes = ByteSpan(to, n);
    d.stream_at = f.stream_at;
    b.counts[b.count] = reader.counts();
    b.used += n;
    ++b.count;
    return true;
}

void EtiFrameSource::read_ahead(EtiReader::ReadFn read, size_t block_size) {
    if (!signals_.empty()) {
        const sigset_t set = signal_set(signals_);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
    Batch *b = take_free();
    // Before every read what was read before goes to the caller.
    EtiReader reader(
        [this, &b, &read](uint8_t *buf, size_t n) -> long {
            if (hand_over_each_read_ && b != nullptr && b->count > 0) {
                hand_over(b);
                b = take_free();
            }
            if (b == nullptr) return 0;
            return read(buf, n);
        },
        block_size);
    while (b != nullptr && read_frame(reader, b)) {
    }
    reader_done();
}

bool EtiFrameSource::read_frame(EtiReader &reader, Batch *&b) {
    const EtiStatus status = reader.next();
    if (b == nullptr) return false;
    if (status != EtiStatus::Frame) {
        b->last = true;
        b->status = status;
        b->final_counts = reader.counts();
        b->read_errno = reader.read_errno();
        hand_over(b);
        b = nullptr;
        return false;
    }
    if (!add(*b, reader)) {
        hand_over(b);
        b = take_free();
        if (b == nullptr) return false;
        add(*b, reader);
    }
    return true;
}

bool EtiFrameSource::read_for_reader() {
    // Never waits: the reader thread holds the lock only to show or hide its blocks.
    const std::unique_lock<std::mutex> lock(blocks_mutex_, std::try_to_lock);
    return lock.owns_lock() && blocks_ != nullptr && blocks_->help();
}

void EtiFrameSource::offer_block() {
    const std::lock_guard<std::mutex> lock(mutex_);
    block_offered_ = true;
    if (caller_sleeps_) changed_.notify_all();
}

void EtiFrameSource::reader_done() {
    const std::lock_guard<std::mutex> lock(mutex_);
    reader_done_ = true;
    done_flag_.store(true);
    changed_.notify_all();
}

void EtiFrameSource::read_blocks(const EtiSourceOptions &options) {
    if (!signals_.empty()) {
        const sigset_t set = signal_set(signals_);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
    const EtiBlockReader::ReadAtFn &read_at = options.read_at;
    const size_t frames = options.block_frames < 1 ? 1 : std::min(options.block_frames, kBatchFrames);
    // Without block threads each block is handed over as soon as it is read
    // (two asked for at a time where the caller reads one of them).
    const size_t in_flight = options.block_threads == 0 ? (caller_reads_ ? 2 : 1) : pool_.size() - 2;
    EtiBlockReader blocks(read_at, options.block_threads, frames, in_flight, caller_reads_);
    // Shown to the caller while it lives, and no longer once the caller is
    // out of it (the blocks end after this).
    struct Shown {
        EtiFrameSource &source;
        Shown(EtiFrameSource &s, EtiBlockReader *b) : source(s) { set(b); }
        ~Shown() { set(nullptr); }
        void set(EtiBlockReader *b) {
            if (!source.caller_reads_) return;
            const std::lock_guard<std::mutex> lock(source.blocks_mutex_);
            source.blocks_ = b;
        }
    } shown(*this, &blocks);
    uint64_t at = options.start;  // where the next frame is looked for
    bool resumed = false;
    uint32_t last_fsync = 0;
    EtiCounts counts;
    // Frames the reader delivers before blocks take over: at the start one
    // (in step), after a block broke off a batch (damage comes in bursts).
    size_t reader_frames = 1;
    for (;;) {
        uint64_t pos = at;
        EtiReader reader(
            [&read_at, &pos](uint8_t *buf, size_t n) -> long {
                const long got = read_at(buf, n, pos);
                if (got > 0) pos += static_cast<uint64_t>(got);
                return got;
            },
            options.block_size);
        if (resumed) reader.resume(EtiForm::Raw, last_fsync, counts);
        Batch *b = take_free();
        size_t delivered = 0;
        while (b != nullptr && read_frame(reader, b))
            if (reader.form() == EtiForm::Raw && ++delivered >= reader_frames) break;
        if (b == nullptr) break;  // the end, or stopped
        hand_over(b);
        counts = reader.counts();
        last_fsync = reader.frame().fsync;
        at += reader.bytes_consumed();
        resumed = true;
        reader_frames = kBatchFrames;

        // Blocks from at on, counted in order, until one breaks off.
        uint64_t next = at;
        bool stopped = false;
        for (;;) {
            while (blocks.can_submit()) {
                Batch *f = take_free(blocks.in_flight() == 0);
                if (f == nullptr) break;
                blocks.submit(f, next);
                next += blocks.block_bytes();
                if (caller_reads_) offer_block();
            }
            if (blocks.in_flight() == 0) {
                stopped = true;
                break;
            }
            Batch *r = blocks.take();
            size_t k = 0;
            for (size_t i = 0; i < r->slots; ++i)
                if (count_eti_frame(r->checks[i], false, r->frames[k], counts, last_fsync)) r->counts[k++] = counts;
            at = r->offset + r->slots * kEtiFrameBytes;
            const bool broke = r->broke;
            if (r->count > 0)
                hand_over(r);
            else
                give_back(r);
            if (!broke) continue;
            // The blocks after it are read again by the reader.
            while (blocks.in_flight() > 0) give_back(blocks.take());
            break;
        }
        if (stopped) break;
    }
    reader_done();
}

EtiStatus EtiFrameSource::next() {
    if (ended_) {
        counts_ = &end_counts_;
        return end_status_;
    }
    if (!threaded_) {
        const EtiStatus status = reader_->next();
        frame_ = &reader_->frame();
        counts_ = &reader_->counts();
        if (status != EtiStatus::Frame) {
            ended_ = true;
            end_status_ = status;
            end_counts_ = reader_->counts();
            read_errno_ = reader_->read_errno();
            counts_ = &end_counts_;
        }
        return status;
    }
    for (;;) {
        if (current_ != nullptr && at_ < current_->count) {
            frame_ = &current_->frames[at_];
            counts_ = &current_->counts[at_];
            ++at_;
            return EtiStatus::Frame;
        }
        if (current_ != nullptr && current_->last) {
            ended_ = true;
            end_status_ = current_->status;
            end_counts_ = current_->final_counts;
            read_errno_ = current_->read_errno;
            counts_ = &end_counts_;
            return end_status_;
        }
        if (current_ != nullptr) {
            // Held back one batch longer when asked: its frames stay valid
            // while the next batch is read.
            Batch *done = current_;
            if (hold_previous_) std::swap(done, held_);
            current_ = nullptr;
            if (done != nullptr) {
                const std::lock_guard<std::mutex> lock(mutex_);
                free_.push_back(done);
                free_count_.store(free_.size());
                if (reader_sleeps_) changed_.notify_all();
            }
        }
        // No batch yet: a block the reader thread asked for read here
        // meanwhile, then a look for a moment, then sleep until a batch
        // comes or another block is asked for.
        auto read_asked = [this] {
            while (full_count_.load() == 0 && !done_flag_.load() && read_for_reader()) {
            }
        };
        if (caller_reads_) read_asked();
        for (int i = 0; i < spins_ && full_count_.load() == 0 && !done_flag_.load(); ++i) spin_pause();
        std::unique_lock<std::mutex> lock(mutex_);
        wait_working(
            lock, caller_sleeps_, block_offered_, [this] { return !full_.empty() || reader_done_; }, read_asked);
        if (full_.empty()) {
            // The reader ended without a last batch: it was stopped.
            lock.unlock();
            stop();
            return next();
        }
        current_ = full_.front();
        full_.pop_front();
        full_count_.store(full_.size());
        at_ = 0;
    }
}

}  // namespace korvane::tool
