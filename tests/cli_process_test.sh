#!/usr/bin/env bash
# Both programs as scripts run them: cvsweep fails loudly when its output
# cannot be written; cvplot answers --help and --version and explains a
# missing display, all without a display.
set -euo pipefail
CVSWEEP=$1
CVPLOT=${2:-}
fail() { echo "FAIL: $*" >&2; exit 1; }

# A full device: every mode, exit 1 and the reason on standard error.
for args in "" "--json" "--help" "--version" "--json -1e17 10 10 1e-6"; do
  status=0
  # shellcheck disable=SC2086
  err=$("$CVSWEEP" $args 2>&1 >/dev/full) || status=$?
  [ "$status" -eq 1 ] || fail "cvsweep $args > /dev/full exited $status"
  grep -qx "cvsweep: write error: No space left on device" <<<"$err" ||
    fail "cvsweep $args > /dev/full said: $err"
done
# A pipe whose reader has gone, with SIGPIPE ignored.
log=$(mktemp)
(trap '' PIPE; { sleep 0.3; s=0; "$CVSWEEP" 2>"$log" || s=$?; echo "$s" >>"$log"; } | true)
grep -qx "cvsweep: write error: Broken pipe" "$log" || fail "closed pipe: $(cat "$log")"
[ "$(tail -n 1 "$log")" = 1 ] || fail "closed pipe exited $(tail -n 1 "$log")"
rm -f "$log"
# A good write still exits 0.
"$CVSWEEP" >/dev/null || fail "cvsweep > /dev/null failed"
echo "cvsweep reports write errors"

# Measured data from standard input and from a FIFO whose writer comes later,
# read as streams, as cat reads them.
out=$("$CVSWEEP" | "$CVSWEEP" curves -) || fail "cvsweep curves - failed"
grep -q "^-: delimited, ASCII, 1 curve" <<<"$out" || fail "stdin read as: $out"
fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/f"
("$CVSWEEP" >"$fifo_dir/f") &
out=$("$CVSWEEP" fit --epsr 10 --area 1e-6 "$fifo_dir/f") || fail "cvsweep fit FIFO failed"
wait
rm -rf "$fifo_dir"
grep -q ",101,0,-5," <<<"$out" || fail "FIFO fit gave: $out"
# Standard input that a script has read a line of: the rest is the file.
offset_file=$(mktemp)
{ echo "# written by a logger"; "$CVSWEEP"; } >"$offset_file"
out=$({ read -r _; "$CVSWEEP" fit --epsr 10 --area 1e-6 -; } <"$offset_file") ||
  fail "stdin at an offset: $out"
rm -f "$offset_file"
grep -q ",101,0,-5," <<<"$out" || fail "stdin at an offset gave: $out"
echo "cvsweep reads pipes"

[ -n "$CVPLOT" ] || exit 0
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
out=$("${nodisplay[@]}" "$CVPLOT" --help) || fail "cvplot --help failed"
grep -q "^usage: cvplot" <<<"$out" || fail "cvplot --help said: $out"
grep -q "cvsweep" <<<"$out" || fail "cvplot --help does not name cvsweep"
grep -q -- "-platform" <<<"$out" || fail "cvplot --help does not name the Qt options"
out=$("${nodisplay[@]}" "$CVPLOT" --version) || fail "cvplot --version failed"
grep -qx "cvplot [0-9.]*" <<<"$out" || fail "cvplot --version said: $out"
status=0
err=$("${nodisplay[@]}" "$CVPLOT" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "cvplot without a display exited $status"
[ "$err" = "cvplot: cannot open a display (DISPLAY and WAYLAND_DISPLAY are unset); try: xvfb-run -a cvplot" ] ||
  fail "cvplot without a display said: $err"
# Qt's own platform choice still works without a display.
timeout 5 "${nodisplay[@]}" QT_QPA_PLATFORM=offscreen "$CVPLOT" & pid=$!
sleep 2; kill -0 "$pid" 2>/dev/null || fail "QT_QPA_PLATFORM=offscreen did not start"; kill "$pid"
timeout 5 "${nodisplay[@]}" "$CVPLOT" -platform offscreen & pid=$!
sleep 2; kill -0 "$pid" 2>/dev/null || fail "-platform offscreen did not start"; kill "$pid"
wait 2>/dev/null || true
echo "cvplot answers --help, --version and a missing display"
