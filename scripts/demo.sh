#!/usr/bin/env bash
# Shows the app. With a usable display it simply runs it there. Without one it
# walks through what the agent does so far, on a private Xvfb with a fresh,
# temporary home: starts the development server, signs in with its demo
# account through the simulator on the app's data directory and tracks the
# last hour there on virtual time (a note, a break) while the heartbeat and
# the upload loop report it to the server, starts the app, which
# restores and revalidates that session, writes a picture of the window to
# build/demo/window.png and stops everything again.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
app="$root/build/bin/quorvel"
sim="$root/build/bin/quorvel-sim"
devserver="$root/build/bin/quorvel-devserver"
out_dir="$root/build/demo"
png="$out_dir/window.png"
title="Quorvel Desktop Tracker"

for binary in "$app" "$sim" "$devserver"; do
  if [ ! -x "$binary" ]; then
    echo "demo: $binary is missing; run 'make build' first" >&2
    exit 1
  fi
done

if [ -n "${DISPLAY:-}" ] && xset q >/dev/null 2>&1; then
  echo "starting Quorvel on $DISPLAY"
  exec "$app" "$@"
fi

for tool in Xvfb dbus-run-session xdotool import convert curl python3; do
  command -v "$tool" >/dev/null || { echo "demo: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done

tmp="$(mktemp -d -t quorvel-demo.XXXXXX)"
xvfb_pid=""
session_pid=""
server_pid=""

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
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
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

echo "starting the development server"
"$devserver" --port 0 --data-dir "$tmp/server" --seed demo --admin >"$tmp/server.out" 2>"$tmp/server.log" &
server_pid=$!
if ! wait_for 15 grep -q '^listening on ' "$tmp/server.out"; then
  echo "demo: the development server did not start:" >&2; cat "$tmp/server.log" >&2; exit 1
fi
url="$(sed -n 's/^listening on //p' "$tmp/server.out" | head -n 1)"
echo "development server on $url"

mkdir -p "$tmp/home"
data_dir="$tmp/home/.local/share/com.pembra.quorvel"
echo "signing in as demo@quorvel.test through quorvel-sim, on the app's data directory,"
echo "and tracking the last hour on virtual time"
project="6a1e3b52-8c4d-4f1a-b7e2-3d9c5a0f1e11"  # the demo's "Website relaunch"
task="7b2f4c63-9d5e-4a2b-8c3f-4e0d6b1a2f21"     # its "Design review"
# Virtual time starts an hour ago, so what is tracked lies in the past.
hour_ago_ms=$(( ($(date +%s) - 3600) * 1000 ))
{
  printf '%s\n' \
    '{"sim":"foreground","app":"Firefox","title":"Landing page draft - Mozilla Firefox"}' \
    "{\"id\":1,\"cmd\":\"login\",\"args\":{\"apiBase\":\"$url\",\"email\":\"demo@quorvel.test\",\"password\":\"demo-password\"}}" \
    '{"id":2,"cmd":"list_projects","args":{}}' \
    "{\"id\":3,\"cmd\":\"start_timer\",\"args\":{\"projectId\":\"$project\",\"taskId\":\"$task\"}}" \
    '{"id":4,"cmd":"set_note","args":{"body":"Reviewing the new landing page"}}'
  # 25 minutes of typing, a 5-minute break, 20 more minutes, then the stop.
  for _ in $(seq 1500); do printf '%s\n' '{"sim":"input","kind":"key"}' '{"sim":"advance","seconds":1}'; done
  printf '%s\n' '{"id":5,"cmd":"take_break","args":{}}' '{"sim":"advance","seconds":300}' \
    '{"id":6,"cmd":"resume_break","args":{}}'
  for _ in $(seq 1200); do printf '%s\n' '{"sim":"input","kind":"button"}' '{"sim":"advance","seconds":1}'; done
  printf '%s\n' '{"id":7,"cmd":"stop_timer","args":{}}'
} | "$sim" --data-dir "$data_dir" --wall-ms "$hour_ago_ms" --events none >"$tmp/sim.out" 2>"$tmp/sim.log"
# Prints what the simulator got back; fails on any error answer.
if ! python3 - "$tmp/sim.out" <<'PY'
import json, sys
answers = {}
for line in open(sys.argv[1]):
    msg = json.loads(line)
    if "id" in msg:
        answers[msg["id"]] = msg
login, projects = answers.get(1, {}), answers.get(2, {})
if "ok" not in login or not login["ok"].get("signedIn"):
    sys.exit(f"sign-in failed: {login.get('error')}")
user = login["ok"]["user"]
print(f"signed in as {user['name']} ({user['email']}) of {user['organizationName']}")
if "ok" not in projects:
    sys.exit(f"listing the projects failed: {projects.get('error')}")
for p in projects["ok"]:
    print(f"  project {p['name']}: {', '.join(t['name'] for t in p['tasks']) or 'no tasks'}")
for step, name in [(3, "start_timer"), (4, "set_note"), (5, "take_break"), (6, "resume_break"), (7, "stop_timer")]:
    if "ok" not in answers.get(step, {}):
        sys.exit(f"{name} failed: {answers.get(step, {}).get('error')}")
stopped = answers[7]["ok"]
print(f"tracked {stopped['todayTotalSeconds'] // 60} minutes with a 5-minute break; "
      f"{stopped['sync']['queuedIntervals']} interval(s) still queued for upload")
PY
then
  echo "demo: the simulator's sign-in did not work:" >&2; cat "$tmp/sim.log" >&2; exit 1
fi
# What reached the server on the way, from its journal.
curl -fsS "$url/__admin/requests" >"$tmp/journal.json"
python3 - "$tmp/journal.json" <<'PY'
import json, sys
requests = json.load(open(sys.argv[1]))["requests"]
def count(method, prefix):
    return sum(1 for r in requests if r["method"] == method and r["path"].startswith(prefix))
intervals = count("POST", "/api/v1/telemetry/intervals")
shots = count("PUT", "/storage/")
notes = count("PUT", "/api/v1/notes/")
beats = count("POST", "/api/v1/telemetry/heartbeat")
print(f"the server received {intervals} interval upload(s), {shots} screenshot(s), {notes} note upload(s) "
      f"and {beats} heartbeat(s)")
PY
# From here on the journal holds only what the app asks.
curl -fsS -X DELETE "$url/__admin/requests" >/dev/null

echo "starting Quorvel"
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
echo "page loaded and showing the agent's state"
echo "wrote ${png#"$root/"}"

session_revalidated() {
  curl -fsS "$url/__admin/requests" | grep -q '"path": *"/api/v1/auth/me"'
}
if ! wait_for 20 session_revalidated; then
  echo "demo: the app did not check its stored session with the server:" >&2; cat "$tmp/app.log" >&2; exit 1
fi
echo "the app restored the stored session and revalidated it with the server"

echo "stopping Quorvel"
kill -TERM "$(cat "$tmp/app.pid")"
app_stopped() { ! app_running; }
if ! wait_for 20 app_stopped; then
  echo "demo: Quorvel did not stop within 20 s" >&2; exit 1
fi
wait "$session_pid" || { echo "demo: Quorvel ended with an error:" >&2; cat "$tmp/app.log" >&2; exit 1; }
session_pid=""
echo "done"
