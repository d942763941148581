#!/usr/bin/env bash
# Installs what the fuzz targets need on Debian: clang and its runtime
# libraries (libFuzzer and the sanitizers come with libclang-rt-dev), CMake
# and Ninja. Idempotent: packages already installed are skipped, and apt-get
# update runs at most once, only when something is missing.
set -euo pipefail

packages=(clang libclang-rt-dev cmake ninja-build build-essential)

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
