#include "tools/decode/ensemble_session_workers.h"

#include <chrono>

#include "tools/common/cores.h"

namespace korvane::tool {

namespace {

// Rounds of a pause before the caller sleeps waiting for the last tasks.
constexpr int kSpins = 1000;
// How long a helper looks for the next run before it sleeps, where the
// decode's threads have a core each: the next batch of a file follows
// within some 100 us (the caller reads the FIC of 128 frames meanwhile), and
// a wake-up from sleep costs tens of microseconds. Where they share cores, a
// helper looks for kSpins rounds: its spinning would take the core from a
// thread that works.
constexpr auto kHelperSpinFor = std::chrono::microseconds(300);

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

EnsembleWorkers::EnsembleWorkers(size_t threads) : long_spin_(threads + 1 < usable_cores()) {
    for (size_t i = 1; i < threads; ++i) helpers_.emplace_back([this, i] { help(i); });
}

EnsembleWorkers::~EnsembleWorkers() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        quit_.store(true);
    }
    wake_.notify_all();
    for (std::thread &t : helpers_) t.join();
}

void EnsembleWorkers::take_tasks(const std::function<void(size_t)> &task, size_t n, size_t id) {
    const size_t threads = helpers_.size() + 1;
    auto run_task = [&](size_t i) {
        if (!claim(i)) return;
        task(i);
        if (done_tasks_.fetch_add(1) + 1 == n) {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_.notify_all();
        }
    };
    for (size_t i = id; i < n; i += threads) run_task(i);
    for (size_t i = 0; i < n; ++i) run_task(i);
}

// A helper joins a run only while it is under way (set up, not finished),
// under the lock, so that the next run is set up only once it has left.
void EnsembleWorkers::help(size_t id) {
    uint64_t seen = 0;
    for (;;) {
        const auto since = std::chrono::steady_clock::now();
        for (unsigned i = 1; generation_.load() == seen && !quit_.load(); ++i) {
            pause();
            if (!long_spin_ && i == kSpins) break;
            if ((i & 255) == 0 && std::chrono::steady_clock::now() - since > kHelperSpinFor) break;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return quit_.load() || generation_.load() != seen; });
        if (quit_.load()) return;
        seen = generation_.load();
        if (finished_ == seen) continue;
        ++active_;
        const std::function<void(size_t)> &task = *task_;
        const size_t n = tasks_;
        lock.unlock();
        take_tasks(task, n, id);
        lock.lock();
        if (--active_ == 0) done_.notify_all();
    }
}

void EnsembleWorkers::run(size_t n, const std::function<void(size_t)> &task) {
    if (helpers_.empty() || n < 2) {
        for (size_t i = 0; i < n; ++i) task(i);
        return;
    }
    start(n, task);
    wait();
}

void EnsembleWorkers::start(size_t n, std::function<void(size_t)> task) {
    if (started_) wait();
    if (helpers_.empty() || n < 2) {
        for (size_t i = 0; i < n; ++i) task(i);
        return;
    }
    started_task_ = std::move(task);
    started_n_ = n;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return active_ == 0; });
        task_ = &started_task_;
        tasks_ = n;
        if (claimed_.size() < n) claimed_ = std::vector<std::atomic<uint8_t>>(n);
        for (size_t i = 0; i < n; ++i) claimed_[i].store(0);
        done_tasks_.store(0);
        started_generation_ = generation_.fetch_add(1) + 1;
    }
    wake_.notify_all();
    started_ = true;
}

void EnsembleWorkers::wait() {
    if (!started_) return;
    const size_t n = started_n_;
    take_tasks(started_task_, n, 0);
    for (int i = 0; i < kSpins && done_tasks_.load() != n; ++i) pause();
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return done_tasks_.load() == n; });
    finished_ = started_generation_;
    started_ = false;
}

}  // namespace korvane::tool
