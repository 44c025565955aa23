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
table=$(i686-w64-mingw32-objdump -p "$dll")
status=0

# Hosts bind by name: exactly the seventeen exports, undecorated.
expected_exports=$(printf '%s\n' InitDriverRm FreeDriverRm SetVideoHandleRm SetVideoWatchRm OpenFileRm CloseFileRm \
  PlayFileRm PauseFileRm StopFileRm SetPositionRm SetVolumeRm GetMediaStateRm GetMediaLengthRm GetPositionRm \
  GetAudioTrackRm SelectAudioChannelRm SetB_S_CRm | sort)
actual_exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" |
  sed -nE 's/^\s*\[ *[0-9]+\] +(.+)$/\1/p' | sort)
if [[ "$actual_exports" == "$expected_exports" ]]; then
  echo "ok   vodengine.dll exports exactly the seventeen names, undecorated"
else
  echo "FAIL vodengine.dll exports differ from the seventeen names:"
  diff <(echo "$expected_exports") <(echo "$actual_exports") | sed 's/^/     /' || true
  status=1
fi

# Only the system's own DLLs: libgcc and libstdc++ are linked in statically.
system_dlls='^(kernel32|user32|gdi32|advapi32|ole32|oleaut32|msvcrt)\.dll$'
imports=$(sed -nE 's/^\s*DLL Name: (.+)$/\1/p' <<<"$table")
foreign=$(tr 'A-Z' 'a-z' <<<"$imports" | grep -Ev "$system_dlls" || true)
if [[ -n "$imports" && -z "$foreign" ]]; then
  echo "ok   vodengine.dll imports only system DLLs: $(echo $imports)"
else
  echo "FAIL vodengine.dll imports other DLLs: $(echo ${foreign:-none at all})"
  status=1
fi
# A host links with the import library: the example, built with mingw-w64, imports the undecorated names.
example=$build/play.exe
i686-w64-mingw32-gcc -std=c11 -Wall -Iinclude examples/play.c -L"$build" -lvodengine -o "$example"
example_imports=$(i686-w64-mingw32-objdump -p "$example" | sed -n '/DLL Name: vodengine.dll/,/^$/p' |
  sed -nE 's/^\s+[0-9a-f]+\s+[0-9]+\s+(\S+)$/\1/p' | sort)
expected_imports=$(printf '%s\n' InitDriverRm FreeDriverRm OpenFileRm CloseFileRm PlayFileRm GetMediaStateRm \
  GetMediaLengthRm GetPositionRm GetAudioTrackRm | sort)
if [[ "$example_imports" == "$expected_imports" ]]; then
  echo "ok   examples/play.c links with the import library and imports the undecorated names"
else
  echo "FAIL the example's imports from vodengine.dll: $(echo $example_imports)"
  status=1
fi
# What Windows shows in the file's properties.
version=$(i686-w64-mingw32-strings -el "$dll")
if grep -qx "FileDescription" <<<"$version" && grep -qx "ProductName" <<<"$version"; then
  echo "ok   vodengine.dll carries a version resource: $(grep -A1 -x FileVersion <<<"$version" | tail -1)"
else
  echo "FAIL vodengine.dll has no version resource"
  status=1
fi
((status == 0)) || exit 1

bash scripts/gen-media.sh "$build/media"
# The product on Wine's DirectShow as it is: no vendor's filter is there.
smoke=0
bash tests/wine/run-smoke.sh "$build" "$build/media" || smoke=1
# The product playing real files, with the stand-ins for the vendors' filters in a prefix of their own.
play=0
bash tests/wine/run-play.sh "$build" "$build/media" || play=1
((smoke == 0 && play == 0))
