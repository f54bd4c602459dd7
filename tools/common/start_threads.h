// Starts up to n threads, keeping those the system gives: where a process
// or system limit refuses one (or the memory for it), the threads started
// so far stay and the caller works with them, never with a half-built set
// that std::terminate or a wait for ever would end.
#pragma once

#include <cstddef>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace korvane::tool {

// Appends the threads body(i) for i in [first, first + n) to threads, as
// many as start.
template <typename Body>
void start_threads(std::vector<std::thread> &threads, size_t first, size_t n, Body body) {
    try {
        threads.reserve(threads.size() + n);
        for (size_t i = first; i < first + n; ++i) threads.emplace_back(body, i);
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
    }
}

}  // namespace korvane::tool
