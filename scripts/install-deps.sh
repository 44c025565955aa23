#!/usr/bin/env bash
# Installs what building and testing need on Debian. Idempotent and quiet; run as root.
# `--windows` adds the cross toolchain and Wine for the Windows product.
set -euo pipefail

packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev ffmpeg xvfb xauth python3 graphviz
  # The GStreamer installation: the runtime and what its filters are made of.
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-x gstreamer1.0-alsa
  # Its desktop: X11 windows, the monitors from Xinerama or RandR, and a server with two monitors for tests.
  libx11-dev libxinerama-dev libxrandr-dev xserver-xorg-core xserver-xorg-video-dummy
  # A window manager on that server, for the tests of what vodplay's window does when a person uses it.
  openbox
  # The sanitizer suite and the fuzz targets: clang with libFuzzer and the sanitizer runtimes (which clang
  # merely recommends), the symbolizer, and the C library's symbols, by which a leak made while shared
  # libraries start is told apart (cmake/sanitize/lsan.supp).
  clang libclang-rt-dev llvm libc6-dbg
  # The packages' check (scripts/package-check.sh): Debian's package checker, and the ZIP's listing.
  lintian unzip file)
if [[ "${1:-}" == "--windows" ]]; then
  # The cross toolchain, 32-bit Wine, and an X server without hardware that can show two monitors.
  # Wine finds more than one monitor only through the 32-bit Xinerama and RandR libraries, which its
  # packages merely recommend.
  packages+=(g++-mingw-w64-i686 mingw-w64-i686-dev wine wine32:i386 libxinerama1:i386 libxrandr2:i386
    xserver-xorg-core xserver-xorg-video-dummy
    # Wine's own DirectShow plays real files through these; the check records a sound server of its
    # own and takes screenshots.
    gstreamer1.0-plugins-base:i386 gstreamer1.0-plugins-good:i386 gstreamer1.0-plugins-bad:i386
    gstreamer1.0-plugins-ugly:i386 gstreamer1.0-libav:i386 pulseaudio pulseaudio-utils x11-apps imagemagick)
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
