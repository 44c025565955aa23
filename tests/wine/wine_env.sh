# Sourced by the Wine check's scripts: Wine's environment, the check counters, a fresh Wine prefix, and
# an X server with two monitors.

export WINEDEBUG=-all
# No Mono or Gecko installers: the prefix is made in seconds and never waits for a dialog.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine takes the ANSI code page from the locale: this one gives 1252, which the smoke host's path checks
# rely on, and UTF-8 names on the Linux side.
export LC_ALL=C.UTF-8
unset DISPLAY

passed=0
failed=0
pass() {
  passed=$((passed + 1))
  echo "ok   $1"
}
fail() {
  failed=$((failed + 1))
  echo "FAIL $1"
}

# Wine sees the Linux root as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# Makes a fresh prefix in $WINEPREFIX, which the caller exports.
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

# Starts a PulseAudio server of our own in folder $1 whose default sink is the null sink "vodcheck", and
# points PULSE_SERVER at it; its log is $1/pulseaudio.log. Sets pulse_pid; returns 1 when it did not start.
start_null_sink() {
  local dir=$1
  mkdir -p "$dir"
  cat >"$dir/default.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=vodcheck
set-default-sink vodcheck
PA
  HOME=$dir PULSE_RUNTIME_PATH=$dir pulseaudio -n -F "$dir/default.pa" --exit-idle-time=-1 --daemonize=no \
    --use-pid-file=no >"$dir/pulseaudio.log" 2>&1 &
  pulse_pid=$!
  export PULSE_SERVER=unix:$dir/native
  for _ in $(seq 1 100); do
    pactl info >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
