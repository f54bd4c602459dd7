// Slide file names from broadcast ContentNames, and the output folder that
// never writes outside itself or over an existing file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <set>

#include "support/streams.h"
#include "support/tool_fixture.h"
#include "tools/decode/slide_folder.h"
#include "tools/text/slide_names.h"

namespace korvane::test {
namespace {

using namespace korvane::tool;

// The first argument is padded with zeros to at least four digits and grows past that when needed,
// so 1 gives 0001 and 12345 stays whole. A transport id of -1 drops the whole "-tid" part rather
// than printing a negative number.
TEST(DecodeSlideNames, DefaultNamesCarryOrderAndTransportId) {
    EXPECT_EQ(default_slide_name(1, 7), "0001-tid7.jpg");
    EXPECT_EQ(default_slide_name(12345, 65535), "12345-tid65535.jpg");
    EXPECT_EQ(default_slide_name(3, -1), "0003.jpg") << "no slot held the body";
}

TEST(DecodeSlideNames, ContentNamesBecomeSafeFileNames) {
    struct Row {
        std::string name;
        std::string file;
        const char *note;
    };
    // Each row pairs a name as received with the exact file name expected; an empty file means
    // that nothing usable was left. A run of unwanted bytes becomes one '_' and a run of dots one
    // '.', so "a/../../b.jpg" turns into "a_._._b.jpg". In the last row the dot case is reached
    // when kSlideNameMax - 4 is 60: 59 letters and the dot then fill the cut stem exactly, and the
    // dot has to go before ".jpg" is added.
    const Row rows[] = {
        {"cover.jpg", "cover.jpg", "a plain name stays"},
        {"Cover.JPEG", "Cover.JPEG", "known extension in any case"},
        {"0001", "0001.jpg", "the extension is added"},
        {"../../etc/x", "etc_x.jpg", "parent folders and separators"},
        {"/abs", "abs.jpg", "absolute path"},
        {"a/../../b.jpg", "a_._._b.jpg", "no '..' survives"},
        {"..", "", "nothing left"},
        {".", "", "nothing left"},
        {"", "", "empty"},
        {"///", "", "only separators"},
        {".hidden.jpg", "hidden.jpg", "no leading dot"},
        {"-rf.jpg", "rf.jpg", "no leading dash"},
        {"C:\\x\\y.jpg", "C_x_y.jpg", "backslashes"},
        {"Café Noir.jpg", "Caf_Noir.jpg", "non-ASCII and spaces become one '_'"},
        {"x\x1b[31m\x07.jpg", "x_31m_.jpg", "control bytes"},
        {"a...b.jpg", "a.b.jpg", "dot runs"},
        {"slide.jpg.", "slide.jpg", "trailing dot"},
        {"\xEF\xBF\xBD\xEF\xBF\xBD", "", "replacement characters only"},
        {std::string(99, 'a'), std::string(kSlideNameMax - 4, 'a') + ".jpg", "bounded, extension kept"},
        {std::string(59, 'a') + "." + std::string(10, 'b') + ".jpg", std::string(59, 'a') + ".jpg",
         "the cut leaves no dot before the extension"},
    };
    for (const Row &row : rows) EXPECT_EQ(safe_slide_name(row.name), row.file) << row.note;
}

// Checks properties instead of exact results, so it can cover many more inputs than the table
// above: bounded length, no "..", no leading dot or dash, and a small ASCII character set.
TEST(DecodeSlideNames, EveryNameKeepsTheRules) {
    std::vector<std::string> hostile = {
        "../../etc/x",  "/abs",  "..", "./.", "a/b/c", std::string(300, '/'), std::string(100, '.') + "/x",
        "\x01\x02\x03", "x\n\ry"};
    // Puts every byte value on both sides of "..", for example "a..a" or "/../". The counted
    // constructor keeps the zero byte, and an int counter can reach 256, which ends the loop.
    for (int b = 0; b < 256; ++b) hostile.push_back(std::string(1, static_cast<char>(b)) + ".." + char(b));
    for (const std::string &name : hostile) {
        const std::string file = safe_slide_name(name);
        // An empty result is a valid answer, meaning no name could be made, and has no characters
        // to check.
        if (file.empty()) continue;
        EXPECT_LE(file.size(), kSlideNameMax);
        EXPECT_EQ(file.find(".."), std::string::npos) << file;
        EXPECT_NE(file[0], '.') << file;
        EXPECT_NE(file[0], '-') << file;
        // The cast matters where char is signed: passing isalnum a negative value other than EOF
        // is undefined.
        for (char c : file)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-') << file;
    }
    // The number goes before the extension, so the file keeps its type.
    EXPECT_EQ(numbered_slide_name("cover.jpg", 2), "cover-2.jpg");
    EXPECT_EQ(numbered_slide_name("0001-tid7.jpg", 13), "0001-tid7-13.jpg");
}

class DecodeSlideFolder : public ScratchTest {
protected:
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the test goes on.
    static void write_text(const std::string &path, const std::string &text) { std::ofstream(path) << text; }
};

TEST_F(DecodeSlideFolder, NeverOverwritesWithoutForce) {
    SlideFolder folder;
    std::string error, path;
    // Neither a nor b exists yet, so open has to create both levels.
    ASSERT_TRUE(folder.open(root_ + "/a/b", false, error)) << error;
    const std::vector<uint8_t> one = {1, 2, 3}, two = {4, 5};
    ASSERT_TRUE(folder.write("s.jpg", ByteSpan(one), path, error)) << error;
    EXPECT_EQ(path, root_ + "/a/b/s.jpg");
    // The taken name is not an error: write picks s-2.jpg and reports the path really used through
    // its third argument.
    ASSERT_TRUE(folder.write("s.jpg", ByteSpan(two), path, error)) << error;
    EXPECT_EQ(path, root_ + "/a/b/s-2.jpg");
    EXPECT_EQ(test::read_file(root_ + "/a/b/s.jpg"), one);
    EXPECT_EQ(test::read_file(root_ + "/a/b/s-2.jpg"), two);

    // A link placed in the folder is neither followed nor replaced.
    write_text(root_ + "/outside", "keep");
    // Opening l.jpg plainly for writing would follow the link and overwrite "keep". The link
    // counts as a taken name instead, so the slide goes to l-2.jpg.
    ASSERT_EQ(::symlink((root_ + "/outside").c_str(), (root_ + "/a/b/l.jpg").c_str()), 0);
    ASSERT_TRUE(folder.write("l.jpg", ByteSpan(one), path, error)) << error;
    EXPECT_EQ(path, root_ + "/a/b/l-2.jpg");
    EXPECT_EQ(test::read_text(root_ + "/outside"), "keep");
    EXPECT_EQ(test::folder_entries(root_), (std::set<std::string>{"a", "outside"}));
}

// Three things are in the way before the folder opens: a regular file, a link and a directory.
// Force replaces the first two under their own names, while the directory pushes the slide to a
// numbered name.
TEST_F(DecodeSlideFolder, ForceReplacesButNeverThroughALink) {
    write_text(root_ + "/outside", "keep");
    ASSERT_EQ(::mkdir((root_ + "/out").c_str(), 0755), 0);
    write_text(root_ + "/out/s.jpg", "old");
    ASSERT_EQ(::symlink((root_ + "/outside").c_str(), (root_ + "/out/l.jpg").c_str()), 0);
    ASSERT_EQ(::mkdir((root_ + "/out/d.jpg").c_str(), 0755), 0);
    SlideFolder folder;
    std::string error, path;
    // The trailing slash must not show up doubled in the paths reported below.
    ASSERT_TRUE(folder.open(root_ + "/out/", true, error)) << error;
    const std::vector<uint8_t> body = {9, 9};
    ASSERT_TRUE(folder.write("s.jpg", ByteSpan(body), path, error)) << error;
    EXPECT_EQ(path, root_ + "/out/s.jpg");
    EXPECT_EQ(test::read_file(path), body);
    ASSERT_TRUE(folder.write("l.jpg", ByteSpan(body), path, error)) << error;
    EXPECT_EQ(path, root_ + "/out/l.jpg");
    EXPECT_EQ(test::read_text(root_ + "/outside"), "keep") << "the link was replaced, its target untouched";
    ASSERT_TRUE(folder.write("d.jpg", ByteSpan(body), path, error)) << error;
    EXPECT_EQ(path, root_ + "/out/d-2.jpg") << "a folder in the way keeps its place";
    const std::vector<uint8_t> other = {7};
    // Force applies to what was there before the run. This same SlideFolder has already written
    // s.jpg, so the second slide is numbered even with force on.
    ASSERT_TRUE(folder.write("s.jpg", ByteSpan(other), path, error)) << error;
    EXPECT_EQ(path, root_ + "/out/s-2.jpg") << "a slide of this run is never replaced";
    EXPECT_EQ(test::read_file(root_ + "/out/s.jpg"), body);
}

TEST_F(DecodeSlideFolder, FolderThatCannotBeMade) {
    write_text(root_ + "/file", "x");
    SlideFolder folder;
    std::string error;
    EXPECT_FALSE(folder.open(root_ + "/file", false, error));
    EXPECT_NE(error.find("output folder"), std::string::npos) << error;
    // Here the parent is a regular file, so the folder cannot be created at all, unlike the case
    // above where the path itself exists but is no folder.
    SlideFolder below;
    EXPECT_FALSE(below.open(root_ + "/file/sub", false, error));
    EXPECT_NE(error.find("cannot create output folder"), std::string::npos) << error;
}

}  // namespace
}  // namespace korvane::test
