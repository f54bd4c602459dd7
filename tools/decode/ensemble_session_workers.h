// The threads an ensemble's services are decoded on: run(n, task) calls
// task(0) ... task(n - 1), each exactly once, spread over the calling
// thread and the pool's own threads, and returns when all have returned.
// Each thread first takes the tasks of its own share (task i on thread
// i mod threads: from run to run a service stays on the thread whose cache
// holds its state), then any another has not taken yet.
// Between runs the pool's threads wait spinning (the next batch of a file
// follows within some 100 us) for 300 us where every thread of the decode
// has a core of its own and one is left (less where waits outlast it:
// SpinBudget), else for a few microseconds, then sleep; where the threads
// share cores, they sleep at once. A run is handed over and taken through
// atomics alone: the lock and the wake-up system calls are paid only by a
// thread that sleeps and by whoever wakes it, and the caller wakes one
// sleeping helper, which wakes the next.
// A thread outside the pool (the reader thread of the input, when it waits
// for a batch to read into) may take tasks of a run under way too, from
// the last down, while the caller takes them from the first up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/common/spin_budget.h"

namespace korvane::tool {

class EnsembleWorkers {
public:
    // threads: all the threads a run uses, the caller's among them (at least 1).
    explicit EnsembleWorkers(size_t threads);
    ~EnsembleWorkers();
    EnsembleWorkers(const EnsembleWorkers &) = delete;
    EnsembleWorkers &operator=(const EnsembleWorkers &) = delete;

    size_t threads() const { return helpers_.size() + 1; }
    void run(size_t n, const std::function<void(size_t)> &task);
    // run() in two halves: start() hands the tasks to the pool's threads
    // and returns at once (the caller may do other work meanwhile), wait()
    // takes what is left on the calling thread and returns when all have
    // returned. Without helpers (or for one task) start() runs them all.
    void start(size_t n, std::function<void(size_t)> task);
    void wait();
    bool started() const { return started_; }

    // From now on (between runs) a run is also offered to one thread
    // outside the pool, through help_from_outside(): start() then hands the
    // tasks over even without helpers, and calls on_run (on the caller's
    // thread) once they can be taken, to wake that thread. An empty on_run
    // ends the offer.
    void accept_outside_help(std::function<void()> on_run);
    // On the thread outside: takes tasks of the run under way, from the
    // last down, until none is left; false when it found none to take.
    bool help_from_outside();

private:
    void help(size_t id);
    // Takes tasks of the run set up with tasks n until none is left; id: the
    // thread's share. True when it took one.
    bool take_tasks(const std::function<void(size_t)> &task, size_t n, size_t id);
    // Whether a run is handed over rather than run on the caller's thread.
    bool shared() const { return !helpers_.empty() || static_cast<bool>(on_outside_run_); }
    // Spins until ready() (true) or for as long as the waiting thread may
    // spin (ready() then): budget's time, a few rounds where the threads
    // have just a core each, none where they share cores.
    template <typename Ready>
    bool spin(Ready ready, SpinBudget &budget) const;
    // The caller waits, spinning and then asleep on done_, until ready().
    template <typename Ready>
    void caller_wait(Ready ready);
    // Wakes the caller where it sleeps on done_.
    void wake_caller();
    // Wakes one helper where one sleeps on wake_ (after the run was raised).
    void wake_helper();
    bool claim(size_t i) { return claimed_[i].exchange(1) == 0; }

    std::vector<std::thread> helpers_;
    // Sleeping: helpers on wake_ (between runs), the caller on done_ (for a
    // run's last tasks, or for helpers to leave a finished run). A waker
    // takes the lock before notifying only where the counts say one sleeps.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::atomic<unsigned> sleeping_helpers_{0};
    std::atomic<bool> caller_sleeps_{false};
    std::atomic<uint64_t> generation_{0};        // of the run set up last
    std::atomic<uint64_t> finished_{0};          // the run last finished
    std::atomic<size_t> active_{0};              // helpers inside a run
    std::vector<std::atomic<uint8_t>> claimed_;  // per task of the run: taken
    std::atomic<size_t> done_tasks_{0};          // tasks of the run that have returned
    // Of the run set up last: written only while no helper is inside a run,
    // before generation_ is raised.
    size_t tasks_ = 0;
    std::function<void(size_t)> started_task_;
    uint64_t started_generation_ = 0;
    bool started_ = false;
    std::atomic<bool> quit_{false};
    std::function<void()> on_outside_run_;  // the caller's; set between runs
    bool spin_ = false;                     // a core for each helper, the caller and a reader thread
    bool long_spin_ = false;                // and one to spare
    SpinBudget caller_spin_;
};

}  // namespace korvane::tool
