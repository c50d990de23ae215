# A private X server with a window manager, for running cvplot as a person
# would: Xvfb, openbox, xdotool. Sourced, not run.

# Starts Xvfb on a free display (1280x800, or CVPLOT_X_SCREEN) and openbox on
# it; exports DISPLAY.
start_x_session() {
  XSESSION_DIR=$(mktemp -d)
  local fifo="$XSESSION_DIR/display"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${CVPLOT_X_SCREEN:-1280x800}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  local number
  read -r number <"$fifo"
  export DISPLAY=":$number"
  export XDG_RUNTIME_DIR="$XSESSION_DIR"
  openbox >/dev/null 2>&1 &
  OPENBOX_PID=$!
  # The window manager is up once it owns the screen's selection. On a busy
  # machine (the sanitizer builds) that can take seconds, and an openbox that
  # gave up early is started again.
  local starts=1
  for _ in $(seq 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
    if ! kill -0 "$OPENBOX_PID" 2>/dev/null && [ "$starts" -lt 3 ]; then
      openbox >/dev/null 2>&1 &
      OPENBOX_PID=$!
      starts=$((starts + 1))
    fi
    sleep 0.05
  done
  echo "openbox did not start" >&2
  return 1
}

stop_x_session() {
  kill "${OPENBOX_PID:-}" "${XVFB_PID:-}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "${XSESSION_DIR:-}"
}

# Prints the id of the first visible window named exactly $1, waiting up to 10 s.
# A name beyond ASCII ("測定データ") is compared as the window manager shows
# it (_NET_WM_NAME): xdotool's own match reads the Latin-1 WM_NAME.
wait_for_window() {
  local id w
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    if [ -z "$id" ] && LC_ALL=C grep -q '[^ -~]' <<<"$1"; then
      for w in $(xdotool search --onlyvisible --name "." 2>/dev/null); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { id=$w; break; }
      done
    fi
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.05
  done
  return 1
}

# Waits up to 10 s until no visible window is named exactly $1.
wait_for_no_window() {
  for _ in $(seq 200); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  return 1
}

# Prints "X Y WIDTH HEIGHT" of window $1 including its frame.
outer_geometry() {
  local info x y w h extents l r t b
  # xwininfo, not xdotool: xdotool counts a reparented window's offset twice.
  info=$(xwininfo -id "$1")
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/.*Width: *//p' <<<"$info")
  h=$(sed -n 's/.*Height: *//p' <<<"$info")
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
  IFS=, read -r l r t b <<<"${extents:-0,0,0,0}"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}
