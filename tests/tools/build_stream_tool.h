// Runs the korvane tool's build-stream as a user would, in a scratch folder
// of the test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::test::build_stream {

struct ToolRun {
    int exit_code = -1;
    std::string err;           // standard error
    std::vector<uint8_t> out;  // standard output
};

// A fresh folder for one test.
std::string scratch_dir(const std::string &name);
void write_file(const std::string &path, const std::vector<uint8_t> &bytes);
void write_text(const std::string &path, const std::string &text);
std::vector<uint8_t> read_file(const std::string &path);

// Runs `korvane build-stream <args>`; each argument is quoted for the shell.
// A file_size_limit in bytes (a multiple of 1024) caps every file the tool
// writes, as a full disk would (at that size or half of it, by the shell).
ToolRun run_build_stream(const std::vector<std::string> &args, long file_size_limit = 0);

// Bytes that pass for a JPEG file (start of image, APP0, end of image) with
// seeded pseudo-random content between.
std::vector<uint8_t> fake_jpeg(size_t size, uint32_t seed);

}  // namespace korvane::test::build_stream
