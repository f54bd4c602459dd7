#!/usr/bin/env bash
# Fails when a tracked C or C++ source is not laid out as .clang-format says
# (clang-format 14, from scripts/deps.sh). To fix: the same file list with
# clang-format -i instead of --dry-run -Werror.
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
git ls-files -z -- '*.c' '*.h' '*.cpp' | xargs -0 -n 32 "$clang_format" --dry-run -Werror
