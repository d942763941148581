#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Idempotent: packages already installed are skipped, and apt-get update runs
# at most once, only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config ninja-build ccache
  nlohmann-json3-dev libsqlite3-dev libcurl4-openssl-dev libspdlog-dev libfmt-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libx11-dev libxtst-dev libxrandr-dev libxext-dev libxcb1-dev libxcb-randr0-dev libxcb-shm0-dev
  libwebp-dev libvips-dev libsecret-1-dev libsodium-dev libcpp-httplib-dev libssl-dev zlib1g-dev minisign
  libicu-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth x11-xserver-utils xdotool dbus dbus-x11 gnome-keyring
  webkit2gtk-driver chromium firefox-esr openbox curl python3 imagemagick
  dpkg-dev librsvg2-bin desktop-file-utils appstream x11-utils lintian
  libwayland-dev wayland-protocols plasma-wayland-protocols
  sway xwayland foot wtype grim kwin-wayland libcap2-bin
  xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk pipewire
  gnome-shell xdg-desktop-portal-gnome
)
# Node may come from another packaging that bundles npm; only ask Debian for it when absent.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
