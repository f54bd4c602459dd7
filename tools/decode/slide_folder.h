// The output folder of the slides. Files are created relative to the
// folder's descriptor with names that hold no separator, so that no write
// leaves the folder; an existing entry is never followed through a link.
// A slide is written under a temporary name in the folder (".korvane-*.part")
// and renamed once whole, so that a slide that cannot be written (a full
// disk) leaves nothing behind.
#pragma once

#include <set>
#include <string>

#include "tools/common/byte_span.h"

namespace korvane::tool {

class SlideFolder {
public:
    SlideFolder() = default;
    SlideFolder(const SlideFolder &) = delete;
    SlideFolder &operator=(const SlideFolder &) = delete;
    ~SlideFolder();

    // Creates the folder (and its parents) when missing and checks that it
    // can be written. On failure, error holds a one-line reason.
    bool open(const std::string &path, bool force, std::string &error);

    // Writes body as name; a name that is taken gets a counter ("-2", "-3",
    // ...) unless force replaces the existing entry (never one written by
    // this folder object). path is the file as written (folder/name). On
    // failure nothing of the slide is left and error holds a one-line
    // reason; later slides may still be written.
    bool write(const std::string &name, ByteSpan body, std::string &path, std::string &error);

    bool is_open() const { return fd_ >= 0; }

private:
    // A new temporary file in the folder, open for writing; its name in name.
    int create_temporary(std::string &name);
    // Renames temp to name unless name is taken (errno EEXIST).
    bool place(const std::string &temp, const std::string &name);

    int fd_ = -1;
    bool force_ = false;
    std::string path_;
    std::set<std::string> written_;
    unsigned temp_counter_ = 0;
};

}  // namespace korvane::tool
