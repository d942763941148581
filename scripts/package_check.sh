#!/usr/bin/env bash
# Builds the Debian package, installs it on this machine with apt-get, starts
# the installed /usr/bin/quorvel under its own Xvfb and session bus with a
# temporary home, checks its window, ends it with SIGTERM and removes the
# package again. It installs into the system: run it as root on a machine you
# can throw away, never from `make test`.
#
#   scripts/package_check.sh                  # `make package` first (its own build, build-release)
#   scripts/package_check.sh --no-build DIR   # the package of an existing build folder DIR
# Each check reports and counts; only a missing package stops it early.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

build_dir=build-release
if [ "${1:-}" = "--no-build" ]; then
  build_dir=${2:?"--no-build needs the build folder"}
  cpack --config "$build_dir/CPackConfig.cmake" >/dev/null || exit 1
else
  make package || exit 1
fi

deb=$(ls -t "$build_dir"/package/quorvel_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "no package in $build_dir/package" >&2; exit 1; }
deb=$(realpath "$deb")
work=$(mktemp -d -t quorvel-package-check.XXXXXX)
failures=0
xvfb_pid=""
run_pid=""
installed=0

check() {  # check NAME CONDITION-STATUS [DETAIL]
  if [ "$2" -eq 0 ]; then
    echo "ok   $1"
  else
    echo "FAIL $1${3:+: $3}"
    failures=$((failures + 1))
  fi
}

cleanup() {
  [ -n "$run_pid" ] && kill "$run_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  if [ "$installed" -eq 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq quorvel >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "package: $deb ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends Suggests

# --- Debian's own checker ----------------------------------------------------
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
status=$?
tagged=$(grep -E '^[EW]: ' "$work/lintian.log")
[ "$status" -eq 0 ] && [ -z "$tagged" ]
check "lintian finds no error or warning" $? "$tagged"

# --- install -----------------------------------------------------------------
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt-install.log" 2>&1
status=$?
installed=1
check "apt-get install" "$status" "$(tail -n 5 "$work/apt-install.log")"

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
expected=(
  /usr/bin/quorvel
  "/usr/lib/$multiarch/quorvel/libquorvel-allocator-switch.so"
  /usr/share/doc/quorvel/copyright
  /usr/share/doc/quorvel/changelog.gz
  /usr/share/man/man1/quorvel.1.gz
  /usr/share/applications/com.pembra.quorvel.desktop
  /usr/share/metainfo/com.pembra.quorvel.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/com.pembra.quorvel.svg
  /usr/share/icons/hicolor/128x128/apps/com.pembra.quorvel.png
  /usr/share/gnome-shell/extensions/quorvel@pembra.com/extension.js
  /usr/share/gnome-shell/extensions/quorvel@pembra.com/metadata.json
  /usr/share/gnome-shell/extensions/quorvel@pembra.com/service.js
)
dpkg -L quorvel >"$work/files"
for f in "${expected[@]}"; do
  grep -qx "$f" "$work/files" && [ -e "$f" ]
  check "dpkg -L lists $f and it is there" $?
done
extra=$(grep -v -x -F -f <(printf '%s\n' "${expected[@]}") "$work/files" | while read -r p; do
  [ -d "$p" ] || echo "$p"; done)
[ -z "$extra" ]
check "the package holds no other file" $? "$extra"

# --- run the installed app ----------------------------------------------------
# -displayfd: the server picks a free display itself, so this never races
# another X server for a number.
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -n 1 "$work/display")"
mkdir "$work/home"
export DISPLAY=$display

# The shell's pid becomes the app's with exec, so SIGTERM reaches the app
# itself and dbus-run-session passes its exit status on.
env -u SPDLOG_LEVEL -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_RUNTIME_DIR -u DBUS_SESSION_BUS_ADDRESS \
  HOME="$work/home" NO_AT_BRIDGE=1 \
  dbus-run-session -- sh -c 'echo $$ >"$1"; exec /usr/bin/quorvel' sh "$work/app.pid" >"$work/app.log" 2>&1 &
run_pid=$!

window=""
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name '^Quorvel Desktop Tracker$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && grep -q "page loaded" "$work/app.log" && break
  kill -0 "$run_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$window" ]
check "the window \"Quorvel Desktop Tracker\" is shown" $?
grep -q "page loaded" "$work/app.log"
check "the installed binary serves its page" $? "$(tail -n 5 "$work/app.log")"
if [ -n "$window" ]; then
  wm_class=$(xprop -id "$window" WM_CLASS | cut -d= -f2)
  echo "     WM_CLASS$wm_class, geometry $(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')"
  case "$wm_class" in *'"quorvel"'*) status=0 ;; *) status=1 ;; esac
  check "WM_CLASS carries the desktop entry's StartupWMClass quorvel" $status "$wm_class"
  # A picture of the installed app's window, to look at.
  if command -v import >/dev/null 2>&1 && import -window "$window" "$build_dir/package/check-window.png" 2>/dev/null; then
    echo "     picture of the window: $build_dir/package/check-window.png"
  fi
fi

sleep 3
kill -0 "$run_pid" 2>/dev/null
check "alive after the window came up and three more seconds" $?

app_pid=$(cat "$work/app.pid")
kill -TERM "$app_pid"
status=0
for _ in $(seq 150); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
wait "$run_pid" || status=$?
run_pid=""
check "SIGTERM ends it with status 0" "$status" "status $status"
grep -q "received SIGTERM, quitting" "$work/app.log"
check "it logs the SIGTERM it quit on" $?
[ -f "$work/home/.local/share/com.pembra.quorvel/quorvel-queue.sqlite3" ]
check "its data went to the temporary home" $?

# --- remove --------------------------------------------------------------------
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq quorvel >"$work/apt-remove.log" 2>&1
check "apt-get remove" $? "$(tail -n 5 "$work/apt-remove.log")"
installed=0
[ ! -e /usr/bin/quorvel ] && ! dpkg-query -W -f='${Status}' quorvel 2>/dev/null | grep -q "install ok installed"
check "/usr/bin/quorvel is gone and dpkg no longer lists the package" $?

echo "app log:"
sed 's/^/     /' "$work/app.log"
if [ "$failures" -eq 0 ]; then echo "package check passed"; else echo "package check: $failures failure(s)"; fi
[ "$failures" -eq 0 ]
