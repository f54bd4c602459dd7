/*
 * Reads blocks of ETI frames, checks them, and returns them in the order they were submitted,
 * whichever thread read them. submit() fills a job slot and publishes it by raising published_;
 * check_next() claims the oldest unclaimed job through claimed_, runs check_block() and sets the
 * job's ready flag; take() waits for that flag on the next job in order. Waiting sides spin
 * briefly, then sleep under mutex_. With neither workers nor outside help, submit() does the
 * reading itself.
 */
#include "tools/input/eti_block_reader.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>

#include "tools/common/start_threads.h"

namespace korvane::tool {

namespace {

// How long at most a side looks for the other before it sleeps.
constexpr auto kSpinFor = std::chrono::microseconds(200);

bool is_fsync(const uint8_t *p) {
    const uint32_t v = (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    return v == kEtiFsyncEven || v == kEtiFsyncOdd;
}

}  // namespace

EtiBlockReader::EtiBlockReader(ReadAtFn read_at, unsigned threads, size_t frames_per_block, size_t most_in_flight,
                               bool outside_help)
    : read_at_(std::move(read_at)),
      frames_per_block_(frames_per_block < 1 ? 1 : frames_per_block),
      job_count_(most_in_flight < 1 ? 1 : most_in_flight),
      outside_help_(outside_help && threads == 0),
      job_slots_(new Job[job_count_]),
      take_spin_(kSpinFor) {
    if (threads == 0) return;
    // Workers take no signal: they start with every one blocked.
    sigset_t all, before;
    sigfillset(&all);
    const bool masked = pthread_sigmask(SIG_SETMASK, &all, &before) == 0;
    // Where the system gives fewer threads than asked (a process or system
    // limit), the blocks are read on those it gave, or by submit() itself.
    start_threads(workers_, 0, threads, [this](size_t) { work(); });
    // Restores the caller's mask; the threads keep the blocked one they inherited.
    if (masked) pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

EtiBlockReader::~EtiBlockReader() {
    stopping_.store(true);
    {
        // Taking the lock keeps the wake-up from falling between a worker's test of stopping_ and
        // its sleep.
        const std::lock_guard<std::mutex> lock(mutex_);
        work_.notify_all();
    }
    for (std::thread &t : workers_) t.join();
}

void EtiBlockReader::check_block(const ReadAtFn &read_at, EtiFrameBatch &b, uint64_t offset, size_t frames) {
    const size_t want = frames * kEtiFrameBytes;
    size_t have = 0;
    while (have < want) {
        const long got = read_at(b.bytes.get() + have, want - have, offset + have);
        // An error ends the block just as the end of input does; what was read before it is still
        // checked.
        if (got <= 0) break;
        have += static_cast<size_t>(got);
    }
    b.offset = offset;
    b.used = have;
    b.count = 0;
    b.last = false;
    b.broke = false;
    const size_t whole = have / kEtiFrameBytes;
    size_t s = 0;
    for (; s < whole; ++s) {
        const uint8_t *p = b.bytes.get() + s * kEtiFrameBytes;
        if (!is_fsync(p)) break;
        EtiFrame &f = b.frames[b.count];
        // A frame that fails its check does not advance count, so its entry is used again and must
        // not keep old values.
        f.nst = 0;
        f.fic = ByteSpan();
        b.checks[s] = parse_eti_frame(ByteSpan(p, kEtiFrameBytes), f);
        if (b.checks[s] == EtiFrameCheck::Ok) ++b.count;
    }
    b.slots = s;
    // Set by a short read as well as a lost sync: 10 frames wanted and 7.5 read give 7 slots and
    // broke.
    b.broke = s < frames;
}

void EtiBlockReader::submit(EtiFrameBatch *b, uint64_t offset) {
    Job &j = job(submitted_);
    j.batch = b;
    j.offset = offset;
    if (workers_.empty() && !outside_help_) {
        check_block(read_at_, *b, offset, frames_per_block_);
        j.ready.store(true, std::memory_order_relaxed);
        ++submitted_;
        return;
    }
    j.ready.store(false, std::memory_order_relaxed);
    // The release store comes after batch and offset are written, so a thread that sees the new
    // count sees them too.
    published_.store(++submitted_, std::memory_order_release);
    const std::lock_guard<std::mutex> lock(mutex_);
    // A worker counts itself and tests for work under the same mutex, so it either sees this job
    // or is woken.
    if (workers_sleeping_ > 0) work_.notify_all();
}

EtiFrameBatch *EtiBlockReader::take() {
    Job &j = job(taken_);
    auto ready = [&j] { return j.ready.load(std::memory_order_acquire); };
    // Without workers: the blocks in order, this one's first unless another
    // thread has taken it up, then those after it while that one is read.
    if (outside_help_)
        while (!ready() && check_next()) {
        }
    if (!take_spin_.spin(ready)) {
        std::unique_lock<std::mutex> lock(mutex_);
        caller_sleeps_ = true;
        done_.wait(lock, ready);
        caller_sleeps_ = false;
    }
    ++taken_;
    return j.batch;
}

bool EtiBlockReader::check_next() {
    for (;;) {
        uint64_t c = claimed_.load(std::memory_order_acquire);
        if (c >= published_.load(std::memory_order_acquire)) return false;
        // Only the thread that wins the exchange reads block c; a loser, or a spurious failure,
        // looks again.
        if (!claimed_.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel)) continue;
        Job &j = job(c);
        check_block(read_at_, *j.batch, j.offset, frames_per_block_);
        // Set before the lock is taken, so take() either finds it true or is already asleep and
        // gets the notify.
        j.ready.store(true, std::memory_order_release);
        const std::lock_guard<std::mutex> lock(mutex_);
        if (caller_sleeps_) done_.notify_all();
        return true;
    }
}

void EtiBlockReader::work() {
    auto has_work = [this] {
        return claimed_.load(std::memory_order_acquire) < published_.load(std::memory_order_acquire);
    };
    SpinBudget budget(kSpinFor);
    for (;;) {
        if (check_next()) continue;
        // Tested only once no job is left, so published blocks are still read during destruction
        // and their batches must live until then.
        if (stopping_.load()) return;
        if (budget.spin([&] { return has_work() || stopping_.load(std::memory_order_relaxed); })) continue;
        std::unique_lock<std::mutex> lock(mutex_);
        ++workers_sleeping_;
        work_.wait(lock, [&] { return has_work() || stopping_.load(); });
        --workers_sleeping_;
    }
}

}  // namespace korvane::tool
