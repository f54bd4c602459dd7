#!/usr/bin/env bash
# What a report of a long recording costs: the time `korvane report` takes to
# write it and the time a browser takes to open it.
#
#  1. A one-hour stream made by `korvane build-stream` (the demo's labels and
#     slides, a label every 10 s, a slide every 20 s): `korvane report`
#     wall time, embedded and with --assets (median of RUNS).
#  2. The four-service ensemble hour of the benchmark BM_ReportFourServiceHour
#     (720 distinct slides, 1440 labels; no ensemble input is decoded yet, so
#     the page is built from a synthetic report): its write time.
#  3. Each page opened in headless Chromium: the page's own time from
#     navigation to its load event (all thumbnails decoded), and the wall
#     time of a browser process that opens and paints it (a screenshot),
#     against the same for an empty page (the browser's own start).
#
# Usage: bench/report_speed.sh
# Environment: KORVANE (the tool; default build/default/tools/korvane),
#              KORVANE_BENCH (default build/default/bench/korvane_bench),
#              RUNS (default 5).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tool=${KORVANE:-$root/build/default/tools/korvane}
bench=${KORVANE_BENCH:-$root/build/default/bench/korvane_bench}
runs=${RUNS:-5}
[ -x "$tool" ] || { echo "report_speed: no korvane tool at $tool (build first, or set KORVANE)" >&2; exit 1; }
command -v chromium >/dev/null || { echo "report_speed: no chromium (scripts/deps.sh --browser)" >&2; exit 1; }

work=$(mktemp -d /tmp/korvane-report-speed-XXXXXX)
trap 'rm -rf "$work"' EXIT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Runs "$@" RUNS times; prints the median wall time in ms.
time_ms() {
  for _ in $(seq "$runs"); do
    local t0; t0=$(now_ms)
    "$@" >/dev/null 2>&1
    echo $(( $(now_ms) - t0 ))
  done | median
}

sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
# Opens a page headless; prints "<load_ms> <open_ms>": the page's own
# navigation-to-load time (read from its DOM) and the wall time of the
# browser process that loads, lays out and paints it into a 1000x700
# screenshot (medians; "-" for a page without a verdict).
browser_ms() {
  local page=$1 loads=() walls=()
  for i in $(seq "$runs"); do
    local profile="$work/profile-$i" t0 dom load
    local flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
                 --disable-component-update --disable-sync "${sandbox[@]}")
    rm -rf "$profile"
    dom=$(chromium "${flags[@]}" --user-data-dir="$profile" --dump-dom "file://$page" 2>/dev/null)
    load=$(grep -o '"load_ms":[0-9]*' <<<"$dom" | cut -d: -f2 || true)
    [ -z "$load" ] || loads+=("$load")
    rm -rf "$profile"
    t0=$(now_ms)
    chromium "${flags[@]}" --user-data-dir="$profile" --window-size=1000,700 --screenshot="$work/shot.png" \
      "file://$page" >/dev/null 2>&1
    walls+=($(( $(now_ms) - t0 )))
  done
  local load_median=-
  [ ${#loads[@]} -eq 0 ] || load_median=$(printf '%s\n' "${loads[@]}" | median)
  echo "$load_median $(printf '%s\n' "${walls[@]}" | median)"
}

cd "$root/examples"
"$tool" build-stream --rate 48 --bitrate 128 --mode stereo --xpad variable --xpad-size 46 \
  --labels labels.txt --label-hold 10 --charset utf-8 \
  --slides slide1-sunset.jpg slide2-bars.jpg slide3-rings.jpg --slide-interval 20 \
  --duration 3600 -o "$work/hour.mp2" 2>/dev/null
cd "$work"

embedded_ms=$(time_ms "$tool" report hour.mp2 -o hour.html)
assets_ms=$(time_ms "$tool" report hour.mp2 -o hour-assets.html --assets hour-assets)
echo '<!DOCTYPE html><html><head><meta charset="utf-8"><title>empty</title></head><body></body></html>' >empty.html

four_embedded=n/a four_assets=n/a
if [ -x "$bench" ] && KORVANE_BENCH_REPORT_PAGE="$work/four.html" "$bench" --benchmark_filter='ReportFourServiceHour' \
     --benchmark_format=csv >bench.csv 2>/dev/null && grep -q 'FourServiceHour' bench.csv; then
  four_embedded=$(awk -F, '/BM_ReportFourServiceHour\//{printf "%.0f", $3}' bench.csv)
  four_assets=$(awk -F, '/BM_ReportFourServiceHourAssets\//{printf "%.0f", $3}' bench.csv)
fi

size_mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN{printf "%.1f", b/1e6}'; }
printf '%-46s %8s %10s %12s %12s\n' "page" "MB" "write ms" "load ms" "open ms"
read -r load wall < <(browser_ms "$work/empty.html")
printf '%-46s %8s %10s %12s %12s\n' "empty page (browser start)" "0.0" "-" "$load" "$wall"
read -r load wall < <(browser_ms "$work/hour.html")
printf '%-46s %8s %10s %12s %12s\n' "1 service, 1 h, embedded" "$(size_mb hour.html)" "$embedded_ms" "$load" "$wall"
read -r load wall < <(browser_ms "$work/hour-assets.html")
printf '%-46s %8s %10s %12s %12s\n' "1 service, 1 h, --assets" "$(size_mb hour-assets.html)" "$assets_ms" "$load" "$wall"
if [ -f four.html ]; then
  read -r load wall < <(browser_ms "$work/four.html")
  printf '%-46s %8s %10s %12s %12s\n' "4 services, 1 h, 720 distinct slides, embedded" "$(size_mb four.html)" \
    "$four_embedded" "$load" "$wall"
  read -r load wall < <(browser_ms "$work/four.html-assets.html")
  printf '%-46s %8s %10s %12s %12s\n' "4 services, 1 h, 720 distinct slides, --assets" \
    "$(size_mb four.html-assets.html)" "$four_assets" "$load" "$wall"
fi
