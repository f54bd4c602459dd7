/*
 * Gives a test its scratch folder and sifts the tool's JSON output. json_lines parses the text
 * first; the other helpers then pick from parsed values and keep their order.
 */
#include "support/tool_fixture.h"

#include <cstdlib>
#include <fstream>
#include <set>

#include "support/tool_process.h"

namespace korvane::test {

void ScratchTest::SetUp() {
    std::string tmpl = ::testing::TempDir() + "korvane-test-XXXXXX";
    // mkdtemp fills in the X's in place. root_ is set after it succeeds, so it never names a
    // folder that was not made.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
}

void ScratchTest::TearDown() {
    // GoogleTest calls TearDown even when SetUp failed or skipped; root_ is still empty then.
    if (!root_.empty()) (void)std::system(("rm -rf '" + root_ + "'").c_str());
}

std::string ScratchTest::write(const std::string &name, const std::vector<uint8_t> &bytes) const {
    const std::string path = root_ + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

void ToolTest::SetUp() {
    // The skip returns from this function, so no folder is made.
    KORVANE_TOOL_OR_SKIP();
    ScratchTest::SetUp();
}

std::vector<Json> json_lines(const std::string &out) {
    std::vector<Json> lines;
    for (const std::string &line : split_lines(out)) {
        // A line that fails to parse is left out, so the result can be shorter than the output.
        EXPECT_NO_THROW(lines.push_back(Json::parse(line))) << "not a whole JSON line: " << line;
    }
    return lines;
}

std::vector<Json> events(const std::vector<Json> &lines, const std::string &kind, const std::string &sid) {
    std::vector<Json> out;
    // The const operator[] needs its key to exist, so "event" is required on all lines.
    for (const Json &j : lines)
        if (j["event"] == kind && (sid.empty() || j["service"]["sid"] == sid)) out.push_back(j);
    return out;
}

std::vector<Json> delivered_slides(const Json &manifest_slides) {
    std::vector<Json> out;
    for (const Json &s : manifest_slides)
        if (!s["repeat_of_delivered_transport_id"].get<bool>()) out.push_back(s);
    return out;
}

std::vector<Json> first_of_each_transport_id(const std::vector<Json> &slides) {
    std::vector<Json> out;
    std::set<int> seen;
    for (const Json &s : slides)
        if (seen.insert(s["transport_id"].get<int>()).second) out.push_back(s);
    return out;
}

}  // namespace korvane::test
