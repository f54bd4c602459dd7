// build-stream's DAB+ writer: every AU it writes is a raw_data_block that an
// independent AAC decoder (libfaad, 960-sample frames) decodes without error
// to silence, with the PAD element first; the superframes pass the reader
// with no error to correct.
#include "tools/encode/dabplus_writer.h"

#include <gtest/gtest.h>
#include <neaacdec.h>

#include <memory>
#include <string>
#include <vector>

#include "build_stream_tool.h"
#include "pad/aac_pad_element.h"
#include "tools/encode/stream_builder.h"
#include "tools/input/dabplus_reader.h"

namespace korvane::tool {
using namespace korvane::encode;
namespace {

using Bytes = std::vector<uint8_t>;

// libfaad set up from the AUs' AudioSpecificConfig.
class AacDecoder {
public:
    // The AudioSpecificConfig passed to NeAACDecInit2 must match the AUs, because a raw_data_block
    // carries neither its rate nor its frame length. The output format is set first, so that
    // decode_silence can read the result as int16_t. A failed set-up does not throw: it stays in
    // init_ until ready() is asked.
    explicit AacDecoder(bool stereo) : handle_(NeAACDecOpen()) {
        NeAACDecConfigurationPtr config = NeAACDecGetCurrentConfiguration(handle_);
        config->outputFormat = FAAD_FMT_16BIT;
        NeAACDecSetConfiguration(handle_, config);
        Bytes asc = dabplus_audio_specific_config(stereo);
        unsigned long rate = 0;
        unsigned char channels = 0;
        init_ = NeAACDecInit2(handle_, asc.data(), static_cast<unsigned long>(asc.size()), &rate, &channels);
        rate_ = rate;
        channels_ = channels;
    }
    // The destructor closes the handle, so a copy would close it a second time.
    AacDecoder(const AacDecoder &) = delete;
    AacDecoder &operator=(const AacDecoder &) = delete;
    ~AacDecoder() { NeAACDecClose(handle_); }

    bool ready() const { return init_ == 0 && rate_ == 48000; }
    unsigned channels() const { return channels_; }

    // Decodes one AU; the error message, or empty when it decoded to
    // silence of 960 samples per channel.
    std::string decode_silence(const Bytes &au) {
        // libfaad takes a pointer to non-const data, hence a copy of the const AU.
        Bytes copy(au);
        NeAACDecFrameInfo info{};
        const auto *pcm = static_cast<const int16_t *>(
            NeAACDecDecode(handle_, &info, copy.data(), static_cast<unsigned long>(copy.size())));
        // The error is looked at before pcm is touched, since a failed decode leaves no samples to
        // read.
        if (info.error != 0) return NeAACDecGetErrorMessage(info.error);
        if (info.bytesconsumed > copy.size()) return "read past the AU";
        // The decoder holds its first frame back (its output lags by one).
        const bool first = decoded_++ == 0;
        // info.samples counts over all channels, so a stereo AU must give 2 * 960 = 1920. Zero
        // samples pass on the first decoded AU alone; later in the stream they are an error.
        if (info.samples != 960u * channels_ && !(first && info.samples == 0))
            return "samples " + std::to_string(info.samples);
        for (unsigned long i = 0; i < info.samples; ++i)
            if (pcm[i] != 0) return "sample " + std::to_string(i) + " not silent";
        return {};
    }

private:
    NeAACDecHandle handle_;
    long init_ = -1;
    unsigned long rate_ = 0;
    unsigned channels_ = 0;
    size_t decoded_ = 0;
};

// Whole AUs from a stream, by the reader.
std::vector<Bytes> read_aus(const Bytes &stream, DabPlusReader **keep = nullptr) {
    std::vector<Bytes> aus;
    // The reader is static so that the pointer handed out through keep stays valid after the
    // return. The next call replaces the reader, so a pointer from an earlier call must not be
    // used any more.
    static std::unique_ptr<DabPlusReader> reader;
    reader = std::make_unique<DabPlusReader>(ByteSpan(stream));
    // Any status but Superframe ends the loop, an error as much as the end of the stream. A caller
    // therefore has to compare the number of AUs with what it expects.
    while (reader->next([&aus](const DabPlusAu &au) {
        aus.emplace_back(au.data.data(), au.data.data() + au.data.size());
    }) == DabPlusStatus::Superframe) {
    }
    if (keep != nullptr) *keep = reader.get();
    return aus;
}

struct WriterCase {
    const char *name;
    int kbps;
    bool stereo;
    XpadKind xpad;
    // Bytes of X-PAD without the two of the F-PAD: 196 here makes a PAD of 198 bytes.
    size_t xpad_size;
};

class DabPlusWriter : public ::testing::TestWithParam<WriterCase> {};

TEST_P(DabPlusWriter, EveryAuDecodesToSilenceWithItsPadFirst) {
    const WriterCase &c = GetParam();
    BuildStreamPlan plan;
    plan.codec = BuildStreamCodec::DabPlus;
    plan.dabplus.kbps = c.kbps;
    plan.dabplus.stereo = c.stereo;
    plan.xpad_kind = c.xpad;
    plan.xpad_size = c.xpad_size;
    // Two labels and a slide, each on a one second cycle, give the X-PAD something to carry; the
    // count of AUs with X-PAD at the end of the test depends on it.
    plan.labels = {Bytes{'H', 'e', 'l', 'l', 'o'}, Bytes(100, 'x')};
    plan.label_hold_s = 1.0;
    plan.slides.push_back({"a.jpg", test::build_stream::fake_jpeg(3000, 1), 1, {}});
    plan.slide_interval_s = 1.0;
    ASSERT_EQ(build_stream_problem(plan), "");
    Bytes stream;
    BuildStreamStats stats;
    ASSERT_TRUE(build_stream(
        plan,
        [&stream](const Bytes &b) {
            stream.insert(stream.end(), b.begin(), b.end());
            return true;
        },
        stats));
    ASSERT_TRUE(stats.finished);
    // The reader counts the sub-channel in units of 8 kbit/s: 96 kbit/s gives 12, 48 gives 6.
    const size_t s = static_cast<size_t>(c.kbps / 8);
    ASSERT_EQ(stream.size() % superframe_bytes(s), 0u);
    EXPECT_EQ(stats.frames % kDabPlusAusPerSuperframe, 0u);

    DabPlusReader *reader = nullptr;
    const std::vector<Bytes> aus = read_aus(stream, &reader);
    ASSERT_EQ(aus.size(), stats.frames);
    EXPECT_EQ(reader->subchannel_units(), s);
    EXPECT_EQ(reader->au_crc_errors(), 0u);
    EXPECT_EQ(reader->rs_corrected_bytes(), 0u);
    EXPECT_EQ(reader->skipped_bytes(), 0u);
    // A rate flag of 1 without SBR means an AAC core at 48 kHz, the rate that ready() also demands
    // of libfaad. An AU of 960 samples then lasts 20 ms, and six of them fill a superframe of 120
    // ms.
    EXPECT_EQ(reader->header().dac_rate, 1);
    EXPECT_EQ(reader->header().sbr_flag, 0);
    EXPECT_EQ(reader->header().aac_channel_mode, c.stereo ? 1 : 0);

    AacDecoder faad(c.stereo);
    ASSERT_TRUE(faad.ready());
    // A decoder built with parametric stereo reports mono as two channels.
    if (c.stereo) {
        ASSERT_EQ(faad.channels(), 2u);
    }
    size_t with_xpad = 0;
    for (size_t i = 0; i < aus.size(); ++i) {
        ByteView pad;
        ASSERT_EQ(aac_pad_element(ByteView(aus[i].data(), aus[i].size()), pad), kAacPadFound) << "AU " << i;
        // The F-PAD is the last two bytes of the PAD, and the top two bits of the first of them
        // are its type.
        ASSERT_EQ(pad.at(pad.size() - 2) >> 6, 0) << "F-PAD type 0, AU " << i;
        // A PAD of two bytes is the F-PAD alone.
        if (pad.size() > 2) ++with_xpad;
        ASSERT_EQ(faad.decode_silence(aus[i]), "") << "AU " << i;
    }
    // Without this the test would also pass for a writer that never placed any label or slide
    // data.
    EXPECT_GT(with_xpad, aus.size() / 4);
}

// At 96 kbit/s an AU has 216 bytes. The 198 byte PAD of Stereo96Largest needs 198 + 2 + 7 = 207 of
// them with its element header and the stereo audio, so it nearly fills the AU.
const WriterCase kWriterCases[] = {
    {"Stereo96Variable", 96, true, XpadKind::Variable, 32}, {"Mono48Short", 48, false, XpadKind::Short, 4},
    {"Stereo96Largest", 96, true, XpadKind::Variable, 196}, {"Stereo64", 64, true, XpadKind::Variable, 58},
    {"Stereo192", 192, true, XpadKind::Variable, 58},
};
INSTANTIATE_TEST_SUITE_P(Formats, DabPlusWriter, ::testing::ValuesIn(kWriterCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Any AU length from the smallest that holds the elements up: exactly that
// long, and decodable, for PADs from the F-PAD alone to the longest.
TEST(DabPlusSilentAu, ExactLengthAndDecodableForEveryRoomLeft) {
    for (bool stereo : {false, true}) {
        AacDecoder faad(stereo);
        ASSERT_TRUE(faad.ready());
        for (size_t pad_size : {size_t{2}, size_t{36}, size_t{254}, size_t{255}, size_t{257}}) {
            const Bytes pad(pad_size, 0x3C);
            // The element around the PAD costs two bytes, or three from 255 on, where its length
            // no longer fits the one byte count. The silent audio adds 7 bytes in stereo and 4 in
            // mono: 36 bytes in stereo need 45, 255 in mono need 262.
            const size_t smallest = pad_size + (pad_size >= 255 ? 3 : 2) + (stereo ? 7 : 4);
            // An empty result is how dabplus_silent_au reports a length that is too small.
            EXPECT_TRUE(dabplus_silent_au(pad, stereo, smallest - 1).empty()) << pad_size;
            // Going up byte by byte leaves every small remainder to fill at least once, so a
            // filling that works only for some remainders shows.
            for (size_t length = smallest; length < smallest + 300; ++length) {
                const Bytes au = dabplus_silent_au(pad, stereo, length);
                ASSERT_EQ(au.size(), length) << pad_size << " " << length;
                ByteView found;
                ASSERT_EQ(aac_pad_element(ByteView(au.data(), au.size()), found), kAacPadFound);
                ASSERT_EQ(Bytes(found.data(), found.data() + found.size()), pad);
                ASSERT_EQ(faad.decode_silence(au), "") << "PAD " << pad_size << ", length " << length;
            }
        }
    }
}

TEST(DabPlusPadBytes, XpadReversedThenFpad) {
    FramePad pad;
    pad.xpad_indicator = 2;
    pad.ci_flag = true;
    pad.xpad = {1, 2, 3, 4, 5, 6};
    // The indicator sits in bits 5-4 of the first F-PAD byte, 2 << 4 = 0x20, and the CI flag is
    // bit 1 of the second, 0x02.
    EXPECT_EQ(dabplus_pad_bytes(pad), (Bytes{6, 5, 4, 3, 2, 1, 0x20, 0x02}));
    EXPECT_EQ(dabplus_pad_bytes(FramePad{}), (Bytes{0x00, 0x00}));
}

TEST(DabPlusFormatProblem, RatesAndRoom) {
    struct Row {
        int kbps;
        bool stereo;
        // The whole PAD, F-PAD included. With the sizes of the test above, 8 kbit/s mono takes a
        // PAD of 8, as 8 + 2 + 4 = 14, but not 9; stereo fails at 6 with 15. At 48 kbit/s stereo
        // 97 gives exactly 106 and 98 is one too many. 100 kbit/s is no multiple of 8, and 200 is
        // refused although it is one.
        size_t pad;
        bool ok;
    };
    // AUs of (110 s - 11) / 6 - 2 bytes: 14 at 8 kbit/s, 106 at 48, 216 at 96.
    const Row rows[] = {{96, true, 34, true},   {8, false, 8, true},   {8, false, 6, true},    {8, true, 6, false},
                        {8, false, 9, false},   {0, true, 2, false},   {100, true, 2, false},  {200, true, 2, false},
                        {192, true, 198, true}, {96, true, 198, true}, {48, true, 198, false}, {48, true, 97, true},
                        {48, true, 98, false}};
    // An empty problem text means that the format is accepted.
    for (const Row &row : rows)
        EXPECT_EQ(dabplus_format_problem(DabPlusFormat{row.kbps, row.stereo}, row.pad).empty(), row.ok)
            << row.kbps << " kbit/s, stereo " << row.stereo << ", PAD " << row.pad;
}

}  // namespace
}  // namespace korvane::tool
