#include "tools/decode/slide_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "tools/text/slide_names.h"

namespace korvane::tool {

namespace {

// How many numbered alternatives are tried before giving up.
constexpr unsigned kMaxCounter = 100000;

std::string join(const std::string &folder, const std::string &name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

SlideFolder::~SlideFolder() {
    if (fd_ >= 0) ::close(fd_);
}

bool SlideFolder::open(const std::string &path, bool force, std::string &error) {
    force_ = force;
    path_ = path;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) {
        error = "cannot create output folder '" + path + "': " + ec.message();
        return false;
    }
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        error = "cannot open output folder '" + path + "': " + std::strerror(errno);
        return false;
    }
    if (::faccessat(fd_, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        error = "cannot write to output folder '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

namespace {

// Writes all of body to fd; false with errno set when it cannot.
bool write_all(int fd, ByteSpan body) {
    size_t done = 0;
    while (done < body.size()) {
        const ssize_t n = ::write(fd, body.sub(done).data(), body.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

int SlideFolder::create_temporary(std::string &name) {
    for (unsigned n = 0; n < kMaxCounter; ++n) {
        name = ".korvane-" + std::to_string(::getpid()) + "-" + std::to_string(++temp_counter_) + ".part";
        const int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool SlideFolder::place(const std::string &temp, const std::string &name) {
    // --force replaces what earlier runs left, never a slide of this run.
    // An entry that cannot be removed (a folder) keeps its place; the
    // caller then takes a numbered name.
    if (force_ && written_.count(name) == 0) (void)::unlinkat(fd_, name.c_str(), 0);
    // Never over an existing entry (nor through a link there).
    if (::renameat2(fd_, temp.c_str(), fd_, name.c_str(), RENAME_NOREPLACE) == 0) {
        written_.insert(name);
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without RENAME_NOREPLACE: a hard link fails just as
    // well on an existing name.
    if (::linkat(fd_, temp.c_str(), fd_, name.c_str(), 0) != 0) return false;
    (void)::unlinkat(fd_, temp.c_str(), 0);
    written_.insert(name);
    return true;
}

bool SlideFolder::write(const std::string &name, ByteSpan body, std::string &path, std::string &error) {
    path = join(path_, name);
    const auto fail = [&](int err) {
        error = "cannot write slide '" + path + "': " + std::strerror(err);
        return false;
    };
    // Written whole under a temporary name, then renamed: a slide that
    // does not fit (a full disk) leaves no part of itself behind.
    std::string temp;
    const int fd = create_temporary(temp);
    if (fd < 0) return fail(errno);
    const bool written = write_all(fd, body);
    int err = errno;
    const bool closed = ::close(fd) == 0;
    if (written && !closed) err = errno;
    if (!written || !closed) {
        (void)::unlinkat(fd_, temp.c_str(), 0);
        return fail(err);
    }
    std::string chosen = name;
    bool placed = place(temp, chosen);
    for (unsigned n = 2; !placed && errno == EEXIST && n < kMaxCounter; ++n) {
        chosen = numbered_slide_name(name, n);
        placed = place(temp, chosen);
    }
    err = errno;
    path = join(path_, chosen);
    if (!placed) {
        (void)::unlinkat(fd_, temp.c_str(), 0);
        return fail(err);
    }
    return true;
}

}  // namespace korvane::tool
