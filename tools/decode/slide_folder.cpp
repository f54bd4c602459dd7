#include "tools/decode/slide_folder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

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

int SlideFolder::create(const std::string &name) {
    // --force replaces what earlier runs left, never a slide of this run.
    // An entry that cannot be removed (a folder) keeps its place; the
    // caller then takes a numbered name.
    if (force_ && written_.count(name) == 0) (void)::unlinkat(fd_, name.c_str(), 0);
    const int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) written_.insert(name);
    return fd;
}

bool SlideFolder::write(const std::string &name, ByteSpan body, std::string &path, std::string &error) {
    std::string chosen = name;
    int fd = create(chosen);
    for (unsigned n = 2; fd < 0 && errno == EEXIST && n < kMaxCounter; ++n) {
        chosen = numbered_slide_name(name, n);
        fd = create(chosen);
    }
    path = join(path_, chosen);
    if (fd < 0) {
        error = "cannot write slide '" + path + "': " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < body.size()) {
        const ssize_t n = ::write(fd, body.sub(done).data(), body.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "cannot write slide '" + path + "': " + std::strerror(n < 0 ? errno : EIO);
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        error = "cannot write slide '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace korvane::tool
