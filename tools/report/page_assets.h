// The fixed parts of the report page: its style sheet and its two scripts.
#pragma once

namespace korvane::tool {

extern const char kReportStyle[];
// In <head>, before anything else runs: collects script errors, failed
// loads, blocked content and console errors into window.korvaneErrors.
extern const char kReportErrorScript[];
// At the end of <body>: the full-size viewer and the load verdict.
extern const char kReportViewerScript[];

}  // namespace korvane::tool
