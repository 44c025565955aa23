#!/usr/bin/env bash
# Runs smoke_host.exe under Wine in a fresh prefix: on an X server with one monitor, on one with two, and
# once more on the second to end the process with the library still loaded; then reads the registry
# presets back with Wine's own reg tool.
# Usage: run-smoke.sh BUILD_DIR MEDIA_DIR   (BUILD_DIR holds vodengine.dll and smoke_host.exe)
# Prints one line per check and closes with "wine: N passed, M failed"; exits 1 when any check failed.
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 BUILD_DIR MEDIA_DIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/wine/wine_env.sh
source "$here/wine_env.sh"
build=$(cd "$1" && pwd)
media=$(cd "$2" && pwd)

export WINEPREFIX=$build/wineprefix

cleanup() {
  stop_xorg
  wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

media_arg=$(windows_path "$media")

make_prefix

# Runs the host through a launcher that provides the X display, then scores its log.
# $1 names the run; $2 is the number of monitors that X server offers, or - when the run does not list
# them; $3 holds the host's options after the media folder; the rest is the launcher.
run_host() {
  local name=$1 monitors=$2 options=$3 log="$build/smoke-$1.log" summary status host_failed
  shift 3
  echo "--- smoke host, $name"
  set +e
  # shellcheck disable=SC2016
  (cd "$build" && "$@" sh -c 'timeout 300 wine smoke_host.exe "$1" $2; status=$?; wineserver -w; exit $status' sh \
    "$media_arg" "$options") >"$log" 2>&1
  status=$?
  set -e
  # The Windows console ends its lines with CR LF.
  sed -i 's/\r$//' "$log"
  grep -E '^(ok|FAIL|info) ' "$log" || true
  summary=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -n 1 || true)
  if [[ -z "$summary" ]]; then
    fail "$name: the host ended without its summary (exit status $status); the log ends:"
    tail -n 15 "$log" | sed 's/^/     /'
    return
  fi
  host_failed=${summary#*, }
  passed=$((passed + ${summary%% passed*}))
  failed=$((failed + ${host_failed%% failed}))
  if ((status == 0)); then
    pass "$name: the host exited with status 0"
  else
    fail "$name: the host exited with status $status; the log ends:"
    tail -n 15 "$log" | sed 's/^/     /'
  fi
  # Wine reports a crash on the console, and the exit status does not always show it.
  if grep -q 'Unhandled' "$log"; then
    fail "$name: the process crashed: $(grep -m1 'Unhandled' "$log")"
  else
    pass "$name: no crash, up to the end of the process"
  fi
  [[ "$monitors" == - ]] && return
  # Without this the two runs could quietly test the same one-monitor case.
  if grep -qxF "info EnumDisplayMonitors reports $monitors monitor(s)" "$log"; then
    pass "$name: Wine reports $monitors monitor(s)"
  else
    fail "$name: Wine does not report $monitors monitor(s): $(grep -h EnumDisplayMonitors "$log" || echo 'no line')"
  fi
}

# One monitor: the virtual frame buffer's single screen.
run_host one-monitor 1 '' xvfb-run -a

# Two monitors: an X server without hardware whose two heads Xinerama joins.
if start_two_monitor_xorg "$build/xorg-two-monitors.log"; then
  run_host two-monitor 2 '' env DISPLAY="$xorg_display"
  # A host that ends without freeing the library, leaving a graph and the form behind.
  run_host exit-loaded - --exit-loaded env DISPLAY="$xorg_display"
else
  fail "two-monitor: Xorg did not start on a free display; see $build/xorg-two-monitors.log"
fi
stop_xorg

# The presets as Wine's reg tool reads them from the prefix, after the last load of the library.
echo "--- registry presets read back with wine reg query"
check_value() {
  local key=$1 name=$2 expected=$3 out
  out=$(wine reg query "HKCU\\$key" /v "$name" 2>/dev/null | tr -d '\r' || true)
  if grep -Eq "^ +$name +REG_DWORD +$expected\$" <<<"$out"; then
    pass "reg query HKCU\\$key $name = REG_DWORD $expected"
  else
    fail "reg query HKCU\\$key $name: expected REG_DWORD $expected, got: $(echo $out)"
  fi
}
ac3='Software\AC3Filter\preset\Default'
dsp='SOFTWARE\DSP-worx\DC-DSP Filter'
check_value "$ac3" format 0x2
check_value "$ac3" mask 0x5
check_value "$ac3" auto_gain 0x1
check_value "$ac3" formats 0x75fc
check_value "$dsp" EnableStreamSwitching 0x1
check_value "$dsp" ShowTrayIcon 0x0
wineserver -w

# vodplay as a host under Wine: the WMV recipe on Wine's own ASF reader, and the graph as Wine reports it.
echo "--- vodplay --info on the Windows Media file"
if [[ -f "$build/vodplay.exe" ]]; then
  info=$( (cd "$build" && timeout 120 xvfb-run -a wine vodplay.exe --info --window 320x240 --watch \
    "$(windows_path "$media/clip.wmv")") 2>/dev/null | tr -d '\r' || true)
  for line in "recipe:       BuildWmvSoft" "result:       -17" '"WMV_Source_0"  CLSID_WMAsfReader'; do
    if grep -qF -- "$line" <<<"$info"; then
      pass "vodplay --info shows: $line"
    else
      fail "vodplay --info lacks: $line; it printed: $(echo $info)"
    fi
  done
  wineserver -w
  # The deployment check on Wine's own DirectShow: its system filters are there, the vendors' are not,
  # so no media kind can play and the check says so in its exit status.
  echo "--- vodplay --check"
  set +e
  check=$( (cd "$build" && timeout 120 xvfb-run -a wine vodplay.exe --check) 2>/dev/null | tr -d '\r')
  check_status=$?
  set -e
  for line in "CLSID_VideoMixingRenderer9   yes" "CLSID_InfTee                 missing (0x80040154)" \
    "PrimaryFileSource            missing (0x80040154)" "some media kinds cannot play here"; do
    if grep -qF -- "$line" <<<"$check"; then
      pass "vodplay --check shows: $line"
    else
      fail "vodplay --check lacks: $line; it printed: $(echo $check)"
    fi
  done
  ((check_status != 0)) && pass "vodplay --check exits non-zero" || fail "vodplay --check exited 0"
  wineserver -w
else
  fail "vodplay.exe was not built"
fi

echo "wine: $passed passed, $failed failed"
((failed == 0))
