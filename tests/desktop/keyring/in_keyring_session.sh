#!/bin/sh
# Runs a command on a private D-Bus session with a fresh home folder:
#   unlocked  gnome-keyring's secret service, its login keyring unlocked
#   locked    gnome-keyring's secret service with no unlocked keyring: storing
#             asks for a prompt that nobody can answer
#   silent    a secret service that takes calls and never answers
#             (SILENT_SECRET_SERVICE names the stand-in's program)
#   none      a session bus without any secret service, running or startable
# usage: in_keyring_session.sh MODE COMMAND [ARG...]
set -eu
mode=$1
shift
home=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-keyring-XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/run" NO_AT_BRIDGE=1
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QUORVEL_KEYRING_MODE="$mode"

# A session bus that cannot start services on demand: only what we run is there.
config="$home/session.conf"
cat >"$config" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$home</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

case "$mode" in
  unlocked) bus=; start='printf "%s" test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null' ;;
  locked) bus=; start='gnome-keyring-daemon --start --components=secrets >/dev/null' ;;
  silent) bus="--config-file=$config"
          start='"$SILENT_SECRET_SERVICE" >"$HOME/silent.out" & n=0
                 until grep -q ready "$HOME/silent.out"; do n=$((n + 1)); [ $n -lt 400 ] || exit 1; sleep 0.05; done' ;;
  none) bus="--config-file=$config"; start=':' ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
# Whatever was started goes with the bus when the session ends.
exec dbus-run-session $bus -- sh -c "$start; exec \"\$@\"" sh "$@"
