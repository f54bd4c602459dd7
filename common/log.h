// The library's only output: lines to the Android log.
#pragma once

#include "seams/test_seams.h"  // log_spy, in the tests' library only

namespace korvane {

constexpr int kLogPriorityError = 6;  // ANDROID_LOG_ERROR

// Formats like printf and writes one line to the platform log.
void log_print(int priority, const char *tag, const char *format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace korvane
