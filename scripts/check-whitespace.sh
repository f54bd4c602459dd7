#!/usr/bin/env bash
# Fails on trailing white space or space-before-tab in any tracked text file.
set -euo pipefail
cd "$(dirname "$0")/.."
empty=$(git hash-object -t tree /dev/null)
git diff --check "$empty" HEAD -- . ':!examples/*.mp2' ':!*.jpg' ':!tests/regress' ':!fuzz/corpus'
