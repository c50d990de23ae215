#!/usr/bin/env bash
# translations_check_test.sh LUPDATE ROOT: the check the build runs on each
# .ts passes the committed one and fails one with a message left unfinished,
# one with a message the sources no longer have, and one that lacks a message.
set -euo pipefail
lupdate=$1 root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sources=("$root"/app/*.cpp "$root"/charts/*.cpp "$root"/ui/*.cpp "$root"/workbench/*.cpp)
check() { bash "$root/translations/check_ts.sh" "$lupdate" "$1" "$work/out" "$root" "${sources[@]}" 2>"$work/err"; }
mkdir "$work/out"
ts=$root/translations/cvplot_ja.ts
check "$ts" || { cat "$work/err"; echo "FAIL: the committed .ts"; exit 1; }
python3 - "$ts" "$work" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
first = text.index("<translation>")
unfinished = text[:first] + '<translation type="unfinished">' + text[first + len("<translation>"):]
open(sys.argv[2] + "/unfinished.ts", "w", encoding="utf-8").write(unfinished)
gone = text.replace("</context>", "    <message>\n        <source>A text no source has</source>\n"
                    "        <translation>どこにもない文</translation>\n    </message>\n</context>", 1)
open(sys.argv[2] + "/vanished.ts", "w", encoding="utf-8").write(gone)
lacking = re.sub(r"\s*<message>\s*<source>Copy data</source>.*?</message>", "", text, count=1, flags=re.S)
assert lacking != text
open(sys.argv[2] + "/lacking.ts", "w", encoding="utf-8").write(lacking)
PY
for bad in unfinished vanished lacking; do
  if check "$work/$bad.ts"; then echo "FAIL: a .ts with a message $bad passes"; exit 1; fi
  grep -q "messages not translated" "$work/err" || { cat "$work/err"; exit 1; }
done
grep -q "Copy data" "$work/err" || { echo "FAIL: the lacking message is not named"; exit 1; }
echo "ok"
