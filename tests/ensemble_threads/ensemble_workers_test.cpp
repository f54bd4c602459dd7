// A pool's run taken by a thread outside the pool (the reader thread while
// it has no batch to read into): every task exactly once, the outside
// thread from the last down, the caller's wait() returning only when the
// outside thread's tasks have returned too.
// Built with ThreadSanitizer by scripts/ci-tsan.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "ensemble_threads/helper_thread.h"
#include "tools/decode/ensemble_session_workers.h"

namespace korvane::tool {
namespace {

TEST(EnsembleWorkersOutsideHelp, TakesARunHandedOverAndNothingElse) {
    EnsembleWorkers pool(1);
    int runs = 0;
    pool.accept_outside_help([&runs] { ++runs; });
    EXPECT_FALSE(pool.help_from_outside()) << "no run yet";

    const auto caller = std::this_thread::get_id();
    std::vector<std::thread::id> by(6);
    std::vector<int> count(6, 0);
    std::vector<size_t> order;
    auto task = [&](size_t i) {
        by[i] = std::this_thread::get_id();
        ++count[i];
        order.push_back(i);
    };
    pool.start(6, task);
    EXPECT_EQ(runs, 1) << "the thread outside is told of the run";
    EXPECT_EQ(std::count(count.begin(), count.end(), 0), 6) << "handed over, not run on the caller's thread";
    bool took = false;
    std::thread outside([&] { took = pool.help_from_outside(); });
    outside.join();
    EXPECT_TRUE(took);
    pool.wait();
    EXPECT_EQ(count, std::vector<int>(6, 1));
    EXPECT_EQ(std::count(by.begin(), by.end(), caller), 0);
    EXPECT_EQ(order, (std::vector<size_t>{5, 4, 3, 2, 1, 0})) << "from the last down";
    EXPECT_FALSE(pool.help_from_outside()) << "the run has finished";

    // Nobody helps: the caller's wait() takes them all.
    std::fill(count.begin(), count.end(), 0);
    pool.start(6, task);
    pool.wait();
    EXPECT_EQ(count, std::vector<int>(6, 1));
    EXPECT_EQ(std::count(by.begin(), by.end(), caller), 6);

    // The offer ended: start() runs the tasks itself, as without it.
    pool.accept_outside_help(nullptr);
    std::fill(count.begin(), count.end(), 0);
    pool.start(6, task);
    EXPECT_EQ(count, std::vector<int>(6, 1));
    EXPECT_FALSE(pool.help_from_outside());
    pool.wait();
    EXPECT_EQ(runs, 2);
}

// The caller and a thread outside taking runs at once, run after run, on
// pools with and without helpers of their own (there the pool's helper may
// take what the thread outside would have: each task is still run once).
TEST(EnsembleWorkersOutsideHelp, EveryTaskOnceWhileBothTake) {
    for (size_t threads : {1, 2}) {
        EnsembleWorkers pool(threads);
        std::atomic<unsigned> woken{0};
        pool.accept_outside_help([&woken] { woken.fetch_add(1); });
        HelperThread outside([&pool] { return pool.help_from_outside(); });
        constexpr size_t kTasks = 20;
        constexpr unsigned kRuns = 200;
        std::vector<std::atomic<unsigned>> count(kTasks);
        unsigned r = 0;
        for (; r < kRuns; ++r) {
            const unsigned before = outside.took();
            pool.start(kTasks, [&](size_t i) {
                // Some work, so that both sides find tasks to take.
                volatile unsigned x = 0;
                for (unsigned k = 0; k < 500; ++k) x = x + k;
                count[i].fetch_add(1);
            });
            // Every other run, without the pool's own helper, the caller lets
            // the thread outside in first (a busy machine, or threads run one
            // at a time, may not give it a core in time otherwise); in the
            // others all take at once.
            if (threads == 1 && r % 2 == 0) outside.let_in(before);
            pool.wait();
            for (size_t i = 0; i < kTasks; ++i) ASSERT_EQ(count[i].load(), r + 1) << "task " << i << ", run " << r;
        }
        outside.end();
        EXPECT_EQ(woken.load(), r);
        if (threads == 1) {
            EXPECT_GT(outside.took(), 0u) << "the thread outside took some";
        }
    }
}

}  // namespace
}  // namespace korvane::tool
