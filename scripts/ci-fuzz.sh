#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer + AddressSanitizer + UBSan)
# and runs them all at once, each for KORVANE_FUZZ_SECONDS (default 60),
# from its seeds and regression inputs. Fails on any finding; the input that caused it is left
# in build/fuzz/artifacts/<target>/ (make it a regression input under
# tests/regress/<target>/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh clang-14 libclang-rt-14-dev
seconds=${KORVANE_FUZZ_SECONDS:-60}
build=build/fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_SANITIZE=ON -DKORVANE_BUILD_FUZZ=ON \
  -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_TOOLS=OFF -DKORVANE_BUILD_BENCH=OFF
# The targets are listed once, in fuzz/targets.txt.
mapfile -t targets < fuzz/targets.txt
# Only the harnesses: the shared object does not link against clang's
# static sanitizer runtime, and the fuzzers do not need it.
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

# Seeds from the reference DAB+ streams beside the repository, when there:
# the first superframes of each into the build's corpus (never checked in).
shared=${KORVANE_SHARED_DIR:-../shared}
mkdir -p "$build/corpus/superframes"
for dabp in "$shared"/streams/*.dabp; do
  [ -f "$dabp" ] || continue
  { printf '\000'; head -c 16000 "$dabp"; } > "$build/corpus/superframes/ref-$(basename "$dabp" .dabp)"
done

# All targets at once, each for the same wall time: the run takes that time
# however many targets there are. Each writes its own log, printed after.
logs="$build/logs"
mkdir -p "$logs"
pids=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  # New inputs go to the first folder (the build's); the checked-in ones are
  # read only. -close_fd_mask=3 silences the banner, not the reports.
  inputs=("$corpus" "fuzz/corpus/$target")
  [ -d "tests/regress/$target" ] && inputs+=("tests/regress/$target")
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "${inputs[@]}" > "$logs/$target.log" 2>&1 &
  pids+=($!)
done
failed=()
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then status=clean; else status=FAILED; failed+=("$target"); fi
  echo "== fuzz_$target for $seconds s: $status"
  tail -n 12 "$logs/$target.log"
  [ "$status" = clean ] || ls -l "$build/artifacts/$target"
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
