// What the tests of the korvane tool share: a scratch folder per test, with
// or without the tool, and the JSON Lines the tool writes with --json.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace korvane::test {

using Json = nlohmann::json;

// A fresh folder under the test's temporary folder, removed after the test.
class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the bytes to a file of that name in the folder; returns its path.
    std::string write(const std::string &name, const std::vector<uint8_t> &bytes) const;

    std::string root_;
};

// A scratch folder for a test that runs the tool; skipped in a build
// without it. A fixture that adds to SetUp() calls this one first and
// returns when IsSkipped() or HasFatalFailure().
class ToolTest : public ScratchTest {
protected:
    void SetUp() override;
};

// The JSON Lines of a run, each of which must parse (a line that does not
// is a test failure).
std::vector<Json> json_lines(const std::string &out);

// The events of one kind, and of one service (its "sid") when sid is given.
std::vector<Json> events(const std::vector<Json> &lines, const std::string &kind, const std::string &sid = "");

// The slides of a manifest (its "slides", or a service's "expected_slides")
// that a decoder delivers: a re-sent object is not delivered again while it
// holds its slot.
std::vector<Json> delivered_slides(const Json &manifest_slides);

// Of "slide" events, the first of each transport id.
std::vector<Json> first_of_each_transport_id(const std::vector<Json> &slides);

}  // namespace korvane::test
