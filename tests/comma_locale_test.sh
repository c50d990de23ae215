#!/usr/bin/env bash
# With a regional setting whose decimal separator is ",", the window reads
# "1,5" and not "1.5"; cvsweep reads "1.5" and not "1,5" whatever the locale,
# so that scripts and its own output mean the same everywhere.
set -euo pipefail
CVSWEEP=$1
WINDOW_TESTS=$2
LOCALES=$(mktemp -d)
trap 'rm -rf "$LOCALES"' EXIT
localedef -i de_DE -f UTF-8 "$LOCALES/de_DE.UTF-8" 2>/dev/null || true
[ -f "$LOCALES/de_DE.UTF-8/LC_NUMERIC" ] || { echo "localedef could not build de_DE.UTF-8"; exit 1; }
export LOCPATH=$LOCALES

fail() { echo "FAIL: $*" >&2; exit 1; }
out=$(LC_ALL=de_DE.UTF-8 "$CVSWEEP" 1e17 11.5 10 1e-6) || fail "11.5 was not read"
[ "$out" = "$(LC_ALL=C "$CVSWEEP" 1e17 11.5 10 1e-6)" ] || fail "11.5 reads differently"
err=$(LC_ALL=de_DE.UTF-8 "$CVSWEEP" 1e17 11,5 10 1e-6 2>&1 >/dev/null) && fail "11,5 was read"
[ "$err" = "error: '11,5' は浮動小数点数ではありません." ] || fail "unexpected error: $err"
[ "$(LC_ALL=de_DE.UTF-8 "$CVSWEEP")" = "$(LC_ALL=C "$CVSWEEP")" ] || fail "defaults differ"
# Its output reads back: the fourth row's C, fed in again as the area.
c=$(LC_ALL=de_DE.UTF-8 "$CVSWEEP" | sed -n 4p | cut -d, -f2)
LC_ALL=de_DE.UTF-8 "$CVSWEEP" 1e17 10 10 "$c" >/dev/null || fail "its own $c was not read"
echo "cvsweep reads \".\" in the comma locale"

QT_QPA_PLATFORM=offscreen CVPLOT_COMMA_LOCALE=de_DE.UTF-8 XDG_RUNTIME_DIR=$LOCALES \
  "$WINDOW_TESTS" decimalSeparatorFollowsTheLocale
