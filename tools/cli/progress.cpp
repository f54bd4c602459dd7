#include "tools/cli/progress.h"

#include <cstdio>
#include <utility>

namespace korvane::tool {

namespace {
void to_stderr(const std::string &text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}
}  // namespace

Progress::Progress(bool enabled, uint64_t total, Writer writer, Clock::time_point start)
    : enabled_(enabled && total > 0), total_(total), writer_(writer ? std::move(writer) : to_stderr), start_(start) {}

void Progress::update(uint64_t consumed, uint64_t frames, uint64_t labels, uint64_t slides, Clock::time_point now) {
    if (!enabled_) return;
    // Counted from the last drawing, not from the last erase: a label
    // printed every frame must not bring the line back every frame.
    if (drawn_ && now - last_ < kInterval) return;
    last_ = now;
    drawn_ = true;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double fps = elapsed > 0 ? static_cast<double>(frames) / elapsed : 0;
    char line[160];
    std::snprintf(line, sizeof line, "\r\033[K%3u%%  %.0f frames/s  %llu labels  %llu slides",
                  static_cast<unsigned>(consumed < total_ ? consumed * 100 / total_ : 100), fps,
                  static_cast<unsigned long long>(labels), static_cast<unsigned long long>(slides));
    writer_(line);
    visible_ = true;
}

void Progress::erase() {
    if (!visible_) return;
    writer_("\r\033[K");
    visible_ = false;
}

}  // namespace korvane::tool
