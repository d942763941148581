#!/usr/bin/env bash
# Shows the app. With a usable display it simply runs it there. Without one it
# runs it on a private Xvfb with a fresh, temporary home, waits for the page,
# writes a picture of the window to build/demo/window.png and stops again.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
app="$root/build/bin/quorvel"
out_dir="$root/build/demo"
png="$out_dir/window.png"
title="Quorvel Desktop Tracker"

if [ ! -x "$app" ]; then
  echo "demo: $app is missing; run 'make build' first" >&2
  exit 1
fi

if [ -n "${DISPLAY:-}" ] && xset q >/dev/null 2>&1; then
  echo "starting Quorvel on $DISPLAY"
  exec "$app" "$@"
fi

for tool in Xvfb dbus-run-session xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "demo: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done

tmp="$(mktemp -d -t quorvel-demo.XXXXXX)"
xvfb_pid=""
session_pid=""

app_running() { [ -s "$tmp/app.pid" ] && kill -0 "$(cat "$tmp/app.pid")" 2>/dev/null; }

cleanup() {
  if [ -n "$session_pid" ]; then
    if app_running; then
      kill -TERM "$(cat "$tmp/app.pid")" 2>/dev/null || true
      for _ in $(seq 50); do app_running || break; sleep 0.2; done
    fi
    kill -TERM "$session_pid" 2>/dev/null || true
    wait "$session_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# waits up to $1 seconds for the command in the remaining arguments to succeed
wait_for() {
  local limit=$1; shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# Xvfb picks a free display itself and writes its number to fd 3 when ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
if ! wait_for 15 test -s "$tmp/display"; then
  echo "demo: Xvfb did not start:" >&2; cat "$tmp/xvfb.log" >&2; exit 1
fi
display=":$(tr -d '[:space:]' <"$tmp/display")"
echo "starting Xvfb on $display"

echo "starting Quorvel"
mkdir -p "$tmp/home"
# The app runs inside its own D-Bus session, which ends with it; its pid is
# kept so that it, not the session, gets the SIGTERM.
env DISPLAY="$display" NO_AT_BRIDGE=1 HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" \
  dbus-run-session -- sh -c '"$1" & echo $! >"$2"; wait $!' sh "$app" "$tmp/app.pid" \
  >"$tmp/app.log" 2>&1 &
session_pid=$!

page_loaded() {
  if [ -s "$tmp/app.pid" ] && ! app_running; then
    echo "demo: Quorvel ended early:" >&2; cat "$tmp/app.log" >&2; exit 1
  fi
  grep -q "page loaded" "$tmp/app.log"
}
if ! wait_for 30 page_loaded; then
  echo "demo: the page did not load within 30 s:" >&2; cat "$tmp/app.log" >&2; exit 1
fi

# The first frame follows the load a little later, and the state a little
# after that: take pictures until the footer, which the page shows only once
# it has the agent's state, has text in it.
mkdir -p "$out_dir"
window_painted() {
  local id
  id="$(DISPLAY="$display" xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1)"
  [ -n "$id" ] || return 1
  DISPLAY="$display" import -window "$id" "$png" 2>/dev/null || return 1
  [ "$(convert "$png" -gravity South -crop 100%x8%+0+0 +repage -format '%k' info:)" -gt 4 ]
}
if ! wait_for 20 window_painted; then
  echo "demo: the window stayed blank" >&2; exit 1
fi
echo "page loaded, window shows the signed-out state"
echo "wrote ${png#"$root/"}"

echo "stopping Quorvel"
kill -TERM "$(cat "$tmp/app.pid")"
app_stopped() { ! app_running; }
if ! wait_for 20 app_stopped; then
  echo "demo: Quorvel did not stop within 20 s" >&2; exit 1
fi
wait "$session_pid" || { echo "demo: Quorvel ended with an error:" >&2; cat "$tmp/app.log" >&2; exit 1; }
session_pid=""
echo "done"
