/*
 * Supplies the report tests with inputs and with ways to read the result. Scratch folders are made
 * first, hostile labels and renamed example JPEGs are written into them, and the build-stream tool
 * turns these into a stream. A finished page is then examined either as plain text, by string
 * search, or in headless Chromium, whose dumped DOM carries a JSON verdict. Each scratch folder is
 * recorded in one process-wide list that deletes them at exit, so paths handed to a test stay
 * valid for the whole run.
 */
#include "report_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/tool_process.h"

namespace korvane::test::report {

namespace fs = std::filesystem;

const std::vector<std::string> kHostileLabels = {
    "<script>alert('label')</script>",      "\"><img src=x onerror=alert(1)>",
    "javascript:alert(document.cookie)",    "</td></tr></table><h1>forged</h1>",
    "Tom & Jerry &amp; &lt;b&gt; 'quoted'", "<!-- ]]> <style>body{display:none}</style>",
};

// build_stream appends each name to its folder and copies a JPEG there, so a slash would point
// into a subfolder that does not exist. That is why the script name uses a data: source and has no
// closing tag.
const std::vector<std::string> kHostileSlideNames = {
    "\"><img src=x onerror=alert(2)>.jpg",
    "<script src=data:,alert('name')>.jpg",  // no '/': a file name
    "javascript:alert(3).jpg",
};

namespace {
struct Folders {
    std::vector<fs::path> paths;
    // Runs during static destruction. The error_code overload keeps a failed removal from throwing
    // out of a destructor, which would end the program with std::terminate.
    ~Folders() {
        std::error_code ec;
        for (const auto &p : paths) fs::remove_all(p, ec);
    }
};
Folders g_folders;

// Makes one shell word of s. Nothing is special inside single quotes except the quote itself, so
// each one closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
}  // namespace

std::string scratch(const std::string &name) {
    // The process id keeps test programs running side by side apart. Within one process the same
    // name gives the same folder, and a second call wipes what the first one held.
    const fs::path dir = fs::path(::testing::TempDir()) / ("korvane-report-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    g_folders.paths.push_back(dir);
    return dir.string();
}

bool build_stream(const std::string &folder, const std::vector<std::string> &labels,
                  const std::vector<std::string> &slide_names, const std::string &out, std::string &error) {
    static const char *const kExamples[] = {"slide1-sunset.jpg", "slide2-bars.jpg", "slide3-rings.jpg"};
    std::vector<std::string> args = {
        "build-stream", "--xpad-size", "46", "--label-hold", "2", "--slide-interval", "3", "-o", out};
    if (!labels.empty()) {
        const std::string path = folder + "/labels.txt";
        std::ofstream file(path, std::ios::binary);
        // One label takes one line, so a label must not contain a line break. The stream closes at
        // the end of this block, which puts the labels on disk before the tool runs.
        for (const auto &l : labels) file << l << '\n';
        args.insert(args.end(), {"--labels", path});
    }
    if (!slide_names.empty()) {
        args.push_back("--slides");
        for (size_t i = 0; i < slide_names.size(); ++i) {
            const fs::path target = fs::path(folder) / slide_names[i];
            // A fourth slide gets the first example again. If a name occurs twice, the later copy
            // overwrites the earlier one and both arguments then name the same bytes.
            fs::copy_file(fs::path(KORVANE_SOURCE_DIR) / "examples" / kExamples[i % 3], target,
                          fs::copy_options::overwrite_existing);
            args.push_back(target.string());
        }
    }
    const ToolResult run = run_tool(args);
    error = run.err;
    return run.exit_code == 0;
}

// Counts occurrences that do not overlap: "aa" is found twice in "aaaa" and once in "aaa". The
// needle must not be empty, because the search moves on by its length.
size_t count(const std::string &text, const std::string &needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

// A file that cannot be opened reads as an empty string, so callers see no difference between
// missing and empty.
std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::optional<std::string> chromium() {
    if (const char *env = std::getenv("KORVANE_CHROMIUM"); env != nullptr && *env != '\0') {
        // A variable that is set decides alone: if it names nothing executable the answer is none,
        // without a look at PATH. An empty variable counts as unset.
        if (::access(env, X_OK) == 0) return std::string(env);
        return std::nullopt;
    }
    const char *path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The bound includes the size so that an empty last entry is still visited. With "/a:" the
    // second round starts at 3, the length, finds an empty entry and tries the current directory.
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/chromium";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

BrowserRun open_in_browser(const std::string &browser, const std::string &page, const std::string &fragment) {
    BrowserRun run;
    // The random part separates calls within this process, so that each one starts with an empty
    // browser profile.
    const std::string folder = scratch("browser-" + std::to_string(std::rand()));
    const std::string profile = folder + "/profile";
    fs::create_directories(profile);
    // The time limit turns a hung browser into a nonzero exit status, which is reported below as a
    // failure.
    std::string cmd = "timeout 90 " + quote(browser) +
                      " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                      " --disable-component-update --disable-sync --enable-logging=stderr --v=0"
                      " --user-data-dir=" +
                      quote(profile);
    // The sandbox cannot start as root; an ordinary user keeps it.
    if (::geteuid() == 0) cmd += " --no-sandbox";
    std::string url = "file://" + fs::absolute(page).string();
    if (!fragment.empty()) url += "#" + fragment;
    cmd += " --virtual-time-budget=10000 --dump-dom " + quote(url);
    cmd += " >" + quote(folder + "/dom.html") + " 2>" + quote(folder + "/log.txt");
    const int status = std::system(cmd.c_str());
    run.log = read_text(folder + "/log.txt");
    // std::system returns a wait status, not an exit code, and the message prints it raw: exit
    // code 124 from timeout appears as 31744, which is 124 * 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        run.failure = "the browser failed (status " + std::to_string(status) + "): " + run.log;
        return run;
    }
    const std::string dom = read_text(folder + "/dom.html");
    // Must match the serialised DOM character for character, including the attribute order and the
    // empty value that a boolean attribute is given.
    const std::string open = "<output id=\"korvane-verdict\" hidden=\"\">";
    const size_t begin = dom.find(open);
    const size_t end = begin == std::string::npos ? begin : dom.find("</output>", begin);
    if (end == std::string::npos) {
        run.failure = "no verdict element in the DOM";
        return run;
    }
    // Text content as serialised: & < > are escaped.
    std::string text = dom.substr(begin + open.size(), end - begin - open.size());
    std::string json;
    // One pass from left to right, so nothing is decoded twice: "&amp;lt;" becomes "&lt;" and
    // stays so.
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 5, "&amp;") == 0) {
            json += '&';
            i += 5;
        } else if (text.compare(i, 4, "&lt;") == 0) {
            json += '<';
            i += 4;
        } else if (text.compare(i, 4, "&gt;") == 0) {
            json += '>';
            i += 4;
        } else {
            json += text[i++];
        }
    }
    if (json.empty()) {
        run.failure = "the page wrote no verdict (its script did not run to its end)";
        return run;
    }
    // With exceptions turned off, bad JSON comes back as a discarded value instead of a throw.
    run.verdict = nlohmann::json::parse(json, nullptr, false);
    if (run.verdict.is_discarded()) {
        run.failure = "the verdict is not JSON: " + json;
        return run;
    }
    run.ran = true;
    return run;
}

std::map<std::string, std::string> service_sections(const std::string &html) {
    std::map<std::string, std::string> sections;
    const std::string open = "<section class=\"service\"";
    for (size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
        const size_t end = html.find("</section>", at);
        const size_t key = html.find("data-service=\"", at);
        // A key found beyond this section's end belongs to a later section; the scan then stops
        // with what it has so far.
        if (end == std::string::npos || key == std::string::npos || key > end) break;
        const size_t key_end = html.find('"', key + 14);
        // 14 is the length of the data-service=" prefix. If a key occurs twice, the later section
        // replaces the earlier one.
        sections[html.substr(key + 14, key_end - key - 14)] = html.substr(at, end - at);
    }
    return sections;
}

std::vector<std::string> slide_values(const std::string &html, const std::string &dt) {
    std::vector<std::string> values;
    const std::string row = "<dt>" + dt + "</dt><dd>";
    for (size_t at = html.find(row); at != std::string::npos; at = html.find(row, at + 1)) {
        const size_t from = at + row.size();
        // Values are returned as they stand in the HTML, with entities not decoded.
        values.push_back(html.substr(from, html.find("</dd>", from) - from));
    }
    return values;
}

std::vector<nlohmann::json> first_deliveries(const nlohmann::json &expected_slides) {
    std::vector<nlohmann::json> first;
    // Each entry must hold the flag as a boolean: get throws on another type, and a const object
    // cannot have a missing key added.
    for (const nlohmann::json &s : expected_slides)
        if (!s["repeat_of_delivered_transport_id"].get<bool>()) first.push_back(s);
    return first;
}

}  // namespace korvane::test::report
