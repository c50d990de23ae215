#!/usr/bin/env bash
# cvplot in a real X server with a window manager, driven by real input
# events: its frame's place and size, typing, clicking, Enter, the error box,
# the curves on screen, and exit status 0 when the window is closed.
set -euo pipefail
CVPLOT=$1
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$ROOT/scripts/xsession.sh"
trap stop_x_session EXIT
start_x_session

fail() { echo "FAIL: $*" >&2; exit 1; }

"$CVPLOT" &
APP=$!
WIN=$(wait_for_window Form1) || fail "no window Form1"
sleep 0.3
read -r X Y W H < <(outer_geometry "$WIN")
[ "$X $Y $W $H" = "192 107 696 480" ] || fail "frame is at $X,$Y size ${W}x$H, not 192,107 696x480"
echo "frame: $X,$Y ${W}x$H"

# Counts reddish pixels (the curves are antialiased) inside the rectangle
# $1 (WxH+X+Y) of the window's client area.
red_pixels() {
  local cx cy w h x y
  cx=$(xwininfo -id "$WIN" | sed -n 's/.*Absolute upper-left X: *//p')
  cy=$(xwininfo -id "$WIN" | sed -n 's/.*Absolute upper-left Y: *//p')
  IFS='x+' read -r w h x y <<<"$1"
  import -window root -crop "${w}x${h}+$((cx + x))+$((cy + y))" +repage txt:- 2>/dev/null |
    awk -F'[(),]' 'NR > 1 && $3 - $4 > 60 && $4 == $5 { n++ } END { print n + 0 }'
}
[ "$(red_pixels 265x209+264+0)" -eq 0 ] || fail "Chart1 shows a curve before any click"

# Type "abc" into Edit3, Tab to Button1, press Enter: the error box.
xdotool mousemove --window "$WIN" 160 114 click --clearmodifiers 1
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 abc
xdotool key --delay 50 Tab Tab Return
BOX=$(wait_for_window cvplot) || fail "no error box after Enter"
echo "error box shown"
sleep 0.2
xdotool key Return
wait_for_no_window cvplot || fail "Enter did not close the error box"

# Put 10 back, click Button1: both curves appear.
xdotool mousemove --window "$WIN" 160 114 click 1
xdotool key ctrl+a
xdotool type --delay 20 10
xdotool mousemove --window "$WIN" 140 196 click 1
sleep 0.5
xdotool search --onlyvisible --name '^cvplot$' >/dev/null 2>&1 && fail "unexpected box after a good click"
[ "$(red_pixels 265x209+264+0)" -gt 50 ] || fail "no curve in Chart1"
[ "$(red_pixels 265x217+264+224)" -gt 50 ] || fail "no curve in Chart2"
echo "curves drawn"

# Close the window as a user does; the program ends with status 0.
xdotool windowactivate --sync "$WIN" key --clearmodifiers alt+F4
status=0
timeout 10 tail --pid="$APP" -f /dev/null || fail "cvplot did not end after alt+F4"
wait "$APP" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"
echo "closed with status 0"
