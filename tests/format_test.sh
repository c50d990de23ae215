#!/usr/bin/env bash
# Every C++ file of the project as its .clang-format lays it out.
# `clang-format -i FILE` mends one that is not.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
command -v clang-format >/dev/null || { echo "no clang-format (Debian: clang-format)"; exit 1; }
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
if ! out=$(echo "$files" | xargs clang-format --dry-run --Werror 2>&1); then
  echo "$out" | grep -E '^[^ ].*: (error|warning):' | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
  exit 1
fi
echo "format: $(echo "$files" | wc -l) files as .clang-format lays them out"
