// What the report tests share: a scratch folder, streams made with
// build-stream from hostile or demo material, and the page opened in
// headless Chromium with its verdict read back.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace korvane::test::report {

// Labels and slide names no page may turn into markup or script.
extern const std::vector<std::string> kHostileLabels;
extern const std::vector<std::string> kHostileSlideNames;  // file names, hence ContentNames

// A fresh folder, removed when the test program ends.
std::string scratch(const std::string &name);

// build-stream of the given labels and of copies of the example slides
// named as given (the example JPEGs in turn); false with the tool's error.
bool build_stream(const std::string &folder, const std::vector<std::string> &labels,
                  const std::vector<std::string> &slide_names, const std::string &out, std::string &error);

// Occurrences of needle in text.
size_t count(const std::string &text, const std::string &needle);

std::string read_text(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);

// The page's service sections by their data-service key (an SId), each
// from its <section to its </section>.
std::map<std::string, std::string> service_sections(const std::string &html);
// The values of the slide parameter rows named dt ("Transport id",
// "SHA-256") in html, in page order.
std::vector<std::string> slide_values(const std::string &html, const std::string &dt);

// The first delivery of each transport id in a manifest's expected_slides
// (a re-sent object is not delivered again while it holds its slot).
std::vector<nlohmann::json> first_deliveries(const nlohmann::json &expected_slides);

// Chromium's path (KORVANE_CHROMIUM, else chromium on PATH), or nothing.
std::optional<std::string> chromium();

struct BrowserRun {
    bool ran = false;        // the browser ended normally and the page wrote its verdict
    nlohmann::json verdict;  // what the page wrote into #korvane-verdict
    std::string log;         // the browser's standard error
    std::string failure;     // why ran is false
};

// Opens page (with "#fragment" when not empty) headless: a fresh profile,
// no network services, and virtual time, so that the DOM is read once the
// page has loaded and nothing it started is pending.
BrowserRun open_in_browser(const std::string &browser, const std::string &page, const std::string &fragment = "");

}  // namespace korvane::test::report
