# Sourced by the Wine check's scripts: a fresh Wine prefix, and an X server with two monitors.

# Makes a fresh prefix in $WINEPREFIX (which the caller exports, with WINEDEBUG and the rest).
make_prefix() {
  rm -rf "$WINEPREFIX"
  (unset DISPLAY && xvfb-run -a wineboot -i >/dev/null 2>&1)
  # A crash is reported as a backtrace on the console instead of a dialog that nobody would close.
  wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  # With the 32-bit XF86VidMode library present (the 32-bit GStreamer plugins bring it), Wine's display
  # driver aborts while it lists the dummy server's modes and then reports one monitor; it does not need it.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseXVidMode /t REG_SZ /d N /f >/dev/null 2>&1
  wineserver -w
}

# Starts an X server without hardware whose two heads Xinerama joins (it runs as root), logging to $1.
# Sets xorg_display (":N") and xorg_pid; returns 1 when no server came up.
start_two_monitor_xorg() {
  local log=$1 n
  xorg_display=
  for n in $(seq 90 140); do
    if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then
      xorg_display=:$n
      break
    fi
  done
  [[ -n "$xorg_display" ]] || return 1
  Xorg -noreset -nolisten tcp -config "$(dirname "${BASH_SOURCE[0]}")/two-monitors.conf" -logfile "$log" \
    "$xorg_display" >/dev/null 2>&1 &
  xorg_pid=$!
  for _ in $(seq 1 100); do
    [[ -S /tmp/.X11-unix/X${xorg_display#:} ]] && return 0
    sleep 0.1
  done
  return 1
}

stop_xorg() {
  [[ -n "${xorg_pid:-}" ]] || return 0
  kill "$xorg_pid" 2>/dev/null || true
  wait "$xorg_pid" 2>/dev/null || true
  xorg_pid=
}
