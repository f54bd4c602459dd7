// build-stream's DL Plus tags, clear display choice, PNG slides and slide
// parameters, checked with the independent PAD reader; the DL Plus command
// and the MOT parameters it finds are read back with the library's own
// readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_stream_pad_reader.h"
#include "build_stream_tool.h"
#include "mot/mot_slide_params.h"
#include "xpad/dlplus_command.h"

namespace korvane::test::build_stream {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kPngMagic = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// The size includes the signature; a size below eight still gives the full signature. What follows
// is filler and not PNG chunks, so this serves where an image is recognised by its first bytes and
// not decoded.
Bytes fake_png(size_t size) {
    Bytes b = kPngMagic;
    // The cast keeps the low byte: index 8 gives 248, and index 9 gives 279 - 256 = 23. The
    // pattern is fixed, so two calls with one size agree.
    for (size_t i = b.size(); i < size; ++i) b.push_back(static_cast<uint8_t>(i * 31));
    return b;
}

// Offsets are in bytes, and start + n must not pass the end of b, as nothing here checks it.
std::string text_of(const Bytes &b, size_t start, size_t n) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(start),
                       b.begin() + static_cast<std::ptrdiff_t>(start + n));
}

// Runs the tool and reads its stream back. It returns a value, so it cannot use ASSERT: after a
// failed run it still goes on to read the file. A second call with the same folder overwrites
// out.mp2, but the earlier report is already in memory.
StreamReport build(const std::string &dir, const std::vector<std::string> &args) {
    std::vector<std::string> all = args;
    all.insert(all.end(), {"-o", dir + "/out.mp2"});
    const ToolRun run = run_build_stream(all);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    StreamReport report = read_stream(read_file(dir + "/out.mp2"));
    EXPECT_TRUE(report.faults.empty()) << report.faults.front();
    return report;
}

size_t count_commands(const StreamReport &r, int command) {
    size_t n = 0;
    // The comparison adds 1 when true and 0 when false.
    for (const CommandSeen &c : r.commands) n += c.command == command;
    return n;
}

TEST(BuildStreamExtras, DlPlusTagsFollowEveryTransmissionOfTheirLabel) {
    const std::string dir = scratch_dir("dlplus");
    // é takes two bytes: markers count characters, so the artist starts at
    // character 28 but, in UTF-8, byte 29.
    write_text(dir + "/labels.txt",
               "Now playing: {{ITEM.TITLE|Feeling Good}} \xC3\xA9 {{ITEM.ARTIST|Nina Simone}}\nNo tags here\n");
    // In EBU Latin é is one byte, so there the artist starts at 28 both in characters and in
    // bytes. Running both sets shows that the offsets follow the encoding.
    for (const char *charset : {"utf-8", "ebu-latin"}) {
        SCOPED_TRACE(charset);
        const StreamReport r =
            build(dir, {"--labels", dir + "/labels.txt", "--label-markup", "--charset", charset, "--label-hold", "3"});
        ASSERT_EQ(r.labels.empty(), false);
        size_t tagged = 0, commands = 0;
        // Counts transmissions of the first label. The other one, "No tags here", has a space
        // where "Now" has its w, and is just 12 bytes long.
        for (const LabelSeen &l : r.labels)
            tagged += l.bytes.size() > 20 && l.bytes[0] == 'N' && l.bytes[1] == 'o' && l.bytes[2] == 'w';
        for (const CommandSeen &c : r.commands) {
            // The list also holds the clear display commands, number 1; number 2 is the one that
            // carries tags.
            if (c.command != 2) continue;
            ++commands;
            const auto seg = korvane::dlplus_read_segment(korvane::ByteView(c.segment.data(), c.segment.size()));
            ASSERT_TRUE(seg);
            // The label transmitted last before the command is the one it names.
            const LabelSeen *label = nullptr;
            // There is no break, so the last match wins, which relies on the labels being listed
            // in frame order. A label that ends in the same frame as the command counts as sent
            // before it.
            for (const LabelSeen &l : r.labels)
                if (l.frame <= c.frame) label = &l;
            ASSERT_NE(label, nullptr);
            // The link bit ties the tags to a label by its toggle bit, so tags with the wrong link
            // would belong to another label.
            EXPECT_EQ(seg->link, label->toggle);
            const auto command = korvane::dlplus_parse_command(seg->field);
            ASSERT_TRUE(command);
            EXPECT_TRUE(command->item_running);
            // Placing the tags needs the character set, because the markers count characters while
            // the result also gives byte offsets.
            const int cs = std::string(charset) == "utf-8" ? 15 : 0;
            const auto tags =
                korvane::dlplus_place_tags(*command, korvane::ByteView(label->bytes.data(), label->bytes.size()), cs);
            ASSERT_EQ(tags.count, 2);
            EXPECT_EQ(tags.tags[0].content_type, 1);
            EXPECT_EQ(text_of(label->bytes, tags.tags[0].byte_start, tags.tags[0].byte_length), "Feeling Good");
            EXPECT_EQ(tags.tags[1].content_type, 4);
            EXPECT_EQ(tags.tags[1].start, 28);
            // Without the conversion, the UTF-8 text would be cut from byte 28 and read " Nina
            // Simon".
            EXPECT_EQ(text_of(label->bytes, tags.tags[1].byte_start, tags.tags[1].byte_length), "Nina Simone");
        }
        // More than one transmission is needed, or the count below could not tell a command sent
        // once from one sent each time.
        EXPECT_GT(tagged, 1u);
        EXPECT_EQ(commands, tagged) << "one command per transmission of the tagged label";
    }
}

TEST(BuildStreamExtras, ClearDisplayBeforeEachNewLabelOrNever) {
    const std::string dir = scratch_dir("clear");
    write_text(dir + "/labels.txt", "One\nTwo\nTwo\n");
    const StreamReport with = build(dir, {"--labels", dir + "/labels.txt", "--label-hold", "1"});
    // Three lines give three commands although the last two are the same text: a repeated line
    // counts as a new label. Transmissions repeated during one hold add none.
    EXPECT_EQ(count_commands(with, 1), 3u);
    const StreamReport without =
        build(dir, {"--labels", dir + "/labels.txt", "--label-hold", "1", "--clear-display", "never"});
    EXPECT_EQ(count_commands(without, 1), 0u);
    EXPECT_EQ(without.labels.front().bytes, (Bytes{'O', 'n', 'e'}));
}

TEST(BuildStreamExtras, PngSlidesAndSlideParameters) {
    const std::string dir = scratch_dir("params");
    write_file(dir + "/a.png", fake_png(3000));
    write_file(dir + "/b.jpg", fake_jpeg(2500, 3));
    write_file(dir + "/c.png", fake_png(1000));
    // b.jpg has no section, so its values come from the command line alone. a.png takes values
    // from both places, and its update- keys ask for a separate header later on.
    write_text(dir + "/params.txt",
               "# parameters\n[a.png]\ncategory = 9\nslide-id = 1\ncategory-title = Sport results\n"
               "alternative-location-url = https://example.com/a.png\n"
               "trigger-time = 2030-01-01T10:00:00Z\nexpire-time = 2030-01-01T11:00:30.250Z\n"
               "update-after = 1\nupdate-trigger-time = now\nupdate-category = 4\n\n"
               "[c.png]\nsubtype = jpeg\ncontent-name-charset = no\ntrigger-time = none\n");
    // Values after these options go to the slides in order, and "-" skips a slide. So "- 3" gives
    // b.jpg category 3, and c.png, with no value left, gets none.
    const StreamReport r =
        build(dir, {"--slides", dir + "/a.png", dir + "/b.jpg", dir + "/c.png", "--slide-params", dir + "/params.txt",
                    "--category", "-", "3", "--category-title", "-", "Jazz", "--click-through-url",
                    "https://example.com/x", "https://example.com/jazz", "--slide-interval", "2"});
    ASSERT_EQ(r.objects.size(), 3u);
    // The parameters start after the seven bytes of the MOT header core. The header must be at
    // least that long, or the subtraction would wrap round. The false asks for the usual reading,
    // in which a name starts with its character set byte.
    auto params = [](const MotObjectSeen &o) {
        return korvane::mot_read_slide_params(korvane::ByteView(o.header.data() + 7, o.header.size() - 7), false);
    };
    const MotObjectSeen &a = r.objects[0], &b = r.objects[1], &c = r.objects[2];
    EXPECT_EQ(a.content_subtype, 3) << "PNG by its signature";
    EXPECT_EQ(b.content_subtype, 1);
    EXPECT_EQ(c.content_subtype, 1) << "a PNG announced as JPEG";
    // The subtype key changes what the header announces and not the body, which still starts as a
    // PNG.
    EXPECT_EQ(korvane::mot_image_format(korvane::ByteView(c.body.data(), c.body.size())), korvane::ImageFormat::Png);

    const korvane::MotSlideParams pa = params(a);
    EXPECT_EQ(pa.category_id, 9);
    EXPECT_EQ(pa.slide_id, 1);
    EXPECT_EQ(std::string(pa.category_title.view().data(), pa.category_title.view().data() + pa.category_title.length),
              "Sport results");
    // This URL came from the command line while the category came from the file, so a section adds
    // to the options and does not replace them all.
    EXPECT_EQ(pa.click_through_url.length, std::string("https://example.com/x").size());
    EXPECT_EQ(pa.alternative_location_url.length, std::string("https://example.com/a.png").size());
    EXPECT_EQ(pa.trigger.kind, korvane::MotTimeKind::At);
    EXPECT_EQ(pa.trigger.unix_ms, 1893492000000);
    EXPECT_EQ(pa.expire.kind, korvane::MotTimeKind::At);
    // 11:00:30.250 is one hour and 30.25 seconds after the trigger: 3,600,000 + 30,250 = 3,630,250
    // ms.
    EXPECT_EQ(pa.expire.unix_ms, 1893492000000 + 3630250);
    EXPECT_EQ(std::string(pa.content_name.view().data(), pa.content_name.view().data() + pa.content_name.length),
              "a.png");

    const korvane::MotSlideParams pb = params(b);
    EXPECT_EQ(pb.category_id, 3);
    EXPECT_EQ(pb.slide_id, 0);
    EXPECT_EQ(pb.category_title.length, 4);
    EXPECT_EQ(pb.trigger.kind, korvane::MotTimeKind::Now) << "now unless given";

    const korvane::MotSlideParams pc = params(c);
    // "none" leaves the parameter out altogether, unlike a slide with no setting, which is sent
    // with Now.
    EXPECT_EQ(pc.trigger.kind, korvane::MotTimeKind::Absent);
    EXPECT_EQ(c.content_name, (Bytes{'c', '.', 'p', 'n', 'g'})) << "no character set byte";
    // The same header is read again with true, which accepts a name that lacks the character set
    // byte; the flag checked below then reports that it was missing.
    const korvane::MotSlideParams loose =
        korvane::mot_read_slide_params(korvane::ByteView(c.header.data() + 7, c.header.size() - 7), true);
    EXPECT_FALSE(loose.content_name_charset_byte);

    // The header update: ContentType 5/0, BodySize 0, a.png's name, the new values.
    const MotObjectSeen *update = nullptr;
    // Headers are searched here, not objects, because an update has no body to complete an object.
    for (const MotObjectSeen &h : r.headers)
        if (h.content_type == 5) update = &h;
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->content_subtype, 0);
    EXPECT_EQ(update->body_size, 0u);
    const korvane::MotSlideParams pu = params(*update);
    // The content name is what links the update to its slide, as its transport id differs from
    // that of the slide.
    EXPECT_TRUE(korvane::mot_same_content_name(pu, pa));
    EXPECT_EQ(pu.trigger.kind, korvane::MotTimeKind::Now);
    EXPECT_EQ(pu.category_id, 4);
    EXPECT_NE(update->transport_id, a.transport_id);
}

TEST(BuildStreamExtras, RefusesBadTagsAndParameters) {
    const std::string dir = scratch_dir("extras-refusals");
    write_text(dir + "/unknown.txt", "{{ITEM.NOPE|x}}\n");
    write_text(dir + "/unclosed.txt", "a {{ITEM.TITLE|x\n");
    // Each tag is well formed, so their number is the sole reason to refuse the line.
    write_text(dir + "/five.txt", "{{1|a}}{{1|b}}{{1|c}}{{1|d}}{{1|e}}\n");
    write_text(dir + "/bad-key.txt", "[s.jpg]\ncolour = red\n");
    // 2025 is not a leap year, so it has no 29 February: the date has the right shape but does not
    // exist.
    write_text(dir + "/bad-time.txt", "[s.jpg]\ntrigger-time = 2025-02-29T10:00Z\n");
    write_text(dir + "/no-section.txt", "category = 1\n");
    write_file(dir + "/s.jpg", fake_jpeg(500, 1));
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char *message;
    };
    // Faults inside a file expect code 1, and faults in option values expect 2. The sizes sit just
    // past their limits: 129 for 128 bytes, 513 for 512, and 256 for a category that has to fit
    // one byte.
    const std::vector<Case> cases = {
        {{"--labels", dir + "/unknown.txt", "--label-markup"}, 1, "unknown DL Plus content type"},
        {{"--labels", dir + "/unclosed.txt", "--label-markup"}, 1, "{{TYPE|text}}"},
        {{"--labels", dir + "/five.txt", "--label-markup"}, 1, "at most four"},
        {{"--slides", dir + "/s.jpg", "--slide-params", dir + "/bad-key.txt"}, 1, "unknown slide parameter"},
        {{"--slides", dir + "/s.jpg", "--slide-params", dir + "/bad-time.txt"}, 1, "bad value"},
        {{"--slides", dir + "/s.jpg", "--slide-params", dir + "/no-section.txt"}, 1, "before the first"},
        {{"--slides", dir + "/s.jpg", "--category", "256"}, 2, "bad value"},
        {{"--slides", dir + "/s.jpg", "--category", "1", "2"}, 2, "more values than there are slides"},
        {{"--slides", dir + "/s.jpg", "--category-title", std::string(129, 't')}, 2, "at most 128 bytes"},
        {{"--slides", dir + "/s.jpg", "--click-through-url", std::string(513, 'u')}, 2, "at most 512 bytes"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        // Added last so that -o ends a list of slides, categories or URLs before it, instead of
        // the path being taken as one more value.
        args.insert(args.end(), {"-o", dir + "/out.mp2"});
        const ToolRun run = run_build_stream(args);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.message << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace korvane::test::build_stream
