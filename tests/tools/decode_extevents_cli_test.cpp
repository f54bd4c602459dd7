// korvane decode on the streams with DL Plus, clear display and PNG slides,
// and on streams build-stream made with slide parameters: what --json and the
// text output show, PNG files written as .png with their size, --loose.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/streams.h"
#include "support/tool_fixture.h"
#include "support/tool_process.h"
#include "tools/decode/sha256.h"

namespace korvane::test {
namespace {

// Runs the command-line tool on recorded or freshly built streams and compares what it reports
// with a JSON manifest stored beside each stream, or with values written into the test. Each test
// takes the tool's JSON lines, filters them by event name and matches them by position with the
// manifest's entries, so the order of events matters as much as their content. Event counts are
// mostly asserted before the events are indexed, because a fatal assertion ends the test there.
// Written slides are read back from disk and hashed or checked by file extension.
class DecodeExtCli : public ToolTest {};

// A failed exit code is recorded with EXPECT because gtest's fatal assertions need a function
// returning void. The output is still parsed, so callers see whatever events were printed.
std::vector<Json> run_json(const std::vector<std::string> &args) {
    const ToolResult r = run_tool(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return json_lines(r.out);
}

TEST_F(DecodeExtCli, Mono160DlPlusShowsTheTagsOfItsManifest) {
    KORVANE_SHARED_OR_SKIP(mp2, "streams/mono160-dlplus.mp2");
    KORVANE_SHARED_OR_SKIP(json, "streams/mono160-dlplus.json");
    const Json manifest = Json::parse(read_text(json));
    const auto lines = run_json({"decode", "--json", mp2});
    const auto dl = events(lines, "dlplus");
    ASSERT_EQ(dl.size(), 1u);
    Json want;
    // Keeps the last label that has DL Plus data; the single dlplus event is compared with this
    // one.
    for (const Json &l : manifest["labels"])
        if (l.contains("dl_plus")) want = l;
    EXPECT_EQ(dl[0]["label"], want["text"]);
    EXPECT_EQ(dl[0]["frame"], want["first_complete_in_frame"]) << "with the label's first complete transmission";
    EXPECT_EQ(dl[0]["item_toggle"], want["dl_plus"]["item_toggle"]);
    EXPECT_EQ(dl[0]["item_running"], want["dl_plus"]["item_running"]);
    // The sizes must match before the loop, since reading past the end of a const JSON array is
    // undefined.
    ASSERT_EQ(dl[0]["tags"].size(), want["dl_plus"]["tags"].size());
    for (size_t k = 0; k < dl[0]["tags"].size(); ++k) {
        const Json &got = dl[0]["tags"][k], &tag = want["dl_plus"]["tags"][k];
        EXPECT_EQ(got["content_type"], tag["content_type"]);
        EXPECT_EQ(got["name"], tag["name"]);
        EXPECT_EQ(got["start"], tag["start_marker"]);
        // The length marker holds one less than the number of characters: "Feeling Good" has 12,
        // so its marker is 11.
        EXPECT_EQ(got["length"], tag["length_marker"].get<int>() + 1);
        EXPECT_EQ(got["text"], tag["text"]);
    }
    // A dlplus event comes in addition to the label event, so the tagged label still counts here.
    EXPECT_EQ(events(lines, "label").size(), manifest["labels"].size());
    EXPECT_TRUE(events(lines, "label_clear").empty());

    const ToolResult text = run_tool({"decode", mp2});
    ASSERT_EQ(text.exit_code, 0);
    EXPECT_NE(text.out.find(want["text"].get<std::string>() + "  [title: Feeling Good, artist: Nina Simone]"),
              std::string::npos)
        << text.out;
}

TEST_F(DecodeExtCli, Mono48ShortShowsEachClearDisplayThatClearsALabel) {
    KORVANE_SHARED_OR_SKIP(mp2, "streams/mono48-short.mp2");
    KORVANE_SHARED_OR_SKIP(json, "streams/mono48-short.json");
    const Json manifest = Json::parse(read_text(json));
    const auto lines = run_json({"decode", "--json", mp2});
    // The encoder sends a clear display before every label, the first before
    // anything is on display.
    const auto clears = events(lines, "label_clear");
    // With 3 remove_label commands, for instance, 2 events are expected, because the first clears
    // nothing.
    EXPECT_EQ(clears.size(), manifest["label_commands"]["remove_label"].get<size_t>() - 1);
    const auto labels = events(lines, "label");
    ASSERT_EQ(labels.size(), manifest["labels"].size());
    for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(labels[i]["text"], manifest["labels"][i]["text"]);
    for (size_t i = 0; i < clears.size(); ++i) {
        // Clear i has to lie strictly between label i and label i + 1; sharing a frame with either
        // one fails. This pairing needs one more label than there are clears.
        EXPECT_GT(clears[i]["frame"].get<int>(), labels[i]["frame"].get<int>());
        EXPECT_LT(clears[i]["frame"].get<int>(), labels[i + 1]["frame"].get<int>());
    }
    const ToolResult text = run_tool({"decode", mp2});
    EXPECT_NE(text.out.find("  (display cleared)\n"), std::string::npos);
}

TEST_F(DecodeExtCli, SlsPublicPngWritesThePngAsPngWithItsSize) {
    KORVANE_SHARED_OR_SKIP(mp2, "streams/sls-public-png.mp2");
    KORVANE_SHARED_OR_SKIP(json, "streams/sls-public-png.json");
    const Json manifest = Json::parse(read_text(json));
    const auto slides = events(run_json({"decode", "--json", "-o", root_ + "/out", mp2}), "slide");
    ASSERT_EQ(slides.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const Json &got = slides[i], &want = manifest["slides"][i];
        SCOPED_TRACE(want["source_file"].get<std::string>());
        // Format, MIME type and extension all follow from this flag; every body format other than
        // PNG is expected to be JPEG.
        const bool png = want["body_format"] == "PNG";
        EXPECT_EQ(got["format"], png ? "png" : "jpeg");
        EXPECT_EQ(got["mime"], png ? "image/png" : "image/jpeg");
        EXPECT_EQ(got["width"], want["image"]["width"]);
        EXPECT_EQ(got["height"], want["image"]["height"]);
        EXPECT_EQ(got["sha256"], want["sha256"]);
        EXPECT_EQ(got["frame"], want["complete_in_frame"]);
        EXPECT_EQ(got["trigger_time"], "now");
        // A slide without a category still has the key, set to null.
        EXPECT_TRUE(got["category"].is_null());
        const std::string file = got["file"];
        EXPECT_EQ(file.substr(file.size() - 4), png ? ".png" : ".jpg");
        // The hash checked above is the one the tool reports. This one is computed from the file
        // on disk, so a wrong or truncated write fails even when the reported hash is right.
        EXPECT_EQ(tool::sha256_hex(tool::ByteSpan(read_file(file))), want["sha256"]);
    }
}

// The ASSERT leaves only this function, so after a failed open the calling test carries on. Binary
// mode keeps the line ends exactly as given.
void write_text(const std::string &path, const std::string &text) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

TEST_F(DecodeExtCli, BuiltSlidesShowTheirParametersAndLooseNames) {
    KORVANE_SHARED_OR_SKIP(png, "streams/slides/pp1-star.png");
    KORVANE_SHARED_OR_SKIP(jpg, "streams/slides/pp2-meadow.jpg");
    // The star is a PNG announced as subtype jpeg, to show that the signature decides the format.
    // The meadow's name is sent without its character set, which is what separates strict from
    // loose decoding below.
    write_text(root_ + "/params.txt",
               "[pp1-star.png]\ncategory = 9\nslide-id = 1\ncategory-title = Sport results\n"
               "click-through-url = https://example.com/sport\ntrigger-time = 2030-01-01T10:00:00Z\n"
               "expire-time = 2030-01-01T11:00:00Z\nsubtype = jpeg\n"
               "[pp2-meadow.jpg]\ncontent-name-charset = no\n");
    const std::string stream = root_ + "/built.mp2";
    const ToolResult built = run_tool({"build-stream", "--slides", png, jpg, "--slide-params", root_ + "/params.txt",
                                       "--slide-interval", "2", "-o", stream});
    ASSERT_EQ(built.exit_code, 0) << built.err;
    // The same stream is decoded twice, each time into its own directory, so neither run finds the
    // other's files.
    for (const bool loose : {false, true}) {
        SCOPED_TRACE(loose ? "loose" : "strict");
        std::vector<std::string> args = {"decode", "--json", "-o", root_ + (loose ? "/loose" : "/strict"), stream};
        // Inserting at begin() + 1 puts the option right after the subcommand: decode --loose
        // --json and so on.
        if (loose) args.insert(args.begin() + 1, "--loose");
        const auto slides = events(run_json(args), "slide");
        ASSERT_EQ(slides.size(), 2u);
        const Json &a = slides[0], &b = slides[1];
        EXPECT_EQ(a["format"], "png") << "announced as JPEG, a PNG by its signature";
        EXPECT_EQ(a["width"], 320);
        // Times are in milliseconds since the Unix epoch: 2030-01-01T10:00:00Z is 1893492000
        // seconds. The expiry is one hour, or 3600000 ms, later.
        EXPECT_EQ(a["trigger_time"], 1893492000000);
        EXPECT_EQ(a["expire_time"], 1893492000000 + 3600000);
        EXPECT_EQ(a["category"], 9);
        EXPECT_EQ(a["slide_id"], 1);
        EXPECT_EQ(a["category_title"], "Sport results");
        EXPECT_EQ(a["click_through_url"], "https://example.com/sport");
        // This name was sent with its character set, so both modes must read it alike.
        EXPECT_EQ(a["content_name"], "pp1-star.png");
        // Strict, 'p' (0x70) is read as character set 7, which has no conversion.
        if (loose) {
            // Loose decoding keeps the first byte as part of the name instead of taking its high
            // four bits, 7, as a character set.
            EXPECT_EQ(b["content_name"], "pp2-meadow.jpg");
        } else {
            EXPECT_TRUE(b["content_name"].is_null());
        }
        EXPECT_EQ(b["format"], "jpeg");
        const std::string file = a["file"];
        // The extension follows the detected format too, not the announced subtype.
        EXPECT_EQ(file.substr(file.size() - 4), ".png");
    }
}

// DAB+: the tagged label of dabp-public-88k comes back after the other
// label each time, and each time its tags follow it; every slide of the
// categorised stream carries the parameters its manifest decodes.
TEST_F(DecodeExtCli, DabPlusStreamsShowTheirDlPlusTagsAndSlideParameters) {
    KORVANE_SHARED_OR_SKIP(dl, "streams/dabp-public-88k.dabp");
    KORVANE_SHARED_OR_SKIP(dl_json, "streams/dabp-public-88k.json");
    const Json dl_manifest = Json::parse(read_text(dl_json));
    const auto lines = run_json({"decode", "--json", dl});
    const auto labels = events(lines, "label");
    const auto tags = events(lines, "dlplus");
    ASSERT_EQ(labels.size(), dl_manifest["labels"].size());
    // Counts the tagged labels and serves as the index into the dlplus events. If labels 0 and 2
    // are tagged, they pair with tags[0] and tags[1].
    size_t tagged = 0;
    for (size_t i = 0; i < labels.size(); ++i) {
        const Json &want = dl_manifest["labels"][i];
        if (!want.contains("dl_plus")) continue;
        // Stops the test when an event is missing, before tags is indexed out of range.
        ASSERT_LT(tagged, tags.size());
        const Json &got = tags[tagged++];
        EXPECT_EQ(got["label"], want["text"]);
        // The same frame is allowed: for a label in frame 40, tags in frame 40 or 41 pass and 39
        // fails.
        EXPECT_GT(got["frame"].get<int>(), labels[i]["frame"].get<int>() - 1) << "after its label";
        ASSERT_EQ(got["tags"].size(), want["dl_plus"]["tags"].size());
        for (size_t k = 0; k < got["tags"].size(); ++k) {
            EXPECT_EQ(got["tags"][k]["name"], want["dl_plus"]["tags"][k]["name"]);
            EXPECT_EQ(got["tags"][k]["text"], want["dl_plus"]["tags"][k]["text"]);
        }
    }
    // Catches dlplus events left over with no tagged label to match.
    EXPECT_EQ(tagged, tags.size());
    // Without this, a manifest with no tagged labels would pass with nothing compared.
    EXPECT_GT(tagged, 0u);

    KORVANE_SHARED_OR_SKIP(cat, "streams/dabp-public-categories.dabp");
    KORVANE_SHARED_OR_SKIP(cat_json, "streams/dabp-public-categories.json");
    const Json cat_manifest = Json::parse(read_text(cat_json));
    const auto slides = events(run_json({"decode", "--json", cat}), "slide");
    // Slide events are matched by position with this selection, not with the manifest's full slide
    // list.
    const std::vector<Json> first = delivered_slides(cat_manifest["slides"]);
    ASSERT_EQ(slides.size(), first.size());
    for (size_t i = 0; i < slides.size(); ++i) {
        const Json &got = slides[i], &want = first[i];
        EXPECT_EQ(got["sha256"], want["sha256"]) << i;
        EXPECT_EQ(got["format"], want["body_format"] == "PNG" ? "png" : "jpeg") << i;
        // Only ids 37, 38 and 39 are compared. Id 37 carries both the category and the slide id,
        // and a slide lacking one of these ids gets no check for it.
        for (const Json &p : want["mot_header_parameters"]) {
            if (p["param_id"] == 37) {
                EXPECT_EQ(got["category"], p["value"]["category_id"]) << i;
                EXPECT_EQ(got["slide_id"], p["value"]["slide_id"]) << i;
            }
            if (p["param_id"] == 38) {
                EXPECT_EQ(got["category_title"], p["value"]) << i;
            }
            if (p["param_id"] == 39) {
                EXPECT_EQ(got["click_through_url"], p["value"]) << i;
            }
        }
    }
}

}  // namespace
}  // namespace korvane::test
