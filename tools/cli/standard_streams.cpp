#include "tools/cli/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

namespace korvane::tool {

namespace {
bool g_stdin_closed = false;
}  // namespace

void hold_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        if (fd == 0) g_stdin_closed = true;
        // open() takes the lowest free descriptor: this one.
        const int held = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (held >= 0 && held != fd) ::close(held);
    }
}

bool standard_input_was_closed() { return g_stdin_closed; }

}  // namespace korvane::tool
