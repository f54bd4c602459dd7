// Files that appear whole or not at all: written under a temporary name in
// the target's folder, flushed, then renamed over the target.
#pragma once

#include <string>

#include "tools/common/byte_span.h"

namespace korvane::tool {

// False with a one-line reason; the temporary file is then removed and an
// existing target is left as it was.
bool write_file_atomically(const std::string &path, ByteSpan bytes, std::string &error);

}  // namespace korvane::tool
