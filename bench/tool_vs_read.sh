#!/usr/bin/env bash
# What the korvane tool costs on an hour of audio: `korvane decode --json` on a
# one-hour 128 kbit/s 48 kHz stream (about 58 MB) against merely reading the
# same file, both from the page cache. Prints both times and their ratio.
# CODEC=dabplus: a one-hour 96 kbit/s DAB+ sub-channel stream instead (about
# 43 MB); DAMAGE=P then damages P percent of its superframes with bursts the
# Reed-Solomon code corrects (4 x s bytes each, spread over the stream).
#
# Usage: bench/tool_vs_read.sh [STREAM]
#   STREAM   an MP2 stream to decode; without it a one-hour stream is made by
#            `korvane build-stream` (or, when that fails, by repeating a
#            shared reference stream up to the same size).
# Environment: KORVANE (the tool; default build/default/tools/korvane),
#              RUNS (timed runs per command, default 30),
#              CACHE (reread, the default: drop the file from the page cache
#              and read it back first; as-is: leave the cache as it is).
# Uses hyperfine when installed (Debian: apt-get install -y hyperfine), else a
# loop over `date +%s%N` taking the median.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tool=${KORVANE:-$root/build/default/tools/korvane}
runs=${RUNS:-30}
shared=${KORVANE_SHARED_DIR:-$root/../shared}
codec=${CODEC:-mp2}
kbps=128
[ "$codec" = dabplus ] && kbps=96
hour_bytes=$((kbps * 1000 / 8 * 3600))  # 57,600,000 (DAB+: 43,200,000)

[ -x "$tool" ] || { echo "tool_vs_read: no korvane tool at $tool (build first, or set KORVANE)" >&2; exit 1; }

work=$(mktemp -d /tmp/korvane-tool-vs-read-XXXXXX)
trap 'rm -rf "$work"' EXIT

stream=${1:-}
made_by="given"
if [ -z "$stream" ]; then
    stream=$work/hour.$codec
    printf '%s\n' "Morning show with the news at eight" "Traffic: all roads clear" \
        "Now playing: a test tone" "Wetterbericht: 12 °C, leichter Regen" >"$work/labels.txt"
    slides=()
    for f in "$shared"/streams/slides/*.jpg "$root"/examples/*.jpg; do [ -f "$f" ] && slides+=("$f"); done
    slide_args=()
    [ ${#slides[@]} -gt 0 ] && slide_args=(--slides "${slides[@]}" --slide-interval 20)
    codec_args=(--rate 48 --bitrate 128)
    [ "$codec" = dabplus ] && codec_args=(--codec dabplus --bitrate 96)
    if "$tool" build-stream -o "$stream" "${codec_args[@]}" --xpad variable --xpad-size 56 \
        --labels "$work/labels.txt" --label-hold 8 "${slide_args[@]}" --duration 3600 \
        >"$work/build.log" 2>&1 && [ -s "$stream" ]; then
        made_by="korvane build-stream $codec, 3600 s, ${#slides[@]} slides"
    else
        # Whole frames repeat cleanly: concatenate a reference stream.
        seed=$shared/streams/stereo80-sls.mp2
        [ "$codec" = dabplus ] && seed=$shared/streams/dabp-public-88k.dabp
        [ -f "$seed" ] || { echo "tool_vs_read: build-stream failed and $seed is absent" >&2; cat "$work/build.log" >&2; exit 1; }
        : >"$stream"
        while [ "$(stat -c %s "$stream")" -lt "$hour_bytes" ]; do cat "$seed" >>"$stream"; done
        made_by="repeated $(basename "$seed") (build-stream unavailable)"
    fi
fi

if [ "$codec" = dabplus ] && [ "${DAMAGE:-0}" != 0 ]; then
    # Superframes of 120 x 12 bytes; every (100 / DAMAGE)-th one gets a burst.
    python3 - "$stream" "$DAMAGE" <<'PY'
import sys
path, percent = sys.argv[1], float(sys.argv[2])
data = bytearray(open(path, 'rb').read())
length, step = 1440, max(1, round(100 / percent))
for sf in range(0, len(data) // length, step):
    for i in range(48):
        data[sf * length + 200 + i] ^= 0x5A
open(path, 'wb').write(data)
PY
    made_by="$made_by, ${DAMAGE}% of superframes damaged"
fi

bytes=$(stat -c %s "$stream")
# Into the page cache as a recording sits there: written out, dropped from the
# cache and read back, so that the kernel holds it in the folios its read-ahead
# makes. A file only just written in small pieces sits in 4 KiB folios, which
# cost every reader that maps it more (CACHE=as-is keeps that state).
if [ "${CACHE:-reread}" = reread ]; then
    sync "$stream"
    dd if="$stream" iflag=nocache count=0 status=none
fi
cat "$stream" >/dev/null
echo "stream: $stream ($bytes bytes; $made_by; page cache: ${CACHE:-reread})"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"


if command -v hyperfine >/dev/null 2>&1; then
    # Without a shell (-N): a shell's start-up, subtracted again, would add
    # more noise than a 10 ms command can bear. hyperfine discards the output.
    hyperfine -N --style basic --warmup 3 --runs "$runs" --export-json "$work/times.json" \
        -n decode "'$tool' decode --json '$stream'" -n read "cat '$stream'" >&2
    read -r decode_s read_s < <(python3 -c '
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
print(r["decode"], r["read"])' "$work/times.json")
else
    median() {
        local cmd=$1 i t0 t1
        : >"$work/t"
        for i in 1 2; do sh -c "$cmd" 2>/dev/null; done
        for ((i = 0; i < runs; i++)); do
            t0=$(date +%s%N); sh -c "$cmd" 2>/dev/null; t1=$(date +%s%N)
            echo $((t1 - t0)) >>"$work/t"
        done
        sort -n "$work/t" | awk '{a[NR] = $1} END {printf "%.6f\n", a[int((NR + 1) / 2)] / 1e9}'
    }
    decode_s=$(median "'$tool' decode --json '$stream' > /dev/null")
    read_s=$(median "cat '$stream' > /dev/null")
fi

awk -v d="$decode_s" -v r="$read_s" -v b="$bytes" 'BEGIN {
    printf "decode --json: %.3f s (%.0f MB/s)\n", d, b / d / 1e6
    printf "read (cat):    %.3f s (%.0f MB/s)\n", r, b / r / 1e6
    printf "ratio decode/read: %.2f (target: under 1 s and at most 1.5)\n", d / r
}'
