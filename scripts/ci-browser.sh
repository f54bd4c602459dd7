#!/usr/bin/env bash
# The report in a real browser: installs Debian's chromium (large, so only
# here), builds, runs the browser tests (none may skip for want of a
# browser; the ensemble page skips without the reference streams), and
# writes the demo stream's report and a screenshot of it to
# build/artifacts/ (not committed).
#
# KORVANE_SCREENSHOT=path writes the screenshot (1000 x 700, reduced to a
# palette) there instead: the README's docs/report-demo.png is made so.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --browser
command -v chromium >/dev/null || { echo "ci-browser: chromium did not install" >&2; exit 1; }

cmake --preset default
cmake --build --preset default -j "$(nproc)"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Verbose, so that a test's reason to skip is in the log: none may skip for
# want of a browser (one may for want of the reference streams beside the
# repository, as every test of a reference file does).
ctest --preset default -R 'ReportInBrowser' --no-tests=error -V > "$log" 2>&1 || { cat "$log"; exit 1; }
grep -E '^[0-9]+/[0-9]+ Test|tests passed' "$log"
if grep -q 'no chromium on PATH' "$log"; then
  echo "ci-browser: the browser tests skipped although chromium is installed" >&2
  exit 1
fi

artifacts=build/artifacts
mkdir -p "$artifacts"
build/default/tools/korvane report examples/demo.mp2 -o "$artifacts/demo-report.html"
shot=${KORVANE_SCREENSHOT:-$artifacts/demo-report.png}
profile=$(mktemp -d)
trap 'rm -f "$log"; rm -rf "$profile"' EXIT
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$profile" "${sandbox[@]}" \
  --hide-scrollbars --window-size=1000,700 --screenshot="$(realpath -m "$shot")" \
  "file://$(realpath "$artifacts/demo-report.html")" 2>/dev/null
[ -s "$shot" ] || { echo "ci-browser: no screenshot written" >&2; exit 1; }
pngquant --quality=70-90 --speed 1 --strip --force --output "$shot" "$shot"
echo "ci-browser: screenshot $shot"
