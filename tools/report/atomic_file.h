// Files that appear whole or not at all: written under a temporary name in
// the target's folder, then renamed over the target.
#pragma once

#include <string>

#include "tools/common/byte_span.h"

namespace korvane::tool {

// False with a one-line reason; the temporary file is then removed and an
// existing target is left as it was. durable: flushed to the disk before
// the rename, so that not even a power cut leaves a truncated target (the
// page; its many small assets are merely renamed).
bool write_file_atomically(const std::string &path, ByteSpan bytes, std::string &error, bool durable = true);

}  // namespace korvane::tool
