// A thread beside the test's that keeps offering to help (help() true when
// it took something) until it is ended, and counts how often it took work.
// It yields when it found nothing: where threads run one at a time
// (valgrind) it would otherwise spin for all of its turn.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace korvane::tool {

class HelperThread {
public:
    explicit HelperThread(std::function<bool()> help)
        : thread_([this, help = std::move(help)] {
              while (!done_.load())
                  if (help())
                      took_.fetch_add(1);
                  else
                      std::this_thread::yield();
          }) {}
    ~HelperThread() { end(); }
    HelperThread(const HelperThread &) = delete;
    HelperThread &operator=(const HelperThread &) = delete;

    unsigned took() const { return took_.load(); }
    // Yields until it has taken work since took() was before, for at most
    // most (a busy machine may leave it without a core for a while).
    void let_in(unsigned before, std::chrono::milliseconds most = std::chrono::milliseconds(500)) const {
        const auto until = std::chrono::steady_clock::now() + most;
        while (took() == before && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    }
    void end() {
        done_.store(true);
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::atomic<unsigned> took_{0};
    std::thread thread_;
};

}  // namespace korvane::tool
