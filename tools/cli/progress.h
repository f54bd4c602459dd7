// The progress line of `korvane decode` on a terminal: percent of the file,
// frames per second, labels and slides so far. It is drawn at most ten times
// a second, however often labels are printed over it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace korvane::tool {

class Progress {
public:
    using Clock = std::chrono::steady_clock;
    // Where the line goes (standard error by default).
    using Writer = std::function<void(const std::string &)>;

    static constexpr std::chrono::milliseconds kInterval{100};

    Progress(bool enabled, uint64_t total, Writer writer = {}, Clock::time_point start = Clock::now());

    // Draws the line unless it was drawn less than kInterval before now.
    void update(uint64_t consumed, uint64_t frames, uint64_t labels, uint64_t slides,
                Clock::time_point now = Clock::now());
    // Clears the line, before another line is printed; it comes back at the
    // next update() that is due.
    void erase();

private:
    bool enabled_;
    uint64_t total_;
    Writer writer_;
    bool visible_ = false;
    bool drawn_ = false;
    Clock::time_point start_;
    Clock::time_point last_;
};

}  // namespace korvane::tool
