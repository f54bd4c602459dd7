// A korvane_decoder assembles a label from any repetition by segment
// number; the default decoder keeps assembling its label record in order.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "decoder_fixture.h"
#include "korvane.h"

namespace korvane::test {
namespace {

const std::string kGuest = "Guest tonight: Bjorn Angstrom plays Grieg live from Bergen";          // 4 segments
const std::string kNext = "Next hour: Sao Paulo, Malaga and Zurich on a cafe tour of the world";  // 5 segments
const std::string kOther = "Wetterbericht: leichter Regen, am Abend aufklarend, 12 Grad";         // 4 segments

// Segment n of a label of 16-character segments.
struct Seg {
    // Points at one of the strings above, which live as long as the program. The charset matters
    // for segment 0 alone; later segments send their number in its place.
    const std::string *text;
    int toggle;
    int charset;
    int n;
    bool bad_crc = false;
};

// Derives the first and last flags from the whole text, so a case can drop, repeat or reorder
// segments without changing what each one says. For the 58 characters of kGuest, n = 3 is the last
// of 4 and carries the 10 characters from offset 48. n must stay below the segment count.
std::vector<uint8_t> frame_of(const Seg &s) {
    const size_t count = (s.text->size() + 15) / 16;
    const bool first = s.n == 0, last = static_cast<size_t>(s.n) + 1 == count;
    return label_segment_frame(s.toggle, first, last, first ? s.charset : s.n, s.text->substr(s.n * 16, 16), s.bad_crc);
}

struct Case {
    const char *name;
    std::vector<Seg> segments;
    std::vector<std::string> decoder;   // what a korvane_decoder reports
    std::vector<std::string> by_order;  // what the default decoder reports
};

// GoogleTest finds this by argument lookup and prints the case's name in place of its raw
// contents.
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

// Copies the strings above as expected results, so it has to be defined after them. In the first
// case no pass is complete: 0, 1, 3, then 1, 2, then 0, 3. Collecting by number still finds all
// four segments, while assembly in order never sees 0, 1, 2, 3 in a row and reports nothing.
const Case kCases[] = {
    {"OnlyAcrossRepetitions",
     {{&kGuest, 0, 0, 0},
      {&kGuest, 0, 0, 1},
      {&kGuest, 0, 0, 3},  // segment 2 lost
      {&kGuest, 0, 0, 1},
      {&kGuest, 0, 0, 2},  // segments 0 and 3 lost
      {&kGuest, 0, 0, 0},
      {&kGuest, 0, 0, 3}},  // segments 1 and 2 lost
     {kGuest},
     {}},
    {"DuplicatesAreIgnored",
     {{&kGuest, 0, 0, 0},
      {&kGuest, 0, 0, 0},
      {&kGuest, 0, 0, 1},
      {&kGuest, 0, 0, 1},
      {&kGuest, 0, 0, 2},
      {&kGuest, 0, 0, 3},
      {&kGuest, 0, 0, 3},
      {&kGuest, 0, 0, 2}},
     {kGuest},
     {kGuest}},
    {"ACrcFailureCostsOnlyItsSegment",
     {{&kGuest, 0, 0, 0}, {&kGuest, 0, 0, 1}, {&kGuest, 0, 0, 2, true}, {&kGuest, 0, 0, 3}, {&kGuest, 0, 0, 2}},
     {kGuest},
     {}},
    {"AnotherToggleNeverMixes",
     {{&kGuest, 0, 0, 0},
      {&kGuest, 0, 0, 1},
      {&kNext, 1, 0, 2},
      {&kNext, 1, 0, 3},
      {&kNext, 1, 0, 4},
      {&kGuest, 0, 0, 2},
      {&kGuest, 0, 0, 3}},
     {},
     {}},
    {"AnotherFirstSegmentCharsetNeverMixes",
     {{&kGuest, 0, 0, 0}, {&kGuest, 0, 0, 1}, {&kOther, 0, 4, 0}, {&kGuest, 0, 0, 2}, {&kGuest, 0, 0, 3}},
     {},
     {}},
    {"TheLastSegmentFirstThenTheNextLabel",
     {{&kNext, 1, 0, 4},
      {&kNext, 1, 0, 1},
      {&kNext, 1, 0, 2},
      {&kNext, 1, 0, 3},
      {&kNext, 1, 0, 0},
      {&kGuest, 0, 0, 0},
      {&kGuest, 0, 0, 1},
      {&kGuest, 0, 0, 2},
      {&kGuest, 0, 0, 3}},
     {kNext, kGuest},
     {kGuest}},
};

// Keeps the characters alone, so charset and toggle play no part in the comparison.
std::vector<std::string> as_text(const std::vector<SeenLabel> &labels) {
    std::vector<std::string> out;
    for (const SeenLabel &l : labels) out.emplace_back(l.bytes.begin(), l.bytes.end());
    return out;
}

class LabelRepetition : public ::testing::TestWithParam<Case> {};

// Sends identical frames through both decoders, so any difference in the results comes from how
// they assemble segments.
TEST_P(LabelRepetition, DecoderByNumberDefaultByOrder) {
    std::vector<std::vector<uint8_t>> frames;
    for (const Seg &s : GetParam().segments) frames.push_back(frame_of(s));

    Recorder r;
    const korvane_events events = Recorder::events();
    korvane_decoder *d = korvane_decoder_new(&events, &r);
    feed_exact(d, frames);
    korvane_decoder_free(d);
    EXPECT_EQ(as_text(r.labels), GetParam().decoder);

    // kGuest is expected from the default decoder in more than one case, so the label buffer is
    // cleared to keep one case from influencing the next.
    Recorder own;
    korvane_set_events(&events, &own);
    std::memset(dls_buf, 0, sizeof dls_buf);  // no reset forgets the label delivered last
    audio_pad_init(nullptr);
    for (const auto &f : frames) audio_gethering_pad(f.data());
    audio_pad_exit();
    // Detaches the recorder, a local variable, before the test returns.
    korvane_set_events(nullptr, nullptr);
    EXPECT_EQ(as_text(own.labels), GetParam().by_order);
}

// Case names become part of the test names, so they must be unique and contain only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LabelRepetition, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane::test
