#include "tools/decode/ensemble_session_workers.h"

#include <chrono>

#include "tools/common/cores.h"
#include "tools/common/start_threads.h"

namespace korvane::tool {

namespace {

// Rounds of a pause before a thread that waits sleeps, where the decode's
// threads and a reader thread have just a core each.
constexpr int kSpins = 1000;
// How long at most a helper looks for the next run (the caller for a run's
// last tasks) before it sleeps, where the decode's threads have a core each
// and one is left (SpinBudget: less where the waits show the cores are
// taken): the next batch of a file follows within some 100 us (the caller
// reads the FIC of 128 frames meanwhile), and a wake-up from sleep costs
// tens of microseconds. With just a core each, a helper looks for kSpins
// rounds; where they share cores, not at all: its spinning would take the
// core from a thread that works.
constexpr auto kHelperSpinFor = std::chrono::microseconds(300);

// The share of the thread outside the pool.
constexpr size_t kOutside = SIZE_MAX;

}  // namespace

EnsembleWorkers::EnsembleWorkers(size_t threads)
    : spin_(threads + 1 <= usable_cores()), long_spin_(threads + 1 < usable_cores()), caller_spin_(kHelperSpinFor) {
    // Where the system gives fewer threads than asked (a process or system
    // limit, reached while the services change on a pipe that runs for
    // days), the services are decoded on those it gave: the output is the
    // same on any number. Helpers look at helpers_ only once a run is set
    // up, after this.
    start_threads(helpers_, 1, threads > 1 ? threads - 1 : 0, [this](size_t i) { help(i); });
}

EnsembleWorkers::~EnsembleWorkers() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        quit_.store(true);
    }
    wake_.notify_all();
    for (std::thread &t : helpers_) t.join();
}

void EnsembleWorkers::wake_helper() {
    if (sleeping_helpers_.load() == 0) return;
    { const std::lock_guard<std::mutex> lock(mutex_); }
    wake_.notify_one();
}

void EnsembleWorkers::wake_caller() {
    if (!caller_sleeps_.load()) return;
    const std::lock_guard<std::mutex> lock(mutex_);
    done_.notify_all();
}

template <typename Ready>
bool EnsembleWorkers::spin(Ready ready, SpinBudget &budget) const {
    if (long_spin_) return budget.spin(ready);
    for (int i = 0; i < (spin_ ? kSpins : 0); ++i) {
        if (ready()) return true;
        spin_pause();
    }
    return ready();
}

// The caller sets caller_sleeps_ before it looks at ready() under the lock,
// a waker changes what ready() reads before it looks at caller_sleeps_: one
// of them sees the other (all sequentially consistent), and a waker that
// sees the caller asleep takes the lock, so the notify cannot fall between
// the caller's look and its sleep.
template <typename Ready>
void EnsembleWorkers::caller_wait(Ready ready) {
    if (spin(ready, caller_spin_)) return;
    std::unique_lock<std::mutex> lock(mutex_);
    caller_sleeps_.store(true);
    done_.wait(lock, ready);
    caller_sleeps_.store(false);
}

bool EnsembleWorkers::take_tasks(const std::function<void(size_t)> &task, size_t n, size_t id) {
    const size_t threads = helpers_.size() + 1;
    bool took = false;
    auto run_task = [&](size_t i) {
        if (!claim(i)) return;
        took = true;
        task(i);
        if (done_tasks_.fetch_add(1) + 1 == n) wake_caller();
    };
    if (id == kOutside) {
        // From the last down: the caller goes up from the first, and each
        // service mostly stays with the thread that had it the run before.
        for (size_t i = n; i-- > 0;) run_task(i);
        return took;
    }
    for (size_t i = id; i < n; i += threads) run_task(i);
    for (size_t i = 0; i < n; ++i) run_task(i);
    return took;
}

// A helper joins a run only while it is under way (set up, not finished):
// it counts itself in active_ first and then looks, and the caller sets up
// the next run only once active_ is 0, so a helper that joined reads the
// run's tasks as they were published and a late one backs off.
void EnsembleWorkers::help(size_t id) {
    uint64_t seen = 0;
    SpinBudget budget(kHelperSpinFor);
    for (;;) {
        const auto ready = [&] { return quit_.load() || generation_.load() != seen; };
        if (!spin(ready, budget)) {
            std::unique_lock<std::mutex> lock(mutex_);
            sleeping_helpers_.fetch_add(1);
            wake_.wait(lock, ready);
            sleeping_helpers_.fetch_sub(1);
        }
        if (quit_.load()) return;
        // Helpers asleep are woken one by the other: the caller pays for one
        // wake-up, not for each.
        wake_helper();
        const uint64_t g = generation_.load();
        seen = g;
        active_.fetch_add(1);
        if (generation_.load() == g && finished_.load() != g) take_tasks(started_task_, tasks_, id);
        if (active_.fetch_sub(1) == 1) wake_caller();
    }
}

// As help() joins a run, without the wait for one.
bool EnsembleWorkers::help_from_outside() {
    const uint64_t g = generation_.load();
    if (finished_.load() == g) return false;
    active_.fetch_add(1);
    const bool took = generation_.load() == g && finished_.load() != g && take_tasks(started_task_, tasks_, kOutside);
    if (active_.fetch_sub(1) == 1) wake_caller();
    return took;
}

void EnsembleWorkers::accept_outside_help(std::function<void()> on_run) {
    if (started_) wait();
    on_outside_run_ = std::move(on_run);
}

void EnsembleWorkers::run(size_t n, const std::function<void(size_t)> &task) {
    if (!shared() || n < 2) {
        for (size_t i = 0; i < n; ++i) task(i);
        return;
    }
    start(n, task);
    wait();
}

void EnsembleWorkers::start(size_t n, std::function<void(size_t)> task) {
    if (started_) wait();
    if (!shared() || n < 2) {
        for (size_t i = 0; i < n; ++i) task(i);
        return;
    }
    // Helpers still leaving the last run read its tasks: wait them out.
    caller_wait([this] { return active_.load() == 0; });
    started_task_ = std::move(task);
    tasks_ = n;
    if (claimed_.size() < n) claimed_ = std::vector<std::atomic<uint8_t>>(n);
    for (size_t i = 0; i < n; ++i) claimed_[i].store(0);
    done_tasks_.store(0);
    started_generation_ = generation_.fetch_add(1) + 1;
    // As for the caller: the raised generation before the look at the sleepers.
    wake_helper();
    started_ = true;
    if (on_outside_run_) on_outside_run_();
}

void EnsembleWorkers::wait() {
    if (!started_) return;
    const size_t n = tasks_;
    take_tasks(started_task_, n, 0);
    caller_wait([&] { return done_tasks_.load() == n; });
    finished_.store(started_generation_);
    started_ = false;
}

}  // namespace korvane::tool
