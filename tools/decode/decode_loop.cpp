#include "tools/decode/decode_loop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "korvane.h"
#include "tools/decode/slide_facts.h"
#include "tools/decode/stream_time.h"
#include "tools/text/charset.h"

namespace korvane::tool {

DecodeInput::~DecodeInput() {
    if (fd_ >= 0 && !from_stdin_) ::close(fd_);
}

bool DecodeInput::open(const std::string &path, std::string &error) {
    from_stdin_ = path == "-";
    name_ = from_stdin_ ? std::string("standard input") : "'" + path + "'";
    fd_ = from_stdin_ ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        error = "cannot open " + name_ + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot read " + name_ + ": " + std::strerror(EISDIR);
        return false;
    }
    regular_ = S_ISREG(st.st_mode);
    size_ = regular_ ? static_cast<uint64_t>(st.st_size) : 0;
    return true;
}

namespace {

// Turns the library's callbacks into sink calls for the frame under way.
class LoopSession {
public:
    explicit LoopSession(DecodeSink &sink) : sink_(sink) {}

    void at_frame(uint64_t index, uint64_t time_ms) {
        frame_ = index;
        time_ms_ = time_ms;
    }

    void on_event(int event, int arg2, int length, const uint8_t *data) {
        if (length < 0) length = 0;
        if (event == RESPONSE_DLS) {
            // The label lies in dls_buf, of which at most all is read.
            const size_t bound = data == dls_buf ? sizeof dls_buf : static_cast<size_t>(length);
            const size_t n = static_cast<size_t>(length) < bound ? static_cast<size_t>(length) : bound;
            on_label(arg2, ByteSpan(data, n));
        } else if (event == RESPONSE_MOT_OBJECT) {
            on_slide(ByteSpan(data, static_cast<size_t>(length)));
        }
    }

    uint64_t labels() const { return labels_; }
    uint64_t slides() const { return slides_; }

private:
    void on_label(int charset, ByteSpan bytes) {
        LabelEvent label;
        label.frame = frame_;
        label.time_ms = time_ms_;
        label.charset = charset;
        label.bytes.assign(bytes.data(), bytes.data() + bytes.size());
        ++labels_;
        sink_.on_label(label);
    }

    void on_slide(ByteSpan body) {
        SlideEvent slide;
        slide.frame = frame_;
        slide.time_ms = time_ms_;
        slide.size = body.size();
        // The slot that delivered the body holds its transport id and
        // ContentName.
        for (const mot_object_t &slot : mot_object_mngr_list) {
            if (slot.body == nullptr || slot.body != body.data()) continue;
            slide.transport_id = slot.transport_id;
            const ByteSpan name(slot.content_name, sizeof slot.content_name);
            if (name.at(1) != 0) slide.content_name = mot_content_name_text(name);
            break;
        }
        const SlideFacts &facts = slide_facts_.facts(body);
        slide.sha256 = facts.sha256;
        if (facts.pixels) {
            slide.width = facts.pixels->width;
            slide.height = facts.pixels->height;
        }
        ++slides_;
        sink_.on_slide(slide, body);
    }

    DecodeSink &sink_;
    SlideFactsCache slide_facts_;
    uint64_t frame_ = 0;
    uint64_t time_ms_ = 0;
    uint64_t labels_ = 0;
    uint64_t slides_ = 0;
};

LoopSession *g_loop = nullptr;

int on_library_event(int event, int, int arg2, int length, uint8_t *data) {
    if (g_loop != nullptr) g_loop->on_event(event, arg2, length, data);
    return 0;
}

long read_fd(int fd, uint8_t *buf, size_t n) {
    for (;;) {
        const ssize_t got = ::read(fd, buf, n);
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

}  // namespace

DecodeLoopResult decode_input(const DecodeInput &input, DecodeSink &sink) {
    const auto started = std::chrono::steady_clock::now();
    const int fd = input.fd();
    // Read in blocks, never mapped: a file that shrinks under the reader then
    // ends the read instead of raising a signal.
    Mp2Framer framer([fd](uint8_t *buf, size_t n) { return read_fd(fd, buf, n); }, size_t{256} << 10);
    LoopSession session(sink);
    g_loop = &session;
    bool library_started = false;
    DecodeLoopResult result;
    uint64_t skipped_seen = 0;
    while ((result.status = framer.next()) == FramerStatus::Frame) {
        if (!library_started) {
            audio_pad_init(on_library_event);
            mot_decoder_init(on_library_event);
            library_started = true;
        }
        FrameEvent frame;
        frame.index = framer.frames() - 1;
        frame.time_ms = result.length_ms;
        frame.duration_ms = frame_duration_ms(framer.header().khz);
        session.at_frame(frame.index, frame.time_ms);
        audio_gethering_pad(framer.frame().data());
        frame.refused = audio_property.frame_length == 0 || audio_property.fpad_type != 0;
        frame.skipped_before = framer.skipped_bytes() - skipped_seen;
        skipped_seen = framer.skipped_bytes();
        if (frame.refused) ++result.summary.refused;
        result.length_ms += frame.duration_ms;
        sink.on_frame(frame);
        if (sink.stopped()) break;
    }
    if (library_started) {
        audio_pad_exit();
        mot_decoder_exit();
    }
    g_loop = nullptr;
    result.read_errno = framer.read_errno();
    result.summary.frames = framer.frames();
    result.summary.skipped_bytes = framer.skipped_bytes();
    result.summary.labels = session.labels();
    result.summary.slides = session.slides();
    result.summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

}  // namespace korvane::tool
