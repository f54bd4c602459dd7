// korvane build-stream: writes a test or demo stream from a label file and
// JPEG or PNG slides, with DL Plus tags and slideshow parameters.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/cli/commands.h"
#include "tools/encode/mot_writer.h"
#include "tools/encode/slide_params_file.h"
#include "tools/encode/stream_builder.h"
#include "tools/text/label_text.h"

namespace korvane::tool {

// build-stream is the command line of the encoder module.
using namespace korvane::encode;

namespace {

// Exit codes: 0 written, 1 an input or output file failed, 2 bad options.
constexpr int kExitFile = 1;
constexpr int kExitUsage = 2;

// The longest stream build-stream writes, and the longest hold and interval.
constexpr double kMaxDurationS = 36000;
// Both --label-hold and --slide-interval use this limit, one hour; the value itself is still
// allowed.
constexpr double kMaxHoldS = 3600;
// A label file holds at most this many bytes (some thousand labels).
constexpr uint64_t kMaxLabelFileBytes = uint64_t{1} << 20;

// Holds the option values as typed. Defaults that depend on other options, such as the bit rate,
// are worked out in run(), and whether a value was typed at all is recorded in Given.
struct Options {
    std::string codec = "mp2";
    int khz = 48;
    int kbps = 0;  // 0: 128 at 48 kHz, 64 at 24 kHz; DAB+ 96
    std::string mode = "stereo";
    std::string xpad = "variable";
    size_t xpad_size = 32;
    std::string labels_file;
    double label_hold = 8.0;
    std::string charset = "utf-8";
    std::vector<std::string> slides;
    double slide_interval = 10.0;
    bool label_markup = false;
    std::string clear_display = "new-label";
    std::string slide_params_file;
    // One value per slide, in the order of --slides ("-": none for that slide).
    std::map<std::string, std::vector<std::string>> per_slide;
    double duration = 0.0;
    std::string output;
};

// Which options were given on the command line.
struct Given {
    // Without this flag a default could not be told from a typed value: a missing --duration lets
    // the stream end when everything went out, and a typed --xpad-size 32 clashes with short X-PAD
    // although 32 is the default.
    bool duration = false;
    bool bitrate = false;
    bool xpad_size = false;
};

// Returns the code it was given, so that callers can write "return fail(...)" and the value
// becomes the exit code.
int fail(int code, const std::string &message) {
    std::cerr << "korvane build-stream: " << message << "\n";
    return code;
}

std::string errno_text(int err) { return std::strerror(err); }

// Reads a whole input file of at most max bytes. Its kind and size are
// checked before anything is read: a folder is refused, a regular file
// larger than max is refused without reading it, anything else (a pipe, a
// device) is read until max is passed.
bool read_bounded(const std::string &path, uint64_t max, std::vector<uint8_t> &out, std::string &error,
                  const std::string &what) {
    // The checks below use fstat() on this descriptor rather than the path, so they concern the
    // same file that is read afterwards.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + what + " " + path + ": " + errno_text(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        error = "cannot read " + what + " " + path + ": " + errno_text(errno);
    } else if (S_ISDIR(st.st_mode)) {
        error = "cannot read " + what + " " + path + ": " + errno_text(EISDIR);
        ok = false;
    } else if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > max) {
        // This exact text is a marker, not a message: read_labels() and read_slides() compare
        // against it and put their own wording in its place. Changing it here means changing it
        // there.
        error = "too large";
        ok = false;
    }
    // Cleared on failure too, so old contents do not survive. After a failed read it may hold the
    // part that had arrived.
    out.clear();
    while (ok) {
        uint8_t block[65536];
        const ssize_t n = ::read(fd, block, sizeof block);
        // A signal interrupted the call before it delivered anything; the read is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + what + " " + path + ": " + errno_text(errno);
            ok = false;
        } else if (n == 0) {
            // Zero bytes mean the end of the input. This is the one way out of the loop that
            // leaves ok true.
            break;
        } else if (out.size() + static_cast<size_t>(n) > max) {
            // Needed for pipes, whose size is unknown beforehand, and for a regular file that grew
            // after fstat(). Exactly max bytes are accepted, one more is not.
            error = "too large";
            ok = false;
        } else {
            out.insert(out.end(), block, block + n);
        }
    }
    ::close(fd);
    return ok;
}

// "slides/a.jpg" gives "a.jpg", and a path without a slash comes back unchanged. Slide sections,
// content names and the temporary file name are built on it.
std::string base_name(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One label per line; blank lines are skipped, a trailing CR and a leading
// byte order mark are dropped.
int read_labels(const std::string &path, uint8_t charset, bool markup, std::vector<std::vector<uint8_t>> &labels,
                std::vector<std::vector<LabelTag>> &tags) {
    // labels and tags grow together, one entry each per accepted line, so the same index in both
    // belongs to the same label. Without markup a label's tag list is empty.
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_bounded(path, kMaxLabelFileBytes, bytes, error, "label file"))
        return fail(kExitFile, error == "too large" ? "label file " + path + " is larger than 1 MiB" : error);
    const std::string text(bytes.begin(), bytes.end());
    size_t number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        // The last line may lack its newline. start then moves past the end of the text, which
        // ends the loop.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Blank lines are counted before they are skipped, so the number in a message matches what
        // an editor shows.
        ++number;
        // Removed before the test for blank lines, so a first line made up of the mark alone is
        // still skipped. Later lines keep these bytes.
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        std::vector<uint8_t> encoded;
        MarkedLabel marked;
        // Without --label-markup the line goes out as it stands, double braces included; with it,
        // the parser works on the same line and fills marked.
        marked.text = line;
        if (markup && !parse_label_markup(line, marked, error))
            return fail(kExitFile, path + ":" + std::to_string(number) + ": " + error);
        if (!encode_label_text(marked.text, charset, encoded, error))
            return fail(kExitFile, path + ":" + std::to_string(number) + ": " + error);
        labels.push_back(std::move(encoded));
        tags.push_back(std::move(marked.tags));
    }
    // A file with nothing but blank lines is an error, not a plan without labels.
    if (labels.empty()) return fail(kExitFile, "no label in " + path);
    return 0;
}

// The size is compared first, so a file shorter than the signature is turned down without reading
// past its end.
bool is_png(const std::vector<uint8_t> &b) {
    static const uint8_t kMagic[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    return b.size() >= sizeof kMagic && std::equal(kMagic, kMagic + sizeof kMagic, b.begin());
}

// The parameters of slide i: the per-slide options, then its section of the
// parameter file (by path as given, or by file name).
int slide_params(const Options &o, size_t i, const std::string &path,
                 const std::map<std::string, SlideParams> &sections, SlideParams &params) {
    std::string error;
    for (const auto &[key, values] : o.per_slide) {
        // Fewer values than slides are fine: the later slides get nothing from this option. With
        // "-,5" for two slides, the first is skipped and the second gets 5.
        if (i >= values.size() || values[i] == "-") continue;
        if (!set_slide_param(params, key, values[i], error)) return fail(kExitUsage, "--" + key + ": " + error);
    }
    // The path as typed is looked up before the bare file name, so two slides called a.jpg in
    // different folders can each have a section of their own.
    auto found = sections.find(path);
    if (found == sections.end()) found = sections.find(base_name(path));
    if (found != sections.end()) {
        const SlideParams &f = found->second;
        // The file's values replace the options' where it sets them.
        SlideParams merged = params;
        // A trigger equal to the default counts as not set in the file, and the option's value
        // stays. The second half of the test may dereference defaults.trigger, because it is
        // reached with f.trigger set only when both have a value.
        const SlideParams defaults;
        if (f.trigger.has_value() != defaults.trigger.has_value() ||
            (f.trigger && (f.trigger->now != defaults.trigger->now || f.trigger->unix_ms != 0)))
            merged.trigger = f.trigger;
        // Copies a field only when the section holds something for it, so options that the section
        // does not mention survive.
        auto take = [](auto &to, const auto &from) {
            if (from) to = from;
        };
        take(merged.expire, f.expire);
        take(merged.category_id, f.category_id);
        take(merged.slide_id, f.slide_id);
        take(merged.category_title, f.category_title);
        take(merged.click_through_url, f.click_through_url);
        take(merged.alternative_location_url, f.alternative_location_url);
        take(merged.subtype, f.subtype);
        take(merged.update_after_s, f.update_after_s);
        take(merged.update_trigger, f.update_trigger);
        take(merged.update_category_id, f.update_category_id);
        take(merged.update_slide_id, f.update_slide_id);
        // The file can switch this off but not on: a true value leaves what params already held.
        if (!f.content_name_charset) merged.content_name_charset = false;
        params = merged;
    }
    // Checked after merging, since an option and a section may each be fine alone and still not
    // fit together.
    const std::string problem = slide_params_problem(params);
    if (!problem.empty()) return fail(kExitUsage, path + ": " + problem);
    return 0;
}

int read_slides(const Options &o, std::vector<BuildStreamSlide> &slides) {
    std::map<std::string, SlideParams> sections;
    std::string error;
    // The sections are read once, ahead of the slides, and a faulty parameter file stops the run
    // before a slide is opened.
    if (!o.slide_params_file.empty() && !read_slide_params_file(o.slide_params_file, sections, error))
        return fail(kExitFile, error);
    // Surplus values are refused because they would belong to no slide; slide_params() deals with
    // too few.
    for (const auto &[key, values] : o.per_slide)
        if (values.size() > o.slides.size())
            return fail(kExitUsage, "--" + key + " has more values than there are slides");
    for (size_t i = 0; i < o.slides.size(); ++i) {
        const std::string &path = o.slides[i];
        BuildStreamSlide slide;
        if (!read_bounded(path, kMotMaxBodyBytes, slide.body, error, "slide"))
            return fail(kExitFile, error == "too large"
                                       ? path + " is larger than the 460,800 bytes a slideshow receiver must hold"
                                       : error);
        // The type is decided by the first bytes, not the file's extension, so a PNG named x.jpg
        // is sent as PNG. The length test keeps the three accesses inside the body.
        const bool jpeg =
            slide.body.size() >= 3 && slide.body[0] == 0xFF && slide.body[1] == 0xD8 && slide.body[2] == 0xFF;
        if (!jpeg && !is_png(slide.body)) return fail(kExitFile, path + " is not a JPEG file nor a PNG file");
        slide.subtype = jpeg ? 1 : 3;
        if (int rc = slide_params(o, i, path, sections, slide.params)) return rc;
        // The folder part is dropped, so slides from different folders can end up with the same
        // content name.
        slide.content_name = base_name(path);
        slides.push_back(std::move(slide));
    }
    return 0;
}

// Whether two paths name the same file (the second may not exist yet).
bool same_file(const std::string &a, const std::string &b) {
    struct stat sa {
    }, sb{};
    // When both exist, device and inode decide, which also recognises hard links and symbolic
    // links to the same file.
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // Reached when at least one of them does not exist, usually the output. The normalised paths
    // are compared instead, so "./x" and "x" match; a path that cannot be resolved counts as
    // different.
    std::error_code ec1, ec2;
    const auto pa = std::filesystem::weakly_canonical(a, ec1);
    const auto pb = std::filesystem::weakly_canonical(b, ec2);
    return !ec1 && !ec2 && pa == pb;
}

// Options that each passed the parser but do not go together; empty when
// they do.
std::string conflict(const Options &o, const Given &given) {
    // Zero stands for "use the default" in Options, so a typed 0 would silently become 128, 64 or
    // 96 if it were not caught here.
    if (given.bitrate && o.kbps == 0) return "--bitrate 0 is no bit rate (leave it out for the default)";
    if (given.xpad_size && o.xpad == "short")
        return "--xpad-size is for variable X-PAD; short X-PAD has 4 bytes per frame";
    // Putting the finished stream in place would replace an input of the same name. Standard
    // output has no path to compare.
    if (o.output != "-") {
        if (!o.labels_file.empty() && same_file(o.output, o.labels_file))
            return "-o " + o.output + " is the label file";
        for (const std::string &slide : o.slides)
            if (same_file(o.output, slide)) return "-o " + o.output + " is the slide " + slide;
    }
    return {};
}

// The stream file: written under a temporary name in its folder and renamed
// when complete, so that a failure (a full disk) leaves no partial stream.
// Standard output and an existing entry that is no regular file (a device,
// a pipe) are written directly.
class StreamOutput {
public:
    // Call open(), then write() as often as needed, then commit(). A false result from any of them
    // leaves its cause in error(), and an object destroyed without a successful commit() removes
    // its temporary file.
    explicit StreamOutput(std::string path) : path_(std::move(path)) {}
    // A copy would close the same file and delete the same temporary name a second time.
    StreamOutput(const StreamOutput &) = delete;
    StreamOutput &operator=(const StreamOutput &) = delete;
    // Cleans up after an early return. After a successful commit() both members are empty and
    // nothing happens; stdout is left open because it belongs to the process.
    ~StreamOutput() {
        if (file_ != nullptr && file_ != stdout) std::fclose(file_);
        if (!temp_.empty()) ::unlink(temp_.c_str());
    }

    bool open() {
        if (path_ == "-") {
            file_ = stdout;
            return true;
        }
        struct stat st {};
        // A device or pipe has to be opened itself: renaming a file onto its name would replace
        // the entry instead of writing to it.
        if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            file_ = std::fopen(path_.c_str(), "wb");
        } else {
            // For "out/a.mp2" the template is "out/.a.mp2.korvane-XXXXXX". The same folder means
            // the same file system, which rename() requires.
            const size_t slash = path_.find_last_of('/');
            const std::string dir = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
            std::string name = dir + "." + base_name(path_) + ".korvane-XXXXXX";
            // mkstemp() writes the chosen characters over the X's in name, so the name is kept in
            // temp_ only afterwards.
            const int fd = ::mkstemp(name.data());
            if (fd < 0) return note(errno);
            temp_ = name;
            // mkstemp() creates the file for its owner alone. The usual rights are restored from
            // the umask, which can be read only by setting it, hence the two calls. A mask of 022
            // gives 0644.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            (void)::fchmod(fd, 0666 & ~mask);
            file_ = ::fdopen(fd, "wb");
            // Without a FILE nothing else would close the descriptor; otherwise fclose() does.
            if (file_ == nullptr) ::close(fd);
        }
        if (file_ == nullptr) return note(errno);
        // Written in 1 MiB pieces, few large writes (the README's speed
        // section has the figures).
        buffer_.resize(size_t{1} << 20);
        // Has to come before the first write. The FILE uses the memory of buffer_ until it is
        // closed, so the buffer is a member and not a local.
        std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
        return true;
    }

    // Success means the bytes were taken over, not that they are on disk: with buffering, a full
    // disk may show in a later write() or in commit().
    bool write(const std::vector<uint8_t> &bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size()) return true;
        return note(errno);
    }

    // Writes out the rest and puts the file in place.
    bool commit() {
        // Cleared before closing, because a FILE may not be closed twice, even when fclose()
        // reports a failure; the destructor then leaves it alone.
        std::FILE *f = file_;
        file_ = nullptr;
        const bool closed = f == stdout ? std::fflush(f) == 0 : std::fclose(f) == 0;
        if (!closed) return note(errno);
        // On a failed close or rename temp_ stays set, and the destructor deletes the file. An
        // earlier stream of the same name remains untouched until the rename.
        if (!temp_.empty()) {
            if (::rename(temp_.c_str(), path_.c_str()) != 0) return note(errno);
            temp_.clear();
        }
        return true;
    }

    // EIO stands in when a call failed without leaving an error number, so the message does not
    // end in "Success".
    std::string error() const { return "cannot write " + path_ + ": " + errno_text(errno_ != 0 ? errno_ : EIO); }

private:
    // Keeps the first error, which is the cause; later ones are often just its consequences. It
    // returns false so that callers can fail in one statement.
    bool note(int err) {
        if (errno_ == 0) errno_ = err;
        return false;
    }

    std::string path_;
    // Set while a temporary file exists that still has to be renamed or deleted; empty for stdout
    // and for devices.
    std::string temp_;
    std::FILE *file_ = nullptr;
    std::vector<char> buffer_;
    int errno_ = 0;
};

// Options are checked first, then the inputs are read, then the plan is checked, and only then is
// the output opened, so a refused command does not touch an existing stream.
int run(const Options &o, const Given &given) {
    // A file grown past the size limit shows as EFBIG, not as a signal that
    // leaves the partial file behind.
    std::signal(SIGXFSZ, SIG_IGN);
    if (const std::string problem = conflict(o, given); !problem.empty()) return fail(kExitUsage, problem);

    BuildStreamPlan plan;
    if (o.codec == "dabplus") {
        // The parser accepts four modes and two sampling rates for either codec, so the narrower
        // choice for DAB+ is made here.
        if (o.mode != "stereo" && o.mode != "mono") return fail(kExitUsage, "DAB+ streams are stereo or mono");
        if (o.khz != 48) return fail(kExitUsage, "DAB+ streams are written at 48 kHz");
        plan.codec = BuildStreamCodec::DabPlus;
        plan.dabplus.kbps = o.kbps ? o.kbps : 96;
        plan.dabplus.stereo = o.mode == "stereo";
    }
    plan.format.khz = o.khz;
    plan.format.kbps = o.kbps ? o.kbps : (o.khz == 48 ? 128 : 64);
    static const std::map<std::string, Mp2ChannelMode> kModes = {{"stereo", Mp2ChannelMode::Stereo},
                                                                 {"joint-stereo", Mp2ChannelMode::JointStereo},
                                                                 {"dual-channel", Mp2ChannelMode::DualChannel},
                                                                 {"mono", Mp2ChannelMode::Mono}};
    // at() throws for an unknown name. The --mode check admits just these four, so a mode added
    // there needs an entry here.
    plan.format.mode = kModes.at(o.mode);
    plan.xpad_kind = o.xpad == "short" ? XpadKind::Short : XpadKind::Variable;
    plan.xpad_size = o.xpad_size;
    plan.charset = o.charset == "ebu-latin" || o.charset == "0" ? kCharsetEbuLatin : kCharsetUtf8;
    plan.label_hold_s = o.label_hold;
    plan.slide_interval_s = o.slide_interval;
    // Without --duration the plan keeps its own default, and build_stream() stops when labels and
    // slides went out.
    if (given.duration) plan.duration_s = o.duration;

    plan.clear_display = o.clear_display == "new-label";
    if (!o.labels_file.empty()) {
        if (int rc = read_labels(o.labels_file, plan.charset, o.label_markup, plan.labels, plan.label_tags)) return rc;
    }
    if (int rc = read_slides(o, plan.slides)) return rc;
    // A duration alone is enough: it gives a stream of that length without labels or slides.
    if (plan.labels.empty() && plan.slides.empty() && !given.duration)
        return fail(kExitUsage, "nothing to send: give --labels, --slides or --duration");
    const std::string problem = build_stream_problem(plan);
    if (!problem.empty()) return fail(kExitUsage, problem);
    // Without --duration the stream ends once everything went out: a plan
    // that cannot within ten hours is refused before anything is written.
    const double needed = std::max(static_cast<double>(plan.labels.size()) * o.label_hold,
                                   static_cast<double>(plan.slides.size()) * o.slide_interval);
    if (!given.duration && needed > kMaxDurationS)
        return fail(kExitUsage, "the labels and slides need " + std::to_string(static_cast<long>(needed)) +
                                    " s to go out, more than the ten hours a stream may last");

    // From here on a return without commit() makes the destructor delete the temporary file, so
    // the error paths need no cleanup of their own.
    StreamOutput output(o.output);
    if (!output.open()) return fail(kExitFile, output.error());
    BuildStreamStats stats;
    const bool ok = build_stream(
        plan, [&output](const std::vector<uint8_t> &bytes) { return output.write(bytes); }, stats);
    if (!ok) return fail(kExitFile, output.error());
    // The estimate above is just a lower limit, as sending can take longer than the holds; this
    // catches a stream that reached its limit early. Standard output has already received the
    // bytes by then.
    if (!stats.finished) return fail(kExitFile, "the labels and slides did not all go out within ten hours");
    if (!output.commit()) return fail(kExitFile, output.error());

    const double seconds = static_cast<double>(stats.frames) * build_stream_unit_ms(plan) / 1000.0;
    // For DAB+ stats.frames counts access units, hence the division to get superframes. At 96
    // kbit/s a superframe is 96 / 8 * 120 = 1440 bytes.
    if (plan.codec == BuildStreamCodec::DabPlus) {
        std::fprintf(stderr,
                     "korvane build-stream: %zu DAB+ superframes of %zu AUs (%.3f s, %d bytes each), %zu labels "
                     "in %zu transmissions, %zu slides in %zu data groups\n",
                     stats.frames / kDabPlusAusPerSuperframe, kDabPlusAusPerSuperframe, seconds,
                     plan.dabplus.kbps / 8 * 120, stats.label_changes, stats.label_transmissions, stats.slides_started,
                     stats.data_groups);
        return 0;
    }
    std::fprintf(stderr,
                 "korvane build-stream: %zu frames (%.3f s, %zu bytes each), %zu labels in %zu transmissions, "
                 "%zu slides in %zu data groups\n",
                 stats.frames, seconds, mp2_frame_bytes(plan.format), stats.label_changes, stats.label_transmissions,
                 stats.slides_started, stats.data_groups);
    if (stats.dlplus_commands != 0 || stats.header_updates != 0)
        std::fprintf(stderr, "korvane build-stream: %zu DL Plus commands, %zu header updates\n", stats.dlplus_commands,
                     stats.header_updates);
    return 0;
}

// %g leaves out trailing zeros, so 3600.0 appears as "3600"; std::to_string would print six
// decimals.
std::string number_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Seconds, finite, more than low (or at least low when inclusive) and at
// most high; the message says so in words a person reads.
CLI::Validator seconds_between(double low, double high, bool inclusive_low) {
    // With 0, 3600 and false, an input of 0 gives "must be more than 0 and at most 3600 seconds,
    // not 0".
    const std::string range = (inclusive_low ? "from " : "more than ") + number_text(low) + " " +
                              (inclusive_low ? "to " : "and at most ") + number_text(high) + " seconds";
    // CLI11 takes an empty string as accepted and any other as the error message. The limits are
    // captured by value because the validator outlives this call.
    return CLI::Validator(
        [low, high, inclusive_low, range](std::string &value) -> std::string {
            errno = 0;
            char *end = nullptr;
            const double v = std::strtod(value.c_str(), &end);
            // strtod() stops at the first character it cannot use, so end tells the cases apart:
            // "abc" leaves it at the start and "8s" on the s, and both are refused. isfinite()
            // turns down "inf", "nan" and overflowing numbers.
            const bool number = end != value.c_str() && *end == '\0' && std::isfinite(v);
            if (number && (inclusive_low ? v >= low : v > low) && v <= high) return {};
            return "must be " + range + ", not " + value;
        },
        "SECONDS");
}

// A file name, not the next option: --slides with no file before another
// option would take that option as a file.
std::string not_an_option(const std::string &value) {
    // A single "-" passes, because --output uses it for standard output.
    if (value.size() > 1 && value[0] == '-')
        return "needs a file here, not the option " + value + " (a file whose name starts with '-': ./" + value + ")";
    return {};
}

}  // namespace

// The option values live in a shared object: CLI11 writes into it during parsing, after this
// function has returned, and the returned runner keeps it alive.
CommandRunner add_build_stream_command(CLI::App &app) {
    auto options = std::make_shared<Options>();
    CLI::App *cmd = app.add_subcommand("build-stream", "Write an MP2 stream carrying labels and slides");
    cmd->add_option("-o,--output", options->output, "Stream file to write (- for standard output)")
        ->required()
        ->check(not_an_option, "FILE");
    cmd->add_option("--codec", options->codec,
                    "mp2: MPEG Audio Layer II frames; dabplus: DAB+ superframes of silent AAC-LC access units")
        ->check(CLI::IsMember({"mp2", "dabplus"}))
        ->default_val("mp2");
    cmd->add_option("--rate", options->khz, "Sampling rate in kHz")->check(CLI::IsMember({48, 24}))->default_val(48);
    CLI::Option *bitrate =
        cmd->add_option("--bitrate", options->kbps,
                        "Bit rate in kbit/s (default 128 at 48 kHz, 64 at 24 kHz; DAB+ 96, a multiple of 8)");
    cmd->add_option("--mode", options->mode, "Channel mode")
        ->check(CLI::IsMember({"stereo", "joint-stereo", "dual-channel", "mono"}))
        ->default_val("stereo");
    cmd->add_option("--xpad", options->xpad, "X-PAD kind: variable (with contents indicators) or short (4 bytes)")
        ->check(CLI::IsMember({"variable", "short"}))
        ->default_val("variable");
    // The pointer is kept, as for --bitrate and --duration, so that the runner can ask whether the
    // option was typed.
    CLI::Option *xpad_size =
        cmd->add_option("--xpad-size", options->xpad_size, "Variable X-PAD bytes per frame, CI list included")
            ->default_val(32);
    cmd->add_option("--labels", options->labels_file, "Text file, one dynamic label per line (UTF-8)")
        ->check(not_an_option, "FILE");
    cmd->add_option("--label-hold", options->label_hold, "Seconds each label is held, from its first transmission")
        ->check(seconds_between(0, kMaxHoldS, false))
        ->default_val(8.0);
    cmd->add_option("--charset", options->charset, "Label character set: utf-8 (15) or ebu-latin (0)")
        ->check(CLI::IsMember({"utf-8", "ebu-latin", "15", "0"}))
        ->default_val("utf-8");
    cmd->add_option("--slides", options->slides, "JPEG or PNG files sent as MOT slideshow objects, in this order")
        ->check(not_an_option, "FILE");
    cmd->add_flag("--label-markup", options->label_markup,
                  "Label lines carry DL Plus tags as {{TYPE|text}}, e.g. {{ITEM.ARTIST|Nina Simone}}; each "
                  "transmission of a tagged label is followed by its DL Plus command");
    cmd->add_option("--clear-display", options->clear_display,
                    "Send the clear display command before each new label (new-label) or never")
        ->check(CLI::IsMember({"new-label", "never"}))
        ->default_val("new-label");
    cmd->add_option("--slide-params", options->slide_params_file,
                    "Parameter file: a [slide file name] section per slide with key = value lines (keys as the "
                    "per-slide options below, and subtype, content-name-charset, update-after, "
                    "update-trigger-time, update-category, update-slide-id)");
    // per_slide[key] creates an empty list for each name, so all seven keys are present even when
    // unused. CLI11 keeps a reference to each list, which stays valid because a std::map does not
    // move its elements when others are added.
    for (const char *key : {"category", "slide-id", "category-title", "click-through-url", "alternative-location-url",
                            "trigger-time", "expire-time"}) {
        cmd->add_option(std::string("--") + key, options->per_slide[key],
                        std::string("Per slide, in the order of --slides (- for none): ") + key +
                            (std::string(key).find("time") != std::string::npos
                                 ? " (now, or YYYY-MM-DDTHH:MM[:SS[.mmm]]Z; trigger-time also none)"
                                 : ""));
    }
    cmd->add_option("--slide-interval", options->slide_interval, "Seconds from one slide to the next")
        ->check(seconds_between(0, kMaxHoldS, false))
        ->default_val(10.0);
    CLI::Option *duration =
        cmd->add_option("--duration", options->duration,
                        "Stream length in seconds, at most ten hours; labels and slides start over until it has "
                        "passed (default: until each label was held and each slide sent once)")
            ->check(seconds_between(0, kMaxDurationS, false));
    // Runs after parsing; the counts would still be zero if they were taken during registration.
    // The captured option pointers belong to the app, which must therefore still exist when this
    // is called.
    return [options, duration, bitrate, xpad_size] {
        Given given;
        given.duration = duration->count() > 0;
        given.bitrate = bitrate->count() > 0;
        given.xpad_size = xpad_size->count() > 0;
        return run(*options, given);
    };
}

}  // namespace korvane::tool
