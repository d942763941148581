#!/usr/bin/env bash
# Installs what the fuzz targets need on Debian: clang and its runtime
# libraries (libFuzzer and the sanitizers come with libclang-rt-dev), CMake
# and Ninja, and the libraries the JSON targets compile against. Idempotent:
# packages already installed are skipped, and apt-get update runs at most
# once, only when something is missing.
set -euo pipefail

packages=(clang libclang-rt-dev cmake ninja-build build-essential pkg-config nlohmann-json3-dev libspdlog-dev
  libsqlite3-dev libglib2.0-dev)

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
