/*
 * Finds and loads files for the tests and cuts MP2 streams into frames. Absence shows as an empty
 * result instead of an exception, so callers choose whether to skip, fail or accept it.
 */
#include "support/streams.h"

#include <dirent.h>
#include <sys/stat.h>
#include <fstream>
#include <iterator>

#include "tools/encode/mp2_writer.h"

namespace korvane::test {

std::optional<std::string> shared_file(const std::string &relative) {
    std::string path = std::string(KORVANE_SHARED_DIR) + "/" + relative;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return path;
}

// A file that cannot be opened gives no bytes, just as an empty file does.
std::vector<uint8_t> read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> folder_entries(const std::string &dir) {
    std::set<std::string> names;
    if (DIR *d = ::opendir(dir.c_str())) {
        while (const dirent *e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

size_t frame_length(const uint8_t *h) { return encode::mp2_frame_bytes_of_header(h); }

// GoogleTest allows letters, digits and underscores in a parameterised test's name, but no '-'.
std::string stream_test_name(std::string stream) {
    for (char &c : stream)
        if (c == '-') c = '_';
    return stream;
}

std::vector<std::vector<uint8_t>> split_frames(const std::vector<uint8_t> &stream) {
    std::vector<std::vector<uint8_t>> frames;
    size_t pos = 0;
    // A header takes four bytes, so fewer than that at the end are not looked at.
    while (pos + 4 <= stream.size()) {
        const size_t len = frame_length(&stream[pos]);
        // Stops at an unknown header or a cut-off frame and keeps the frames before it. The test
        // for 0 also keeps the loop from standing still.
        if (len == 0 || pos + len > stream.size()) break;
        frames.emplace_back(stream.begin() + static_cast<long>(pos), stream.begin() + static_cast<long>(pos + len));
        pos += len;
    }
    return frames;
}

}  // namespace korvane::test
