/*
 * Writes the bytes to a mkstemp file in the target's own folder, sets its mode, syncs it if asked,
 * closes it and renames it over the target. A failure after the file is created removes it again,
 * so the target changes only through the final rename.
 */
#include "tools/report/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace korvane::tool {

bool write_file_atomically(const std::string &path, ByteSpan bytes, std::string &error, bool durable) {
    const std::filesystem::path target(path);
    // A bare file name has no parent path, so "." stands in. The folder must be the target's own
    // because rename does not cross file systems.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    const auto fail = [&](int err) {
        ::close(fd);
        ::unlink(name.data());
        error = "cannot write '" + path + "': " + std::strerror(err);
        return false;
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 sets no errno, so EIO is reported rather than looping without
        // progress.
        if (n <= 0) return fail(n < 0 ? errno : EIO);
        done += static_cast<size_t>(n);
    }
    // mkstemp makes the file readable by its owner only; a report is read
    // like any file the user writes.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) return fail(errno);
    if (durable && ::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        // fail would close the descriptor a second time, so the cleanup is repeated here; errno is
        // saved before unlink can change it.
        const int err = errno;
        ::unlink(name.data());
        error = "cannot write '" + path + "': " + std::strerror(err);
        return false;
    }
    if (std::rename(name.data(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(name.data());
        error = "cannot write '" + path + "': " + std::strerror(err);
        return false;
    }
    return true;
}

}  // namespace korvane::tool
