// The report as one HTML page: inline styles and scripts, no network. The
// slides are embedded as data: URIs, or written to an assets folder beside
// the page and referenced relatively. The timeline shows small thumbnails
// (scaled JPEGs); a click shows the full slide with its parameters.
//
// Everything the broadcast sent is escaped, links are only http(s), and a
// Content-Security-Policy lets only the page's own two scripts run (by
// their digests), so that even markup slipped past the escaping would stay
// inert.
//
// After loading, the page writes a JSON verdict into the element
// #korvane-verdict: {"labels","slides","decoded","minutes","load_ms",
// "scripts","images","errors"} (label rows, thumbnails, thumbnails that
// decoded, reception minutes, milliseconds from navigation to load, script
// and image elements, and script or resource errors seen), which the
// browser tests and the speed script read. A page opened at #slide-N opens
// the N-th slide (from 0) in the viewer at load, and the verdict gains
// "viewer": {"open","width","height","text"} (the full image's natural
// size, the parameters shown).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/report/report_collector.h"

namespace korvane::tool {

// Where the page finds one distinct slide image and its thumbnail: data:
// URIs or relative URLs, ready for a src attribute.
struct ImageRef {
    std::string full_src;
    std::string thumb_src;
    int thumb_width = 0;  // 0: unknown (CSS sizes the image)
    int thumb_height = 0;
};

// The thumbnails' pixel box (shown at 120 x 90 CSS pixels: sharp on dense screens).
constexpr int kThumbWidth = 160;
constexpr int kThumbHeight = 120;

// Thumbnails and references for every image of report: embedded when
// assets_dir is empty, else written to assets_dir (created when missing)
// and referenced relative to the folder of page_path. False with a reason
// when an asset cannot be written.
bool prepare_images(const Report &report, const std::string &page_path, const std::string &assets_dir,
                    std::vector<ImageRef> &refs, std::string &error);

// The page; refs has one entry per report.images.
std::string render_html_report(const Report &report, const std::vector<ImageRef> &refs);

// prepare_images, render and write page_path atomically.
bool write_html_report(const Report &report, const std::string &page_path, const std::string &assets_dir,
                       std::string &error);

}  // namespace korvane::tool
