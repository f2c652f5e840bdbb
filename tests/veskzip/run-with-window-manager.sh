#!/usr/bin/env bash
# Runs a command on an X screen of its own, WIDTHxHEIGHT pixels, managed by
# openbox: windows get decorations, stacking and transient owners as on a desktop.
# Usage: run-with-window-manager.sh WIDTHxHEIGHT command [args...]
set -euo pipefail

size=$1
shift
work=$(mktemp -d)
xvfb_pid=
wm_pid=
cleanup() {
  stop_screen
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number; openbox keeps its
# files in a home of its own. On a loaded machine openbox has been seen not to
# open the display it was given: the pair is then started again, three times
# at most.
start_screen() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || { echo "Xvfb did not start" >>"$work/xvfb.log"; return 1; }
  export DISPLAY=":$(head -n 1 "$work/display")"
  HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  echo "openbox did not start" >>"$work/openbox.log"
  return 1
}
stop_screen() {
  for pid in $wm_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  wm_pid=
  xvfb_pid=
}
started=
for attempt in 1 2 3; do
  if start_screen; then
    started=1
    break
  fi
  echo "window-manager screen, attempt $attempt:" >&2
  cat "$work/xvfb.log" "$work/openbox.log" >&2
  stop_screen
done
[ -n "$started" ] || { echo "no screen with a window manager could be started" >&2; exit 1; }

status=0
"$@" || status=$?
exit "$status"
