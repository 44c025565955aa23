#!/usr/bin/env bash
# Installs what building and testing need on Debian. Idempotent and quiet; run as root.
# `--windows` adds the cross toolchain and Wine for the Windows product.
set -euo pipefail

packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev ffmpeg xvfb xauth)
if [[ "${1:-}" == "--windows" ]]; then
  packages+=(g++-mingw-w64-i686 mingw-w64-i686-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ "${1:-}" == "--windows" ]] && ! dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "install ok installed"; then
  dpkg --add-architecture i386
  missing+=(wine wine32:i386)
fi

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
