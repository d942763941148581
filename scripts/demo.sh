#!/usr/bin/env bash
# Shows the app. With a usable display it simply runs it there. Without one it
# tells the agent's whole story in the real window on a private Xvfb, driven
# through WebKitWebDriver as a user would, with a fresh temporary home: the
# development server with its demo organisation, browser sign-in approved on
# the server, the policy accepted, a project picked, the timer started, input
# and a screenshot, a note, an idle question answered, the timer stopped, and
# what the server received. A picture of the window at each step lands in
# build/demo/ (01-signed-out.png ... 11-synced.png); scripts/demo_story.py
# does the steps.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
app="$root/build/bin/quorvel"
devserver="$root/build/bin/quorvel-devserver"
out_dir="$root/build/demo"

for binary in "$app" "$devserver"; do
  if [ ! -x "$binary" ]; then
    echo "demo: $binary is missing; run 'make build' first" >&2
    exit 1
  fi
done

if [ -n "${DISPLAY:-}" ] && xset q >/dev/null 2>&1; then
  echo "starting Quorvel on $DISPLAY"
  exec "$app" "$@"
fi

for tool in Xvfb dbus-run-session WebKitWebDriver xdotool import python3; do
  command -v "$tool" >/dev/null || { echo "demo: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done

exec python3 -B "$root/scripts/demo_story.py" --app "$app" --devserver "$devserver" --out "$out_dir"
