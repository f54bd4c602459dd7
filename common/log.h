// The library's only output: lines to the Android log.
#pragma once

namespace korvane {

constexpr int kLogPriorityError = 6;  // ANDROID_LOG_ERROR

// Formats like printf and writes one line to the platform log.
void log_print(int priority, const char *tag, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

namespace seam {
// When set, receives every line (priority, tag, formatted text) before it is
// written; tests use it to see the log on every target.
using log_spy_t = void (*)(int priority, const char *tag, const char *text);
extern log_spy_t log_spy;
}  // namespace seam

}  // namespace korvane
