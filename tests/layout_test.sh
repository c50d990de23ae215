#!/usr/bin/env bash
# The layout the libraries keep: the numerics neither touch the file system
# nor read files (that is the pipeline's), only the window folders use Qt,
# and no folder holds more than 30 % of the C++ (each folder's own files).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
fail=0
found=$(grep -nE '#include <(dirent\.h|sys/stat\.h|filesystem|fstream)>|\b(opendir|fopen|ReadSpectra|ReadMeasuredFile|ExpandFolders)\(' \
  fitting/*.cpp fitting/*.h || true)
if [ -n "$found" ]; then
  echo "FAIL: fitting/ reaches the file system:"; echo "$found"; fail=1
fi
found=$(grep -lE '#include <Q' runtime/* model/* measured/*.* measured/*/* fitting/* pipeline/* \
  report/* command/* cli/* python/*.cpp python/*.h 2>/dev/null || true)
if [ -n "$found" ]; then
  echo "FAIL: Qt outside the window folders:"; echo "$found"; fail=1
fi
files() { find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print; }
total=$(files | xargs cat | wc -l)
for dir in $(files | xargs -n1 dirname | sort -u); do
  lines=$(find "$dir" -maxdepth 1 \( -name '*.cpp' -o -name '*.h' \) -print | xargs -r cat | wc -l)
  share=$((100 * lines / total))
  echo "${dir#./}: $lines lines, $share %"
  if [ "$share" -gt 30 ]; then echo "FAIL: ${dir#./} holds over 30 % of the C++"; fail=1; fi
done
[ "$fail" -eq 0 ] && echo "layout: as it should be"
exit "$fail"
