// A thread beside the test's that keeps offering to help (help() true when
// it took something) until it is ended, and counts how often it took work.
// It yields when it found nothing: where threads run one at a time
// (valgrind) it would otherwise spin for all of its turn.
#pragma once

#include <atomic>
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
