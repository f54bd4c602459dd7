#!/usr/bin/env bash
# Prints the recovery tables of the reception test (Layer II streams, DAB+
# streams): labels and slides each decoder delivers under every damage level, and
# what it delivered that was never sent. Usage:
#   scripts/reception-table.sh [BUILD_DIR] [SEEDS]
# (defaults build/default and 5 seeds per stream and level). Exits with the
# test's status, so a delivery never sent also fails here.
set -uo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
seeds="${2:-5}"
test_program="$build/tests/test_reception"
if [[ ! -x "$test_program" ]]; then
  echo "reception-table: $test_program not built (cmake --build --preset default)" >&2
  exit 2
fi
output=$(KORVANE_RECEPTION_TABLE=1 KORVANE_RECEPTION_SEEDS="$seeds" "$test_program" \
  --gtest_filter='Levels/Reception.*' 2>&1)
status=$?
# The tables (Layer II, then DAB+) and their captions, a blank line apart;
# then each delivery never sent, with its run (stream, damage, seed, decoder).
sed -n '/^Recovery over/,/^| dropped 5 %/p' <<<"$output" | awk 'NR > 1 && /^Recovery over/ { print "" } { print }'
never_sent=$(sed -n 's/^delivered but never sent: //p' <<<"$output")
if [[ -n "$never_sent" ]]; then
  printf '\nDelivered but never sent:\n%s\n' "$never_sent"
fi
exit $status
