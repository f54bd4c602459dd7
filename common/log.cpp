#include "common/log.h"

#include <cstdarg>
#include <cstdio>

#if KORVANE_HAVE_ANDROID_LOG
#include <android/log.h>
#endif

namespace korvane {

void log_print(int priority, const char *tag, const char *format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
#if KORVANE_TEST_SEAMS
    if (seam::log_spy != nullptr) seam::log_spy(priority, tag, text);
#endif
#if KORVANE_HAVE_ANDROID_LOG
    __android_log_print(priority, tag, "%s", text);
#else
    // No platform logger: one line per message on stderr, tag first.
    static_cast<void>(priority);
    std::fprintf(stderr, "%s: %s\n", tag, text);
#endif
}

}  // namespace korvane
