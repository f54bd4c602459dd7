// Access to the reference streams beside the repository (../shared/streams),
// and a splitter of whole MP2 frames. Tests skip when the folder is absent.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korvane::test {

// Path of a file below the shared folder, or nothing when it does not exist.
std::optional<std::string> shared_file(const std::string &relative);

std::vector<uint8_t> read_file(const std::string &path);
std::string read_text(const std::string &path);
// Names in a folder, "." and ".." left out; empty when it cannot be read.
std::set<std::string> folder_entries(const std::string &dir);

// Frame length of a frame with these header bytes (48 and 24 kHz Layer II),
// or 0 when the header is not one of ours.
size_t frame_length(const uint8_t *header);

// A reference stream's name as a test name: '-' becomes '_'.
std::string stream_test_name(std::string stream);

// Splits a stream of whole frames (as the reference streams are) into frames.
std::vector<std::vector<uint8_t>> split_frames(const std::vector<uint8_t> &stream);

}  // namespace korvane::test

// Skips the current test when the shared file is missing; else yields its path.
#define KORVANE_SHARED_OR_SKIP(var, rel)                                     \
    const auto var##_opt = ::korvane::test::shared_file(rel);                \
    if (!var##_opt) GTEST_SKIP() << "reference file " << (rel) << " absent"; \
    const std::string var = *var##_opt
