#include "tools/input/input_probe.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "tools/input/dabplus_probe.h"
#include "tools/input/eti_reader.h"
#include "tools/input/mp2_framer.h"

namespace korvane::tool {

namespace {

constexpr size_t kWindow = 64 * 1024;

// A Layer II frame confirmed by the header after it, somewhere in bytes.
bool has_mp2_pair(ByteSpan bytes) {
    for (size_t i = 0; i + 3 <= bytes.size(); ++i) {
        if (bytes.at(i) != 0xFF) continue;
        Mp2Header a, b;
        if (mp2_parse_header(bytes.sub(i), a) && mp2_parse_header(bytes.sub(i + a.length), b) && a.khz == b.khz)
            return true;
    }
    return false;
}

// Whether the start still may be an ETI frame whose rest has not come yet.
bool may_begin_eti(ByteSpan bytes) {
    for (size_t at : {size_t{1}, size_t{3}, size_t{7}}) {
        if (bytes.size() < at + 3) return true;
        const uint32_t v = (uint32_t{bytes.at(at)} << 16) | (uint32_t{bytes.at(at + 1)} << 8) | bytes.at(at + 2);
        if (v == kEtiFsyncEven || v == kEtiFsyncOdd) return true;
    }
    return false;
}

// Whether bytes may hold an ETI frame: every form of it carries its FSYNC
// as three bytes in a row, and looking for those once is far cheaper than
// trying every offset as a frame start, as the ETI reader's search does.
bool holds_fsync(ByteSpan bytes) {
    uint32_t v = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        v = ((v << 8) | bytes.data()[i]) & 0xFFFFFFu;
        if (i >= 2 && (v == kEtiFsyncEven || v == kEtiFsyncOdd)) return true;
    }
    return false;
}

bool looks_like_eti(ByteSpan bytes) { return holds_fsync(bytes) && EtiReader::looks_like_eti(bytes); }

}  // namespace

long read_retrying(int fd, uint8_t *buf, size_t n, bool (*stop)()) {
    for (;;) {
        const ssize_t got = ::read(fd, buf, n);
        if (got >= 0) return static_cast<long>(got);
        if (errno != EINTR) return -1;
        if (stop != nullptr && stop()) return 0;
    }
}

InputProbe probe_input(ByteSpan mapped, int fd) {
    if (!mapped.empty()) {
        InputProbe probe;
        probe.eti = looks_like_eti(mapped.sub(0, kWindow));
        return probe;
    }
    return probe_input([fd](uint8_t *buf, size_t n) { return read_retrying(fd, buf, n); });
}

InputProbe probe_input(const std::function<long(uint8_t *, size_t)> &read) {
    InputProbe probe;
    probe.prefix.resize(kWindow);
    size_t have = 0;
    while (have < kWindow) {
        const long got = read(probe.prefix.data() + have, kWindow - have);
        if (got < 0) probe.read_errno = errno;
        if (got <= 0) break;
        have += static_cast<size_t>(got);
        const ByteSpan start(probe.prefix.data(), have);
        if (looks_like_eti(start) && have >= kEtiFrameBytes + 16) {
            probe.eti = true;
            break;
        }
        if (!may_begin_eti(start) && (has_mp2_pair(start) || dabplus_superframe_at(start, 0))) break;
    }
    probe.prefix.resize(have);
    if (!probe.eti) probe.eti = looks_like_eti(ByteSpan(probe.prefix));
    return probe;
}

std::function<long(uint8_t *, size_t)> InputProbe::reader(int fd, bool (*stop)()) {
    return reader([fd, stop](uint8_t *buf, size_t n) { return read_retrying(fd, buf, n, stop); });
}

std::function<long(uint8_t *, size_t)> InputProbe::reader(std::function<long(uint8_t *, size_t)> read) {
    auto held = std::make_shared<std::vector<uint8_t>>(std::move(prefix));
    auto at = std::make_shared<size_t>(0);
    const int err = read_errno;
    return [read = std::move(read), held, at, err](uint8_t *buf, size_t n) -> long {
        if (*at < held->size()) {
            const size_t k = n < held->size() - *at ? n : held->size() - *at;
            std::memcpy(buf, held->data() + *at, k);
            *at += k;
            return static_cast<long>(k);
        }
        if (err != 0) {
            errno = err;
            return -1;
        }
        return read(buf, n);
    };
}

}  // namespace korvane::tool
