#!/usr/bin/env bash
# The packages an integrator installs, made and checked as they take them:
# - the Debian packages (cpack in BUILD_DIR): lintian finds no error; apt-get installs them on this
#   machine; the installed vodplay --check passes; the installed example host, built with pkg-config and
#   with CMake against the installed files, plays a generated file; then they are purged and the machine
#   has the packages it had before;
# - the Windows ZIP (cpack in WIN32_BUILD_DIR): its contents; the DLL exports exactly the seventeen names
#   and imports only system DLLs; the example host, built from the ZIP alone, plays a file under Wine.
# Usage: package-check.sh [BUILD_DIR [WIN32_BUILD_DIR]]   (default build and build-win32, reused as they
# are; media are generated in BUILD_DIR/media when missing). Run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
win=${2:-build-win32}
jobs=${VOD_JOBS:-$(nproc)}
bash scripts/install-deps.sh
bash scripts/install-deps.sh --windows

work=$(mktemp -d)
status=0
ok() { echo "ok   $1"; }
fail() {
  echo "FAIL $1"
  status=1
}

# --- the Debian packages ------------------------------------------------------------------------------
echo "--- Debian packages"
[[ -f $build/CMakeCache.txt ]] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
[[ -d $build/media/real ]] || bash scripts/gen-media.sh "$build/media" >/dev/null
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB) >"$work/cpack-deb.log" 2>&1 || { cat "$work/cpack-deb.log"; exit 1; }
arch=$(dpkg --print-architecture)
version=$(sed -nE 's/^CMAKE_PROJECT_VERSION:STATIC=(.+)$/\1/p' "$build/CMakeCache.txt")
packages=(libvodengine1 libvodengine-dev vodplay)
debs=()
for p in "${packages[@]}"; do
  deb=$build/packages/${p}_${version}_${arch}.deb
  if [[ -f $deb ]]; then
    debs+=("$(realpath "$deb")")
  else
    fail "cpack made no $(basename "$deb"): $(ls "$build/packages")"
  fi
done
((status == 0)) || exit 1
ok "cpack made $(cd "$build/packages" && echo *.deb)"

# lintian's verdict: errors fail the check, warnings are listed.
if lint=$(lintian --fail-on error "${debs[@]}" 2>&1); then
  ok "lintian finds no error; its $(grep -c '^W: ' <<<"$lint" || true) warnings:"
else
  fail "lintian finds errors:"
fi
grep -v '^running with root privileges' <<<"$lint" | sed 's/^/     /' || true

# The library carries its SONAME, and the dependencies were computed from what the binaries link.
mkdir -p "$work/lib"
dpkg-deb -x "${debs[0]}" "$work/lib"
soname=$(objdump -p "$work/lib/usr/lib/libvodengine.so.1" | awk '$1 == "SONAME" {print $2}')
[[ "$soname" == libvodengine.so.1 ]] && ok "libvodengine1 holds libvodengine.so.1 (SONAME $soname)" ||
  fail "libvodengine1's library has SONAME '${soname:-none}'"
for p in libvodengine1 vodplay; do
  depends=$(dpkg-deb -f "$build/packages/${p}_${version}_${arch}.deb" Depends)
  if grep -q 'libgstreamer1.0-0 (>=' <<<"$depends" && grep -q 'gstreamer1.0-plugins-bad' <<<"$depends"; then
    ok "$p depends on the libraries it links (dpkg-shlibdeps) and the plugin sets it loads"
  else
    fail "$p's Depends lacks the computed libraries or the plugin sets: $depends"
  fi
done

# Installed as an integrator installs them; whatever apt-get adds is purged again afterwards.
for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'installed'; then
    echo "FAIL $p is installed already; this check installs and removes it itself"
    exit 1
  fi
done
installed() { dpkg-query -W -f='${binary:Package} ${Status}\n' | awk '$NF == "installed" {print $1}' | sort; }
installed >"$work/before"
leave_as_found() {
  local added
  installed >"$work/now"
  added=$(comm -13 "$work/before" "$work/now")
  if [[ -n "$added" ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq $added >/dev/null 2>&1 || true
  fi
}
trap 'leave_as_found; rm -rf "$work"' EXIT
if DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${debs[@]}" >"$work/apt.log" 2>&1; then
  ok "apt-get install -y ${debs[*]##*/}"
else
  fail "apt-get could not install the packages:"
  sed 's/^/     /' "$work/apt.log"
  exit 1
fi
for p in "${packages[@]}"; do
  echo "     dpkg -L $p:"
  dpkg -L "$p" | sed 's/^/       /'
done

export XDG_CONFIG_HOME=$work/config VODENGINE_HEADLESS=1
owner=$(dpkg -S /usr/bin/vodplay 2>/dev/null || true)
if [[ "$owner" == "vodplay: /usr/bin/vodplay" ]] && check=$(/usr/bin/vodplay --check 2>&1) &&
  grep -q "every media kind can play here" <<<"$check"; then
  ok "the installed vodplay --check: $(grep 'every media kind' <<<"$check")"
else
  fail "the installed vodplay (${owner:-not from a package}) --check: $(tail -n 5 <<<"${check:-}")"
fi
zgrep -qF -- '.B \-\-check' /usr/share/man/man1/vodplay.1.gz && ok "vodplay's manual page is installed: /usr/share/man/man1/vodplay.1.gz" ||
  fail "no manual page for the installed vodplay"

example=/usr/share/doc/libvodengine-dev/examples
sample=$build/media/real/one_track.mpg
plays() {
  local what=$1 host=$2 out
  if out=$("$host" "$sample" 2>&1) && grep -q "^finished" <<<"$out"; then
    ok "the example host built with $what plays $(basename "$sample"):"
  else
    fail "the example host built with $what:"
  fi
  sed 's/^/     /' <<<"$out"
}
# shellcheck disable=SC2046
if cc -std=c11 -Wall -Wextra -Werror -o "$work/play-pkg-config" "$example/play.c" $(pkg-config --cflags --libs vodengine); then
  linked=$(ldd "$work/play-pkg-config" | awk '$1 == "libvodengine.so.1" {print $3}')
  if [[ -n "$linked" && "$(realpath "$linked")" == "$(realpath /usr/lib/libvodengine.so.1)" ]] &&
    dpkg -S "$(realpath "$linked")" | grep -q '^libvodengine1:'; then
    ok "the example built with pkg-config loads $linked, from libvodengine1"
  else
    fail "the example built with pkg-config does not load the installed library: ${linked:-not found}"
  fi
  plays pkg-config "$work/play-pkg-config"
else
  fail "the installed example does not build with pkg-config"
fi
if cmake -S "$example" -B "$work/example" >/dev/null && cmake --build "$work/example" >/dev/null; then
  plays "CMake's find_package" "$work/example/play"
else
  fail "the installed example does not build with CMake's find_package(vodengine)"
fi
unset VODENGINE_HEADLESS

leave_as_found
installed >"$work/after"
if cmp -s "$work/before" "$work/after"; then
  ok "the packages are purged: the machine has the packages it had before"
else
  fail "after the purge the installed packages differ: $(diff "$work/before" "$work/after" | grep '^[<>]' | tr '\n' ' ')"
fi

# --- the Windows ZIP ----------------------------------------------------------------------------------
echo "--- Windows ZIP"
[[ -f $win/CMakeCache.txt ]] ||
  cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake -S . -B "$win" >/dev/null
rm -rf "$win/packages"
(cd "$win" && cpack -G ZIP) >"$work/cpack-zip.log" 2>&1 || { cat "$work/cpack-zip.log"; exit 1; }
zip=$win/packages/vodengine-$version-win32.zip
echo "     unzip -l $(basename "$zip"):"
unzip -l "$zip" | sed 's/^/       /'
unzip -q "$zip" -d "$work/zip"
top=$work/zip/vodengine-$version-win32
missing=()
for f in bin/vodengine.dll bin/vodplay.exe lib/libvodengine.dll.a lib/vodengine.lib lib/vodengine.def \
  include/vodengine.h examples/play.c README.txt NOTICES.txt licences/gcc-runtime.copyright.txt \
  licences/mingw-w64-runtime.copyright.txt licences/GPL-3.txt; do
  [[ -f $top/$f ]] || missing+=("$f")
done
((${#missing[@]} == 0)) && ok "the ZIP holds the DLL, its import libraries and .def, the header, vodplay.exe, the example, README and notices" ||
  fail "the ZIP lacks ${missing[*]}"
grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$top/NOTICES.txt" && grep -q "^## The Windows product" "$top/README.txt" &&
  ok "NOTICES.txt carries the GCC Runtime Library Exception, README.txt the README's Windows section" ||
  fail "NOTICES.txt or README.txt lacks its text"
file "$top/bin/vodengine.dll" | grep -q 'PE32 executable (DLL).*Intel 80386' && ok "vodengine.dll is a 32-bit DLL" ||
  fail "vodengine.dll is $(file -b "$top/bin/vodengine.dll")"
# shellcheck source=scripts/lib/pe-checks.sh
source scripts/lib/pe-checks.sh
check_exports "$top/bin/vodengine.dll" || status=1
check_system_imports "$top/bin/vodengine.dll" || status=1
check_version_resource "$top/bin/vodengine.dll" || status=1
check_system_imports "$top/bin/vodplay.exe" || status=1

# The example host built from the ZIP alone: its header and its import library.
mkdir -p "$work/app"
i686-w64-mingw32-gcc -std=c11 -Wall -Werror -I"$top/include" "$top/examples/play.c" -L"$top/lib" -lvodengine -o "$work/app/play.exe"
check_host_imports "$work/app/play.exe" "${example_imports[@]}" || status=1

# Under Wine, in a prefix of its own with the stand-ins for the vendors' filters registered, and a sound
# sink of its own; the DLL is found on WINEPATH, in the ZIP's bin folder.
cmake --build "$win" --target vodstandins -j"$jobs" >/dev/null
wine_sample=$(realpath "$build/media/real/one_track.mpg")
(
  # shellcheck source=tests/wine/wine_env.sh
  source tests/wine/wine_env.sh
  export WINEPREFIX=$work/wineprefix WINEPATH=$(windows_path "$top/bin")
  pulse_pid=
  trap 'wineserver -k 2>/dev/null || true; [[ -n "$pulse_pid" ]] && kill "$pulse_pid" 2>/dev/null; wait 2>/dev/null || true' EXIT
  make_prefix
  wine regsvr32 /s "$(windows_path "$(realpath "$win/vodstandins.dll")")" >/dev/null 2>&1 || true
  wineserver -w
  start_null_sink "$work/pulse" || { echo "FAIL the sound server did not start"; exit 1; }
  start=$(date +%s%N)
  out=$(cd "$work/app" && timeout 120 xvfb-run -a wine play.exe "$(windows_path "$wine_sample")" 2>/dev/null |
    tr -d '\r') && code=0 || code=$?
  elapsed=$((($(date +%s%N) - start) / 1000000))
  # The file lasts about three seconds: a host that finished much sooner did not play it.
  if ((code == 0)) && grep -q "^finished" <<<"$out" && ((elapsed >= 2500)); then
    echo "ok   the example host built from the ZIP plays $(basename "$wine_sample") under Wine in $elapsed ms:"
  else
    echo "FAIL the example host built from the ZIP under Wine (exit status $code, $elapsed ms):"
  fi
  sed 's/^/     /' <<<"$out"
) | tee "$work/wine.log"
grep -q '^FAIL' "$work/wine.log" && status=1

((status == 0)) && echo "packages: all checks passed" || echo "packages: some checks FAILED"
exit $status
