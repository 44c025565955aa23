#!/usr/bin/env bash
# The Windows product's check: builds the 32-bit DLL with mingw-w64, checks its export and import tables,
# runs the smoke host under Wine (tests/wine/run-smoke.sh), then plays real files through the DLL with
# stand-ins for the vendors' filters and watches and listens (tests/wine/run-play.sh). Self-contained;
# run as root.
# VOD_WIN32_BUILD names another build folder (default build-win32); the Wine prefix lives inside it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --windows

build=${VOD_WIN32_BUILD:-build-win32}
jobs=${VOD_JOBS:-$(nproc)}
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target vodengine smoke_host vodplay vodstandins play_host picture_probe -j"$jobs"

dll=$build/vodengine.dll
# shellcheck source=scripts/lib/pe-checks.sh
source scripts/lib/pe-checks.sh
status=0
check_exports "$dll" || status=1
check_system_imports "$dll" || status=1
# A host links with the import library: the example, built with mingw-w64, imports the undecorated names.
example=$build/play.exe
i686-w64-mingw32-gcc -std=c11 -Wall -Iinclude examples/play.c -L"$build" -lvodengine -o "$example"
check_host_imports "$example" "${example_imports[@]}" || status=1
check_version_resource "$dll" || status=1
((status == 0)) || exit 1

bash scripts/gen-media.sh "$build/media"
# The product on Wine's DirectShow as it is: no vendor's filter is there.
smoke=0
bash tests/wine/run-smoke.sh "$build" "$build/media" || smoke=1
# The product playing real files, with the stand-ins for the vendors' filters in a prefix of their own.
play=0
bash tests/wine/run-play.sh "$build" "$build/media" || play=1
((smoke == 0 && play == 0))
