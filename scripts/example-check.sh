#!/usr/bin/env bash
# The engine as an integrator takes it: installed into a prefix of its own, the example host built
# against that install with pkg-config and with CMake's find_package, and each run on a generated file.
# Usage: example-check.sh BUILD_DIR (configured and built, with its media generated).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name vodengine.pc)")/..
sample=$build/media/real/one_track.mpg
status=0

run() {
  local what=$1 host=$2 out
  if out=$(VODENGINE_HEADLESS=1 XDG_CONFIG_HOME=$work/config LD_LIBRARY_PATH=$libdir "$host" "$sample" 2>&1) &&
    grep -q "^finished" <<<"$out"; then
    echo "ok   example built with $what plays $(basename "$sample") to its end"
  else
    echo "FAIL example built with $what: $out"
    status=1
  fi
}

# roff writes an option's dashes escaped.
if [[ -f $prefix/share/man/man1/vodplay.1.gz ]] && zgrep -qF -- '.B vodplay \-\-help' "$prefix/share/man/man1/vodplay.1.gz"; then
  echo "ok   vodplay's manual page is installed, with its options"
else
  echo "FAIL no manual page for vodplay under $prefix/share/man/man1"
  status=1
fi

PKG_CONFIG_PATH=$libdir/pkgconfig cc -std=c11 -Wall -Wextra -o "$work/play-pkg-config" examples/play.c \
  $(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs vodengine)
run pkg-config "$work/play-pkg-config"

cmake -S examples -B "$work/example" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/example" >/dev/null
run find_package "$work/example/play"

exit $status
