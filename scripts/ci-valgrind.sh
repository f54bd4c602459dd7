#!/usr/bin/env bash
# Runs every test program of the default build, and the demo decode, under
# valgrind: no memory error, no byte lost or still reachable. Builds the
# default preset first when it is not there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh valgrind
build=build/default
[ -f "$build/build.ninja" ] || cmake --preset default
cmake --build --preset default

vg=(valgrind -q --error-exitcode=1 --leak-check=full --show-leak-kinds=all --errors-for-leak-kinds=all
    --suppressions=scripts/valgrind.supp
    --track-origins=yes)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
jobs=$(nproc)

pids=()
names=()
for test in "$build"/tests/test_*; do
  [ -x "$test" ] && [ -f "$test" ] || continue
  name=$(basename "$test")
  "${vg[@]}" --log-file="$logs/$name.vg" "$test" > "$logs/$name.out" 2>&1 &
  pids+=($!)
  names+=("$name")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 0.2; done
done

failed=()
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "valgrind clean: ${names[$i]}"
  else
    failed+=("${names[$i]}")
    echo "valgrind FAILED: ${names[$i]}" >&2
    tail -n 40 "$logs/${names[$i]}.out" >&2
    cat "$logs/${names[$i]}.vg" >&2
  fi
done

if [ -f examples/demo.mp2 ] && [ -x "$build/tools/korvane" ]; then
  out=$(mktemp -d)
  if "${vg[@]}" "$build/tools/korvane" decode examples/demo.mp2 -o "$out"; then
    echo "valgrind clean: korvane decode examples/demo.mp2"
  else
    failed+=("demo decode")
  fi
  rm -rf "$out"
else
  echo "valgrind: no examples/demo.mp2 or no korvane tool yet, demo decode skipped"
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "valgrind found faults in: ${failed[*]}" >&2
  exit 1
fi
