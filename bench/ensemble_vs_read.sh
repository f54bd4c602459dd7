#!/usr/bin/env bash
# What `korvane decode` costs on an hour of ensemble: an hour of ETI(NI) made
# by `korvane build-ensemble` from the shared reference sub-channel streams
# (4 services: the reference recording's two Layer II and two DAB+ inputs;
# 20 services: 48 kbit/s Layer II and DAB+ inputs), decoded with --json
# against `cat` of the same file, both from the page cache; and the peak
# resident memory of the decode. Prints the times (medians, and the mean user
# and system time), their ratio and the memory.
#
# Usage: bench/ensemble_vs_read.sh [4|20]...   (default: 4 20)
# Environment: KORVANE (the tool; default build/default/tools/korvane),
#              BASE (another build of the tool, e.g. a copy of main's, timed
#              in the same rounds for a before/after comparison),
#              RUNS (timed runs per command and round, default 10),
#              THREADS (--threads for the tool under test; BASE runs as it is),
#              ROUNDS (rounds of all the commands in turn, default 1: with
#              more, each figure is the median of the rounds' medians, with
#              their range, so that a change of load hits all commands alike).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tool=${KORVANE:-$root/build/default/tools/korvane}
runs=${RUNS:-10}
rounds=${ROUNDS:-1}
s=${KORVANE_SHARED_DIR:-$root/../shared}/streams
base=${BASE:-}
threads_arg=""
[ -z "${THREADS:-}" ] || threads_arg="--threads $THREADS"
[ -x "$tool" ] || { echo "ensemble_vs_read: no korvane tool at $tool" >&2; exit 1; }
[ -z "$base" ] || [ -x "$base" ] || { echo "ensemble_vs_read: no korvane tool at $base" >&2; exit 1; }
[ -f "$s/eti-public.eti" ] || { echo "ensemble_vs_read: reference streams absent in $s" >&2; exit 1; }

work=$(mktemp -d /tmp/korvane-ensemble-vs-read-XXXXXX)
trap 'rm -rf "$work"' EXIT

make_ensemble() {
    local n=$1 out=$2 args=()
    if [ "$n" = 4 ]; then
        args=(--service "Echo Radio:mp2:$s/stereo80-sls.mp2" --service "Foxtrot FM:mp2:$s/mono160-dlplus.mp2"
              --service "Golf+:dabplus:$s/dabp-public-48k.dabp" --service "Hotel Plus:dabplus:$s/dabp-public-88k.dabp")
    else
        local inputs=("mp2:$s/mono48-short.mp2" "mp2:$s/lsf48-sls.mp2" "dabplus:$s/dabp-public-48k.dabp")
        for i in $(seq 1 "$n"); do args+=(--service "Service $i:${inputs[$((i % 3))]}"); done
    fi
    "$tool" build-ensemble --ensemble "Bench Mux" "${args[@]}" --duration 3600 -o "$out" 2>"$work/build.log" ||
        { cat "$work/build.log" >&2; exit 1; }
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
for n in "${@:-4 20}"; do
    for count in $n; do
        eti=$work/hour-$count.eti
        make_ensemble "$count" "$eti"
        sync "$eti"
        dd if="$eti" iflag=nocache count=0 status=none
        cat "$eti" >/dev/null
        bytes=$(stat -c %s "$eti")
        commands=(-n decode "'$tool' decode $threads_arg --json '$eti'" -n read "cat '$eti'")
        [ -z "$base" ] || commands+=(-n base "'$base' decode --json '$eti'")
        rm -f "$work"/t-*.json
        for round in $(seq 1 "$rounds"); do
            hyperfine -N --style basic --warmup 2 --runs "$runs" --export-json "$work/t-$round.json" "${commands[@]}" \
                >/dev/null 2>&1
        done
        rss=$(/usr/bin/time -f %M "$tool" decode $threads_arg --json "$eti" 2>&1 >/dev/null | tail -1)
        base_rss=0
        [ -z "$base" ] || base_rss=$(/usr/bin/time -f %M "$base" decode --json "$eti" 2>&1 >/dev/null | tail -1)
        python3 -c '
import json, statistics, sys
n, b, rss, base_rss = sys.argv[1:5]
rounds = [{x["command"]: x for x in json.load(open(p))["results"]} for p in sys.argv[5:]]
def figure(name):
    medians = sorted(r[name]["median"] for r in rounds)
    user = statistics.mean(r[name]["user"] for r in rounds)
    system = statistics.mean(r[name]["system"] for r in rounds)
    return statistics.median(medians), medians[0], medians[-1], user, system
def span(lo, hi):
    return "" if len(rounds) == 1 else " (rounds %.3f-%.3f)" % (lo, hi)
cat, lo, hi, user, system = figure("read")
print("%s services, %s bytes: cat %.3f s%s, user %.3f, system %.3f"
      % (n, format(int(b), ","), cat, span(lo, hi), user, system))
for name, kib in (("decode", rss), ("base", base_rss)):
    if name in rounds[0]:
        t, lo, hi, user, system = figure(name)
        print("  %s: %.3f s%s, ratio %.2f, user %.3f, system %.3f, peak RSS %.1f MiB"
              % (name, t, span(lo, hi), t / cat, user, system, int(kib) / 1024))' "$count" "$bytes" "$rss" "$base_rss" "$work"/t-*.json
        rm -f "$eti"
    done
done
