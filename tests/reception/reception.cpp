/*
 * Turns the reference streams into runs that can be scored: load() pairs a stream's frames or AUs
 * with the labels and slide digests of its manifest, damage_stream() makes a damaged copy,
 * receive() feeds frames through a freshly started decoder, and tally() sorts what came out into
 * sent and never sent. Both decoder kinds fill the same Delivered, so one tally serves them. The
 * default decoder keeps its label in a global and its callback has no user pointer, so its runs
 * must follow one another and collect through a file-wide pointer; a korvane_decoder is handed its
 * Delivered instead.
 */
#include "reception.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "common/alloc.h"
#include "korvane.h"
#include "support/dabplus_aus.h"
#include "support/manifest.h"
#include "support/streams.h"
#include "tools/common/byte_span.h"
#include "tools/decode/sha256.h"
#include "xpad/xpad.h"

namespace korvane::test {

namespace {

// A manifest names a slide's body format, or only its source file.
bool is_jpeg(const nlohmann::json &slide) {
    // The suffix test is only the fallback; it is case-sensitive and takes .jpg alone.
    if (slide.contains("body_format")) return slide.at("body_format").get<std::string>() == "JPEG";
    const std::string file = slide.value("source_file", "");
    return file.size() > 4 && file.compare(file.size() - 4, 4, ".jpg") == 0;
}

// The dabp- prefix of the name settles both the carriage and the file extension. A missing stream
// or manifest gives nullopt and the stream is skipped, while a manifest lacking a key read with
// at() throws.
std::optional<ReferenceStream> load(const std::string &name) {
    const bool dabplus = name.rfind("dabp-", 0) == 0;
    const auto stream_file = shared_file("streams/" + name + (dabplus ? ".dabp" : ".mp2"));
    const auto json = shared_file("streams/" + name + ".json");
    if (!stream_file || !json) return std::nullopt;
    const nlohmann::json manifest = nlohmann::json::parse(read_text(*json));
    ReferenceStream s;
    s.name = name;
    if (dabplus) {
        s.carriage = Carriage::DabPlus;
        s.frames = split_dabplus_aus(read_file(*stream_file));
    } else {
        s.frames = split_frames(read_file(*stream_file));
        // In a DAB Layer II frame the ScF-CRC lies between the X-PAD and the F-PAD, so the area at
        // the frame's end is the PAD length plus those CRC bytes.
        s.shape.pad_area =
            manifest.at("pad_length_bytes").get<size_t>() + manifest.at("scf_crc_length_written").get<size_t>();
    }
    for (const auto &label : manifest.at("labels"))
        s.sent_labels.emplace(label.at("charset").get<int>(), manifest_hex_bytes(label.at("hex").get<std::string>()));
    for (const auto &slide : manifest.at("slides")) {
        const std::string digest = slide.at("sha256").get<std::string>();
        // JPEG digests go into both sets, which lets tally() count such a slide in slides and in
        // jpeg_slides.
        s.sent_slides.insert(digest);
        if (is_jpeg(slide)) s.sent_jpeg_slides.insert(digest);
    }
    return s;
}

// The default decoder writes its banner at every start; hundreds of runs would
// bury the test's own output.
class QuietStderr {
public:
    QuietStderr() : saved_(::dup(STDERR_FILENO)) {
        // Text still buffered goes to the real stderr before the descriptor is switched. The
        // destructor likewise flushes before switching back, so that what was written meanwhile
        // ends in /dev/null.
        std::fflush(stderr);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDERR_FILENO);
            ::close(null);
        }
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    QuietStderr(const QuietStderr &) = delete;
    QuietStderr &operator=(const QuietStderr &) = delete;

private:
    int saved_;
};

// Where on_default_event puts what it gets: the Delivered of the receive_default() under way, and
// null between runs so that a stray event is dropped.
Delivered *collecting = nullptr;

int on_default_event(int event, int, int arg2, int length, uint8_t *data) {
    if (collecting == nullptr || data == nullptr || length < 0) return 0;
    const std::vector<uint8_t> bytes(data, data + length);
    if (event == RESPONSE_DLS) collecting->labels.emplace_back(arg2, bytes);
    if (event == RESPONSE_MOT_OBJECT) collecting->slides.push_back(tool::sha256_hex(bytes));
    return 0;
}

Delivered receive_default(Carriage carriage, const std::vector<Frame> &frames) {
    Delivered d;
    collecting = &d;
    const int64_t live_before = seam::alloc_stats.live;
    // The label delivered last outlives every reset; a run starts without one.
    std::memset(dls_buf, 0, sizeof dls_buf);
    dls_buf_length = 0;
    {
        // The scope closes before the frames are fed, so only the start is silenced.
        const QuietStderr quiet;
        audio_pad_init(on_default_event);
    }
    mot_decoder_init(on_default_event);
    if (carriage == Carriage::DabPlus)
        for (const Frame &au : frames) korvane_feed_aac_access_unit(au.data(), au.size());
    else
        for (const Frame &frame : frames) audio_gethering_pad(frame.data());
    // Both parts are ended before the live blocks are counted, and collecting stays set until
    // after that, so an event raised during the shutdown would still be recorded.
    audio_pad_exit();
    mot_decoder_exit();
    d.live_after = seam::alloc_stats.live - live_before;
    collecting = nullptr;
    return d;
}

void on_object_label(void *user, const korvane_label *label) {
    auto *d = static_cast<Delivered *>(user);
    d->labels.emplace_back(static_cast<int>(label->charset),
                           std::vector<uint8_t>(label->bytes, label->bytes + label->length));
}

void on_object_slide(void *user, const korvane_slide *slide) {
    auto *d = static_cast<Delivered *>(user);
    d->slides.push_back(tool::sha256_hex(std::vector<uint8_t>(slide->body, slide->body + slide->body_length)));
}

Delivered receive_object(Carriage carriage, const std::vector<Frame> &frames) {
    Delivered d;
    const int64_t live_before = seam::alloc_stats.live;
    korvane_events events{};
    events.size = sizeof events;
    events.label = on_object_label;
    events.slide = on_object_slide;
    korvane_decoder *decoder = korvane_decoder_new(&events, &d);
    if (decoder == nullptr) return d;
    if (carriage == Carriage::DabPlus)
        for (const Frame &au : frames) korvane_decoder_feed_aac_access_unit(decoder, au.data(), au.size());
    else
        for (const Frame &frame : frames) korvane_decoder_feed_frame(decoder, frame.data(), frame.size());
    korvane_decoder_free(decoder);
    // Taken after the free and as a difference, so blocks that were live before this run are not
    // charged to it.
    d.live_after = seam::alloc_stats.live - live_before;
    return d;
}

std::string describe(const LabelKey &label) {
    std::string text;
    // Bytes outside 0x20 to 0x7E show as dots, so an A followed by a line feed reads "A."; the hex
    // after the text tells such labels apart.
    for (uint8_t b : label.second) text.push_back(b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.');
    return "label charset " + std::to_string(label.first) + " \"" + text + "\" " +
           tool::hex_string(tool::ByteSpan(label.second));
}

}  // namespace

const std::vector<std::string> &reference_stream_names() {
    static const std::vector<std::string> names = {"stereo80-sls",    "mono160-dlplus",        "mono48-short",
                                                   "lsf48-sls",       "sls-public-png",        "dabp-public-48k",
                                                   "dabp-public-88k", "dabp-public-categories"};
    return names;
}

const std::vector<ReferenceStream> &reference_streams() {
    // Runs once, on the first call, and keeps the order of the names. A stream whose files are
    // absent is left out, so the list can be shorter than the names, or empty.
    static const std::vector<ReferenceStream> streams = [] {
        std::vector<ReferenceStream> v;
        for (const std::string &name : reference_stream_names())
            if (auto s = load(name)) v.push_back(std::move(*s));
        return v;
    }();
    return streams;
}

const char *carriage_name(Carriage carriage) {
    switch (carriage) {
    case Carriage::LayerII: return "Layer II";
    case Carriage::DabPlus: return "DAB+";
    }
    return "?";
}

std::vector<Frame> damage_stream(const ReferenceStream &stream, const Damage &damage, uint64_t seed) {
    if (stream.carriage == Carriage::DabPlus) return damage_aus(stream.frames, damage, seed);
    return damage_frames(stream.frames, stream.shape, damage, seed);
}

const char *decoder_name(DecoderKind kind) {
    switch (kind) {
    case DecoderKind::Default: return "default decoder";
    case DecoderKind::Object: return "korvane_decoder";
    }
    return "?";
}

Delivered receive(DecoderKind kind, Carriage carriage, const std::vector<Frame> &frames) {
    switch (kind) {
    case DecoderKind::Default: return receive_default(carriage, frames);
    case DecoderKind::Object: return receive_object(carriage, frames);
    }
    return {};
}

Tally tally(const Delivered &delivered, const ReferenceStream &stream) {
    Tally t;
    // Counts deliveries, not distinct labels: one sent label delivered three times adds 3. The key
    // includes the character set, so the right bytes under a set they were not sent with are
    // foreign.
    for (const LabelKey &label : delivered.labels) {
        if (stream.sent_labels.count(label) != 0) {
            ++t.labels;
        } else {
            ++t.foreign_labels;
            t.foreign.push_back(describe(label));
        }
    }
    for (const std::string &digest : delivered.slides) {
        if (stream.sent_slides.count(digest) != 0) {
            ++t.slides;
            if (stream.sent_jpeg_slides.count(digest) != 0) ++t.jpeg_slides;
        } else {
            ++t.foreign_slides;
            t.foreign.push_back("slide sha256 " + digest);
        }
    }
    return t;
}

}  // namespace korvane::test
