#!/usr/bin/env bash
# What `korvane decode` costs on an hour of ensemble: an hour of ETI(NI) made
# by `korvane build-ensemble` from the shared reference sub-channel streams
# (4 services: the reference recording's two Layer II and two DAB+ inputs;
# 20 services: 48 kbit/s Layer II and DAB+ inputs), decoded with --json
# against `cat` of the same file, both from the page cache; and the peak
# resident memory of the decode. Prints the times, their ratio and the memory.
#
# Usage: bench/ensemble_vs_read.sh [4|20]...   (default: 4 20)
# Environment: KORVANE (the tool; default build/default/tools/korvane),
#              RUNS (timed runs per command, default 10).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tool=${KORVANE:-$root/build/default/tools/korvane}
runs=${RUNS:-10}
s=${KORVANE_SHARED_DIR:-$root/../shared}/streams
[ -x "$tool" ] || { echo "ensemble_vs_read: no korvane tool at $tool" >&2; exit 1; }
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
        hyperfine -N --style basic --warmup 2 --runs "$runs" --export-json "$work/t.json" \
            -n decode "'$tool' decode --json '$eti'" -n read "cat '$eti'" >/dev/null 2>&1
        read -r decode_s read_s < <(python3 -c '
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
print(r["decode"], r["read"])' "$work/t.json")
        rss=$(/usr/bin/time -f %M "$tool" decode --json "$eti" 2>&1 >/dev/null | tail -1)
        python3 -c 'import sys
n, b, d, r, m = sys.argv[1:]
print(f"{n} services, {int(b):,} bytes: decode {float(d):.3f} s, cat {float(r):.3f} s, ratio {float(d)/float(r):.2f}, peak RSS {int(m)/1024:.1f} MiB")' \
            "$count" "$bytes" "$decode_s" "$read_s" "$rss"
        rm -f "$eti"
    done
done
