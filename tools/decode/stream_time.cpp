/*
 * Builds the time text digit by digit, the hours through a small buffer and the fixed-width fields
 * directly.
 */
#include "tools/decode/stream_time.h"

namespace korvane::tool {

std::string format_stream_time(uint64_t ms) {
    // Written by hand: one of these goes with every label.
    std::string text;
    uint64_t hours = ms / 3600000;
    char digits[20];
    size_t n = 0;
    // Digits come out lowest first and are read back in reverse: 123 hours are stored as 3, 2, 1.
    // The do loop gives zero hours one digit, padded to 00.
    do {
        digits[n++] = static_cast<char>('0' + hours % 10);
        hours /= 10;
    } while (hours > 0);
    if (n < 2) digits[n++] = '0';
    while (n > 0) text.push_back(digits[--n]);
    const auto two = [&text](uint64_t v) {
        text.push_back(static_cast<char>('0' + v / 10));
        text.push_back(static_cast<char>('0' + v % 10));
    };
    text.push_back(':');
    two(ms / 60000 % 60);
    text.push_back(':');
    two(ms / 1000 % 60);
    text.push_back('.');
    const uint64_t milli = ms % 1000;
    text.push_back(static_cast<char>('0' + milli / 100));
    two(milli % 100);
    return text;
}

}  // namespace korvane::tool
