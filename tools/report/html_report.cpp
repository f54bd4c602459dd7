/*
 * Builds the report page as one string and writes it together with its images. write_html_report
 * sets the order: prepare_images turns report.images into a parallel vector of references,
 * PageWriter appends the markup to out_ section by section, and the finished string goes to the
 * page path. Image indexes tie the parts together: a slide's image number selects its entry in
 * refs, its template id and its digest. Slide ticks are numbered by figure position, so the axis
 * and the timeline must go through services and slides in the same order.
 */
#include "tools/report/html_report.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "korvane.h"
#include "tools/decode/sha256.h"
#include "tools/decode/stream_time.h"
#include "tools/report/atomic_file.h"
#include "tools/report/base64.h"
#include "tools/report/html_escape.h"
#include "tools/report/page_assets.h"
#include "tools/report/thumbnail.h"
#include "tools/text/charset.h"

namespace korvane::tool {

namespace {

namespace fs = std::filesystem;

// Both members point at string literals, so they stay valid for the whole run. The first letter of
// extension also decides whether prepare_images asks for a thumbnail.
struct ImageKind {
    const char *mime;
    const char *extension;
};

// From the body's own signature, not from what the header announced.
ImageKind image_kind(ByteSpan body) {
    if (body.at(0) == 0xFF && body.at(1) == 0xD8 && body.at(2) == 0xFF) return {"image/jpeg", "jpg"};
    static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The size test comes first so that the loop stays inside the body; the loop ends at the first
    // byte that differs.
    bool png = body.size() >= sizeof kPng;
    for (size_t i = 0; png && i < sizeof kPng; ++i) png = body.at(i) == kPng[i];
    if (png) return {"image/png", "png"};
    // An unrecognised body is still kept and referenced, under a neutral type.
    return {"application/octet-stream", "bin"};
}

std::string data_uri(const char *mime, ByteSpan bytes) {
    std::string uri = "data:";
    uri += mime;
    uri += ";base64,";
    // The base64 alphabet and '=' hold nothing special to HTML, so the URI can go into a quoted
    // attribute without escaping.
    base64_append(uri, bytes);
    return uri;
}

// A relative path as a URL: every byte but unreserved ones and '/'
// percent-encoded.
std::string path_url(const std::string &path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url;
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        // '/' stays as the folder separator. '?', '#' and '%' must be encoded or the browser would
        // read them as URL syntax, and an encoded ':' keeps a folder name from looking like a
        // scheme. A space becomes "%20".
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            url += c;
        } else {
            url += '%';
            url += kHex[u >> 4];
            url += kHex[u & 15];
        }
    }
    return url;
}

// Fits w x h into the thumbnail box, keeping the aspect.
void fit_box(int w, int h, int &out_w, int &out_h) {
    out_w = w;
    out_h = h;
    // An unknown size gives 0 x 0, which slide() takes as a sign to leave out the width and height
    // attributes.
    if (w <= 0 || h <= 0) {
        out_w = out_h = 0;
        return;
    }
    // Width is limited first, then height, which may shrink the width again: 800 x 1200 becomes
    // 160 x 240, then 80 x 120. An image already inside the box keeps its size.
    if (out_w > kThumbWidth) {
        out_h = static_cast<int>(static_cast<long>(out_h) * kThumbWidth / out_w);
        out_w = kThumbWidth;
    }
    if (out_h > kThumbHeight) {
        out_w = static_cast<int>(static_cast<long>(out_w) * kThumbHeight / out_h);
        out_h = kThumbHeight;
    }
    // Integer division can reach 0 for extreme shapes: 1000 x 2 gives a height of 2 * 160 / 1000 =
    // 0, raised to 1 here.
    if (out_w < 1) out_w = 1;
    if (out_h < 1) out_h = 1;
}

std::string number(uint64_t n) { return std::to_string(n); }

// 1234567 -> "1 234 567" (thin spaces read well in every locale).
std::string grouped(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in where the count of digits still to come is a multiple of three: for
        // 7 digits, at i = 1 (6 left) and i = 4 (3 left).
        if (i > 0 && (digits.size() - i) % 3 == 0) out += "\u2009";
        out += digits[i];
    }
    return out;
}

// The result is a CSP source expression, quotes included. The browser hashes the exact text
// between the script tags, so the same constant must be written there with no added newline or
// space.
std::string script_digest(const char *script) {
    const std::string text(script);
    const auto digest = sha256(ByteSpan(reinterpret_cast<const uint8_t *>(text.data()), text.size()));
    return "'sha256-" + base64(ByteSpan(digest.data(), digest.size())) + "'";
}

std::string label_html(const ReportLabel &label) {
    std::string out;
    // Without decoded text the row still shows what was sent: the charset number and the raw bytes
    // in hex.
    if (const auto text = dab_label_text(label.charset, ByteSpan(label.bytes))) {
        html_escape_append(out, *text);
    } else {
        out += "<span class=\"charset\">[charset " + std::to_string(label.charset) + "] ";
        out += hex_string(ByteSpan(label.bytes));
        out += "</span>";
    }
    return out;
}

// Appends the page to out_ in document order. It keeps references to the report and the image
// references, so both must outlive it, and one object renders one page because render() moves out_
// away.
class PageWriter {
public:
    PageWriter(const Report &report, const std::vector<ImageRef> &refs) : report_(report), refs_(refs) {}

    std::string render() {
        // One large reservation avoids repeated copying while embedded images are appended; the
        // estimate is no limit, since the string can still grow.
        out_.reserve(estimate());
        head();
        header();
        out_ += "<main>\n";
        // The index passed here becomes the section id, and header() builds its links from the
        // same index.
        for (size_t i = 0; i < report_.services.size(); ++i) service(i, report_.services[i]);
        if (report_.services.empty()) out_ += "<p class=\"empty\">The input held no frame.</p>\n";
        out_ += "</main>\n";
        templates();
        out_ +=
            "<div id=\"viewer\" hidden><div class=\"box\" role=\"dialog\" aria-label=\"Slide\">"
            "<button type=\"button\" id=\"viewer-close\" aria-label=\"Close\">\u00d7</button>"
            "<div id=\"viewer-image\"></div><div id=\"viewer-meta\"></div></div></div>\n"
            "<footer>Written by korvane " KORVANE_VERSION_STRING
            ". Click a slide for its full size and parameters; Esc closes it.</footer>\n"
            "<output id=\"korvane-verdict\" hidden></output>\n<script>";
        // Follows the opening script tag directly, because the policy in head() holds the digest
        // of exactly this text.
        out_ += kReportViewerScript;
        out_ += "</script>\n</body>\n</html>\n";
        return std::move(out_);
    }

private:
    size_t estimate() const {
        size_t n = 64 * 1024;
        // A full image is counted once, as it is written once in its template, while a thumbnail
        // is counted below for every slide that shows it.
        for (const auto &ref : refs_) n += ref.full_src.size() + 256;
        for (const auto &s : report_.services) {
            n += s.labels.size() * 256 + s.minutes.size() * 160;
            for (const auto &slide : s.slides)
                n += 1024 + (slide.image < refs_.size() ? refs_[slide.image].thumb_src.size() : 0);
        }
        return n;
    }

    // The policy stands before both scripts because a policy in a meta element does not cover
    // content that precedes it. 'self' in img-src is for the files of an assets folder, data: for
    // embedded images.
    void head() {
        out_ +=
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data: "
            "'self'; "
            "style-src 'unsafe-inline'; script-src ";
        out_ += script_digest(kReportErrorScript) + " " + script_digest(kReportViewerScript);
        out_ +=
            "; base-uri 'none'; form-action 'none'\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<meta name=\"referrer\" content=\"no-referrer\">\n<title>";
        html_escape_append(out_, title());
        out_ += " \u2014 korvane report</title>\n<script>";
        out_ += kReportErrorScript;
        out_ += "</script>\n<style>";
        out_ += kReportStyle;
        out_ += "</style>\n</head>\n<body>\n";
    }

    // Prefers the ensemble name, then the label of a lone service, then the input name. The text
    // comes back unescaped, so the caller has to escape it.
    std::string title() const {
        if (report_.ensemble && !report_.ensemble->empty()) return *report_.ensemble;
        if (report_.services.size() == 1 && !report_.services[0].label.empty()) return report_.services[0].label;
        return report_.input_name;
    }

    // The value is inserted as markup, which lets callers pass links and spans; any report text
    // inside it must be escaped beforehand. meta_row works the same way.
    void fact(const char *name, const std::string &escaped_value) {
        out_ += "<div><dt>";
        out_ += name;
        out_ += "</dt><dd>" + escaped_value + "</dd></div>";
    }

    void header() {
        uint64_t labels = 0, slides = 0;
        for (const auto &s : report_.services) {
            labels += s.labels.size();
            slides += s.slides.size();
        }
        out_ += "<header>\n<h1>";
        html_escape_append(out_, title());
        // The input name is left out when it already serves as the title.
        if (title() != report_.input_name) {
            out_ += "<small>";
            html_escape_append(out_, report_.input_name);
            out_ += "</small>";
        }
        out_ += "</h1>\n<dl class=\"facts\">";
        // An id without a name still gets a row, with "(unnamed)" in place of the name.
        if (report_.ensemble || report_.ensemble_id) {
            std::string ensemble = report_.ensemble ? html_escape(*report_.ensemble) : std::string("(unnamed)");
            if (report_.ensemble_id)
                ensemble += " <span class=\"charset\">EId " + html_escape(*report_.ensemble_id) + "</span>";
            fact("Ensemble", ensemble);
        }
        std::string names;
        for (size_t i = 0; i < report_.services.size(); ++i) {
            const ServiceReport &s = report_.services[i];
            // A service without a label is left out of the list but keeps its index, so the links
            // after it still match their sections.
            if (s.label.empty()) continue;
            if (!names.empty()) names += ", ";
            names += "<a href=\"#s" + number(i) + "\">";
            html_escape_append(names, s.label);
            names += "</a>";
            if (!s.key.empty() || !s.codec.empty()) {
                names += " <span class=\"charset\">";
                // Joins key and codec with a space, or shows whichever one is present.
                html_escape_append(names, s.key.empty() ? s.codec : s.codec.empty() ? s.key : s.key + " " + s.codec);
                names += "</span>";
            }
        }
        // Reached when no service has a label: a lone service gets a phrase, otherwise the number
        // of services is shown.
        if (names.empty())
            names = report_.services.size() == 1 ? "one, unnamed (a single stream names none)"
                                                 : number(report_.services.size());
        fact(report_.services.size() == 1 ? "Service" : "Services", names);
        fact("Length", format_stream_time(report_.length_ms));
        fact("Frames", grouped(report_.frames));
        fact("Refused", grouped(report_.refused));
        fact("Bytes skipped", grouped(report_.skipped_bytes));
        fact("Labels", grouped(labels));
        // The first number counts slides over all services, the second distinct images, so a
        // repeated image raises just the first.
        fact("Slides", grouped(slides) + " (" + grouped(report_.images.size()) + " distinct)");
        out_ += "</dl>\n</header>\n";
    }

    void service(size_t index, const ServiceReport &s) {
        const std::string id = "s" + number(index);
        out_ += "<section class=\"service\" id=\"" + id + "\" data-service=\"";
        html_escape_append(out_, s.key);
        out_ += "\">\n<h2>";
        if (!s.label.empty())
            html_escape_append(out_, s.label);
        else
            out_ += "Service";
        if (!s.key.empty()) {
            out_ += " <small class=\"charset\">";
            html_escape_append(out_, s.key);
            out_ += "</small>";
        }
        out_ += "</h2>\n<p class=\"sub\">";
        if (!s.codec.empty()) {
            html_escape_append(out_, s.codec);
            out_ += " \u00b7 ";
        }
        out_ += grouped(s.labels.size()) + " labels \u00b7 " + grouped(s.slides.size()) + " slides \u00b7 " +
                format_stream_time(s.length_ms) + "</p>\n";
        strip(s);
        timeline(s);
        out_ += "</section>\n";
    }

    void strip(const ServiceReport &s) {
        out_ += "<div class=\"strip-wrap\"><div class=\"caption\">Labels, slides and reception per minute</div>";
        axis(s);
        out_ += "<div class=\"strip\" role=\"list\">";
        for (size_t i = 0; i < s.minutes.size(); ++i) {
            const ReceptionMinute &m = s.minutes[i];
            const uint64_t faults = m.refused + m.crc_failures;
            // The tests run from worst to best. A minute without frames must be caught first,
            // since 0 * 20 >= 0 would make it "bad". Multiplying by 20 tests for 5% without
            // division: of 1500 frames, 75 faults are "bad" and 74 are "warn".
            const char *kind = m.frames == 0                       ? "gap"
                               : faults * 20 >= m.frames           ? "bad"
                               : faults > 0 || m.skipped_bytes > 0 ? "warn"
                                                                   : "ok";
            char title[320];
            // The strings behind c_str() are temporaries that live until this whole statement
            // ends, so they must stay inside the call. The title needs no escaping: it is made of
            // numbers and fixed words, and the codec is compared but not printed.
            std::snprintf(
                title, sizeof title, "minute %zu: %" PRIu64 " %s, %" PRIu64 " refused, %s%s%" PRIu64 " bytes skipped",
                i + 1, m.frames, s.codec == "DAB+" ? "AUs" : "frames", m.refused,
                s.counts_crc ? (std::to_string(m.crc_failures) + " CRC failures, ").c_str() : "",
                s.counts_rs ? (std::to_string(m.rs_corrected) + " bytes corrected, ").c_str() : "", m.skipped_bytes);
            out_ += "<span class=\"minute ";
            out_ += kind;
            out_ += "\" role=\"listitem\" title=\"";
            out_ += title;
            out_ += "\"></span>";
        }
        out_ +=
            "</div><div class=\"legend\"><i style=\"background:var(--ok)\"></i>clean<i "
            "style=\"background:var(--warn)\"></i>some faults or bytes skipped<i "
            "style=\"background:var(--bad)\"></i>5% or more of the frames faulty<i "
            "style=\"background:var(--gap)\"></i>nothing received<i class=\"key-label\"></i>label change<i "
            "class=\"key-slide\"></i>slide (click)</div></div>\n";
    }

    // Label changes and slides as ticks over the stream's minutes, above
    // the reception strip; a slide's tick opens it.
    void axis(const ServiceReport &s) {
        // The scale is the strip's whole minutes rather than the exact length, so that ticks and
        // minutes agree: with 3 minutes the span is 180000 ms, and a label at 90000 ms stands at
        // 50.000%.
        const uint64_t span = s.minutes.empty() ? s.length_ms : s.minutes.size() * uint64_t{60000};
        const auto left = [span](uint64_t ms) {
            char pos[32];
            // A span of 0 puts the tick at the left edge instead of dividing by zero.
            std::snprintf(pos, sizeof pos, "%.3f%%", span == 0 ? 0.0 : 100.0 * static_cast<double>(ms) / span);
            return std::string(pos);
        };
        out_ += "<div class=\"axis\">";
        for (const ReportLabel &label : s.labels)
            out_ += "<span class=\"tick label-tick\" style=\"left:" + left(label.time_ms) + "\" title=\"label " +
                    format_stream_time(label.time_ms) + "\"></span>";
        // figures_ runs on across services. timeline() writes each slide's figure once and in this
        // same order, so the number equals the figure's position in the page.
        for (const ReportSlide &slide : s.slides)
            out_ += "<span class=\"tick slide-tick\" style=\"left:" + left(slide.time_ms) + "\" title=\"slide " +
                    format_stream_time(slide.time_ms) + "\" data-slide=\"" + number(figures_++) + "\"></span>";
        out_ += "</div>";
    }

    void timeline(const ServiceReport &s) {
        out_ +=
            "<table "
            "class=\"timeline\"><thead><tr><th>Time</th><th>Label</th><th>Slides</th></tr></thead><tbody>\n";
        // Each slide goes with the label on air when it was completed.
        size_t next_slide = 0;
        // Counts the leading slides completed before the first label, or all slides when there is
        // no label. A slide with the same time as the first label is not counted and goes to that
        // label's row.
        const size_t first_label_time_slides = [&] {
            size_t n = 0;
            while (n < s.slides.size() && (s.labels.empty() || s.slides[n].time_ms < s.labels[0].time_ms)) ++n;
            return n;
        }();
        if (first_label_time_slides > 0) {
            // One row holds all these slides and shows the time of the first. next_slide then
            // stands at the first slide left for the rows below.
            out_ += "<tr class=\"pre\"><td class=\"time\">" + format_stream_time(s.slides[0].time_ms) +
                    "</td><td class=\"text\">" + (s.labels.empty() ? "(no label sent)" : "(before the first label)") +
                    "</td><td class=\"slides\">";
            for (; next_slide < first_label_time_slides; ++next_slide) slide(s.slides[next_slide]);
            out_ += "</td></tr>\n";
        }
        // Label rows and clear-display rows in the order they came; each
        // row takes the slides until the next.
        size_t next_clear = 0;
        // A clear comes next once as many labels as it has before it have been written: with
        // labels_before = 1 it goes after labels[0] and ahead of labels[1]. This relies on clears
        // being in order and on labels_before not exceeding the number of labels.
        const auto clear_first = [&](size_t label) {
            return next_clear < s.clears.size() && s.clears[next_clear].labels_before <= label;
        };
        // Each pass writes one row and advances either i or next_clear; the loop ends when both
        // lists are used up.
        for (size_t i = 0; i < s.labels.size() || next_clear < s.clears.size();) {
            if (clear_first(i)) {
                out_ += "<tr class=\"clear\"><td class=\"time\">" + format_stream_time(s.clears[next_clear++].time_ms) +
                        "</td><td class=\"text empty\">(display cleared)";
            } else {
                const ReportLabel &label = s.labels[i++];
                out_ += "<tr class=\"label\"><td class=\"time\">" + format_stream_time(label.time_ms) +
                        "</td><td class=\"text\">" + label_html(label);
                if (label.artist || label.title) {
                    out_ += "<div class=\"dlplus\">";
                    if (label.artist) {
                        out_ += "Artist <b>";
                        html_escape_append(out_, *label.artist);
                        out_ += "</b> ";
                    }
                    if (label.title) {
                        out_ += "Title <b>";
                        html_escape_append(out_, *label.title);
                        out_ += "</b>";
                    }
                    out_ += "</div>";
                }
            }
            out_ += "</td><td class=\"slides\">";
            // i and next_clear have already moved on, so they describe the following row here. The
            // last row has no end time and takes all remaining slides, which is why none is
            // dropped.
            const bool last = i >= s.labels.size() && next_clear >= s.clears.size();
            const uint64_t next_time = last ? 0 : clear_first(i) ? s.clears[next_clear].time_ms : s.labels[i].time_ms;
            // The comparison is strict: a slide completed at the very time of the next row belongs
            // to that row.
            while (next_slide < s.slides.size() && (last || s.slides[next_slide].time_ms < next_time))
                slide(s.slides[next_slide++]);
            out_ += "</td></tr>\n";
        }
        // A row of its own keeps the table from being empty; clear rows may already stand above
        // it.
        if (s.labels.empty() && s.slides.empty())
            out_ += "<tr><td></td><td class=\"empty\">No label or slide was decoded.</td><td></td></tr>\n";
        out_ += "</tbody></table>\n";
    }

    void meta_row(const char *name, const std::string &escaped_value) {
        out_ += "<dt>";
        out_ += name;
        out_ += "</dt><dd>" + escaped_value + "</dd>";
    }

    // Writes the thumbnail with its parameters in a hidden list beside it. data-full carries the
    // image index that templates() uses in its ids, so repeated slides share one full image.
    void slide(const ReportSlide &slide) {
        // An index outside refs leaves src empty, and the figure still appears, so the numbering
        // of the slide ticks holds.
        const ImageRef *ref = slide.image < refs_.size() ? &refs_[slide.image] : nullptr;
        const std::string time = format_stream_time(slide.time_ms);
        out_ += "<figure class=\"slide\" tabindex=\"0\" role=\"button\" data-full=\"" + number(slide.image) +
                "\"><img class=\"thumb\" decoding=\"async\" alt=\"";
        // The alternative text falls back to the slide's time when it has no name.
        html_escape_append(out_, slide.content_name ? *slide.content_name : "slide at " + time);
        out_ += "\" src=\"";
        if (ref != nullptr) out_ += ref->thumb_src;
        out_ += "\"";
        // Giving the size up front reserves the space before the image is decoded; with 0, the
        // style sheet decides.
        if (ref != nullptr && ref->thumb_width > 0)
            out_ += " width=\"" + number(ref->thumb_width) + "\" height=\"" + number(ref->thumb_height) + "\"";
        out_ += "><figcaption>" + time + "</figcaption><div class=\"meta\" hidden><dl>";
        meta_row("Time", time + " (frame " + number(slide.frame) + ")");
        meta_row("ContentName", slide.content_name ? html_escape(*slide.content_name) : "(none)");
        meta_row("Size", grouped(slide.size) + " bytes");
        meta_row("Pixel size", slide.width && slide.height ? number(static_cast<uint64_t>(*slide.width)) + " \u00d7 " +
                                                                 number(static_cast<uint64_t>(*slide.height))
                                                           : "(not readable)");
        if (slide.format)
            meta_row("Format", *slide.format == "png"    ? "PNG"
                               : *slide.format == "jpeg" ? "JPEG"
                                                         : html_escape(*slide.format));
        // A negative id gets no row.
        if (slide.transport_id >= 0) meta_row("Transport id", number(static_cast<uint64_t>(slide.transport_id)));
        if (slide.category || slide.category_title) {
            // Parts are added as they are present: category 3 with slide id 5 and title News reads
            // "3 / slide 5 News".
            std::string category = slide.category ? number(static_cast<uint64_t>(*slide.category)) : "";
            if (slide.slide_id) category += " / slide " + number(static_cast<uint64_t>(*slide.slide_id));
            if (slide.category_title) {
                if (!category.empty()) category += " ";
                category += html_escape(*slide.category_title);
            }
            meta_row("Category", category);
        }
        if (slide.click_through_url) {
            // A rejected URL is still shown, as escaped text without a link, so the reader can see
            // what was sent.
            const auto url = safe_http_url(*slide.click_through_url);
            std::string link;
            if (url) {
                link = "<a href=\"" + html_escape(*url) + "\" rel=\"noopener noreferrer\" target=\"_blank\">" +
                       html_escape(*url) + "</a>";
            } else {
                link = html_escape(*slide.click_through_url) + " (not a web link: not linked)";
            }
            meta_row("Link", link);
        }
        if (slide.image < report_.images.size()) meta_row("SHA-256", report_.images[slide.image].sha256);
        out_ += "</dl></div></figure>";
    }

    // Content of a template element is inert: the browser does not load or show these images until
    // a script copies them into the document. The position in refs gives the id.
    void templates() {
        for (size_t i = 0; i < refs_.size(); ++i) {
            out_ += "<template id=\"full-" + number(i) + "\"><img class=\"full\" alt=\"\" src=\"";
            out_ += refs_[i].full_src;
            out_ += "\"></template>\n";
        }
    }

    const Report &report_;
    const std::vector<ImageRef> &refs_;
    std::string out_;
    uint64_t figures_ = 0;  // slide ticks so far: the index of the slide's figure in the page
};

// Asset names are their content's digest: one already there with the
// same size is the same file.
bool write_asset(const std::string &path, ByteSpan bytes, std::string &error) {
    std::error_code ec;
    // The overloads taking an error code do not throw; if the file cannot be examined, the test
    // fails and the asset is written.
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == bytes.size() && !ec) return true;
    // Not durable: syncing many small files would be slow, and the rename still keeps a
    // half-written asset from appearing under its name.
    return write_file_atomically(path, bytes, error, false);
}

}  // namespace

// Fills refs in the order of report.images, so the same index works in both. On failure it stops
// at once: refs may hold just the first entries, and assets already written stay in place.
bool prepare_images(const Report &report, const std::string &page_path, const std::string &assets_dir,
                    std::vector<ImageRef> &refs, std::string &error) {
    refs.clear();
    refs.reserve(report.images.size());
    std::string href_prefix;
    if (!assets_dir.empty()) {
        std::error_code ec;
        fs::create_directories(assets_dir, ec);
        if (ec || !fs::is_directory(assets_dir)) {
            error = "cannot create the assets folder '" + assets_dir +
                    "': " + (ec ? ec.message() : std::string("not a folder"));
            return false;
        }
        // weakly_canonical accepts a page that does not exist yet. Both paths are made absolute
        // and resolved in the same way, or the relative path between them could be wrong. For a
        // page in out and assets in out/my files, the prefix becomes "my%20files/".
        const fs::path page_dir = fs::weakly_canonical(fs::absolute(page_path)).parent_path();
        const fs::path rel = fs::relative(fs::weakly_canonical(fs::absolute(assets_dir)), page_dir, ec);
        if (ec || rel.empty()) {
            error = "cannot reach the assets folder '" + assets_dir + "' from the page's folder";
            return false;
        }
        href_prefix = path_url(rel.generic_string()) + "/";
    }
    Thumbnailer thumbnailer;
    // Pixel sizes by image, for thumbnails that are the image itself.
    std::vector<std::pair<int, int>> sizes(report.images.size());
    // Pixel sizes are stored with slides, not images, so they are gathered by image index. If
    // several slides share an image, the last one with a size sets it.
    for (const auto &s : report.services)
        for (const auto &slide : s.slides)
            if (slide.image < sizes.size() && slide.width && slide.height)
                sizes[slide.image] = {*slide.width, *slide.height};

    for (size_t i = 0; i < report.images.size(); ++i) {
        const SlideImage &image = report.images[i];
        const ByteSpan body(image.bytes);
        const ImageKind kind = image_kind(body);
        // Just bodies recognised as JPEG are scaled; PNG and unknown images serve as their own
        // thumbnail.
        const auto thumb =
            kind.extension[0] == 'j' ? thumbnailer.make(body, kThumbWidth, kThumbHeight) : std::optional<Thumbnail>();
        ImageRef ref;
        if (thumb) {
            ref.thumb_width = thumb->width;
            ref.thumb_height = thumb->height;
            // The display size is the thumbnail's own size fitted into the box, so a thumbnail
            // larger than the box is still shown within it.
            fit_box(thumb->width, thumb->height, ref.thumb_width, ref.thumb_height);
        } else {
            fit_box(sizes[i].first, sizes[i].second, ref.thumb_width, ref.thumb_height);
        }
        if (assets_dir.empty()) {
            ref.full_src = data_uri(kind.mime, body);
            // Without a thumbnail the full data is embedded again in each figure that shows it,
            // besides its copy in the template.
            ref.thumb_src = thumb ? data_uri("image/jpeg", ByteSpan(thumb->jpeg)) : ref.full_src;
        } else {
            // Named by content: a report written again reuses its files.
            const std::string stem = image.sha256.substr(0, 16);
            const std::string full = "slide-" + stem + "." + kind.extension;
            if (!write_asset((fs::path(assets_dir) / full).string(), body, error)) return false;
            ref.full_src = href_prefix + full;
            // Stands as the default until a thumbnail file has been written.
            ref.thumb_src = ref.full_src;
            if (thumb) {
                const std::string small = "thumb-" + stem + ".jpg";
                if (!write_asset((fs::path(assets_dir) / small).string(), ByteSpan(thumb->jpeg), error)) return false;
                ref.thumb_src = href_prefix + small;
            }
        }
        refs.push_back(std::move(ref));
    }
    return true;
}

std::string render_html_report(const Report &report, const std::vector<ImageRef> &refs) {
    return PageWriter(report, refs).render();
}

bool write_html_report(const Report &report, const std::string &page_path, const std::string &assets_dir,
                       std::string &error) {
    std::vector<ImageRef> refs;
    // Assets are written before the page, so a failure here leaves an existing page as it was, and
    // a new page appears only after the files it refers to.
    if (!prepare_images(report, page_path, assets_dir, refs, error)) return false;
    const std::string page = render_html_report(report, refs);
    // durable keeps its default of true here, unlike for the assets.
    return write_file_atomically(page_path, ByteSpan(reinterpret_cast<const uint8_t *>(page.data()), page.size()),
                                 error);
}

}  // namespace korvane::tool
