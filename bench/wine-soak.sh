#!/usr/bin/env bash
# The Windows product's soak: builds vodengine.dll and tests/wine/soak_host.c with mingw-w64 and runs the
# host under Wine, in a fresh prefix of its own, on a virtual frame buffer (one monitor): ROUNDS rounds
# of InitDriverRm, OpenFileRm, CloseFileRm, FreeDriverRm and LOADS rounds of LoadLibrary and FreeLibrary,
# with the process's GDI and USER object counts and its handle count before and after.
# Usage: bench/wine-soak.sh [ROUNDS] [LOADS]   (defaults 10000 and 200); run as root.
# VOD_WIN32_BUILD names the build folder (default build-win32); the prefix is wineprefix-soak inside it.
# Exits 1 when a count moved, a round answered otherwise than expected, or the host crashed.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-10000}
loads=${2:-200}
bash scripts/install-deps.sh --windows

build=${VOD_WIN32_BUILD:-build-win32}
jobs=${VOD_JOBS:-$(nproc)}
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target vodengine soak_host -j"$jobs"
bash scripts/gen-media.sh "$build/media"
build=$(cd "$build" && pwd)

export WINEPREFIX=$build/wineprefix-soak
export WINEDEBUG=-all
# No Mono or Gecko installers: the prefix is made in seconds and never waits for a dialog.
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
unset DISPLAY
trap 'wineserver -k 2>/dev/null || true' EXIT

rm -rf "$WINEPREFIX"
xvfb-run -a wineboot -i >/dev/null 2>&1
# A crash is reported as a backtrace on the console instead of a dialog that nobody would close.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
wineserver -w

media=$(cd "$build/media" && pwd)
media_arg="Z:${media//\//\\}"
log=$build/wine-soak.log
start=$(date +%s)
set +e
# shellcheck disable=SC2016
(cd "$build" && xvfb-run -a sh -c 'wine soak_host.exe "$1" "$2" "$3"; status=$?; wineserver -w; exit $status' sh \
  "$media_arg" "$rounds" "$loads") >"$log" 2>&1
status=$?
set -e
# The Windows console ends its lines with CR LF.
sed -i 's/\r$//' "$log"
cat "$log"
echo "wine soak took $(($(date +%s) - start)) s"
if grep -q 'Unhandled' "$log"; then
  echo "FAIL the host crashed: $(grep -m1 'Unhandled' "$log")"
  exit 1
fi
if ((status != 0)) || ! grep -qx 'wine soak: flat' "$log"; then
  echo "FAIL the Wine soak is not flat (exit status $status)"
  exit 1
fi
