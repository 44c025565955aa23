#!/usr/bin/env bash
# Plays real files through the real vodengine.dll under Wine, with the stand-ins for the vendors'
# filters registered in a prefix of its own (and nowhere else), while it records a sound sink of its
# own and takes screenshots of a two-monitor X server; then listens to the recordings and looks at the
# screenshots.
# Usage: run-play.sh BUILD_DIR MEDIA_DIR
#   BUILD_DIR holds vodengine.dll, vodstandins.dll, play_host.exe and picture_probe.exe
# Prints one line per check and closes with "wine play: N passed, M failed"; exits 1 when any failed.
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 BUILD_DIR MEDIA_DIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/wine/wine_env.sh
source "$here/wine_env.sh"
build=$(cd "$1" && pwd)
media=$(cd "$2" && pwd)/real
out=$build/play
rm -rf "$out"
mkdir -p "$out"

export WINEPREFIX=$build/wineprefix-play
# Counts the ok and FAIL lines a host or a listener printed, and shows them.
score() {
  local lines
  lines=$(grep -E '^(ok|FAIL) ' "$1" || true)
  [[ -n "$lines" ]] && echo "$lines"
  passed=$((passed + $(grep -c '^ok ' <<<"$lines" || true)))
  failed=$((failed + $(grep -c '^FAIL ' <<<"$lines" || true)))
}

pulse_pid=
keeper_pid=
cleanup() {
  wineserver -k 2>/dev/null || true
  stop_xorg
  [[ -n "$keeper_pid" ]] && kill "$keeper_pid" 2>/dev/null || true
  [[ -n "$pulse_pid" ]] && kill "$pulse_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

# --- a sound sink of our own: a null sink whose monitor we record -----------------------------------
if ! start_null_sink "$out/pulse"; then
  fail "the sound server did not start; see $out/pulse/pulseaudio.log"
  echo "wine play: $passed passed, $failed failed"
  exit 1
fi
# Silence played all along keeps the sink running, so that its monitor records without gaps.
pacat --raw --format=s16le --rate=48000 --channels=2 /dev/zero &
keeper_pid=$!

# --- the prefix, with the stand-ins registered in it --------------------------------------------------
make_prefix
standins_key='HKCR\CLSID\{90098673-771A-4226-89E1-36C3A3F050C6}\InprocServer32'
wine regsvr32 /s "$(windows_path "$build/vodstandins.dll")" >/dev/null 2>&1 || true
wineserver -w
if wine reg query "$standins_key" 2>/dev/null | tr -d '\r' | grep -qi 'vodstandins.dll'; then
  pass "regsvr32 registered vodstandins.dll in the check's own prefix"
else
  fail "regsvr32 did not register vodstandins.dll"
fi

if ! start_two_monitor_xorg "$out/xorg.log"; then
  fail "Xorg did not start on a free display; see $out/xorg.log"
  echo "wine play: $passed passed, $failed failed"
  exit 1
fi
export DISPLAY=$xorg_display

# Runs a Windows program in the background, answering its "shot NAME" lines with a screenshot
# ($3/NAME.xwd) and the file $3/NAME.done it waits for. $1 is the log, $2 the program's folder, $3 the
# shot folder; the rest is the command line.
run_with_shots() {
  local log=$1 dir=$2 shots=$3 pid name
  shift 3
  mkdir -p "$shots"
  (cd "$dir" && timeout 120 wine "$@") >"$log" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    for name in $(tr -d '\r' <"$log" | sed -n 's/^shot //p'); do
      if [[ ! -e "$shots/$name.done" ]]; then
        xwd -root -display "$DISPLAY" -silent >"$shots/$name.xwd"
        touch "$shots/$name.done"
      fi
    done
    sleep 0.05
  done
  wait "$pid" || true
  sed -i 's/\r$//' "$log"
}

bars() { python3 "$here/look.py" "$@" 2>/dev/null || echo 0; }

# --- the product ------------------------------------------------------------------------------------
# name | file | length in ms | audio tracks | scenario | OpenFileRm's code | what is heard | has a picture
cases=(
  "mpg|long_one_track.mpg|8000|1|volume|0|440|picture"
  "vob|long_two_tracks.vob|8000|2|tracks|0|any 440 880|picture"
  "dat|long_videocd.dat|8000|1|volume|0|440|picture"
  "mp3|long_tone.mp3|8000|0|volume|0|440|"
  "mp2|long_tone.mp2|8000|0|volume|0|440|"
  "wav|long_tone.wav|8000|0|volume|0|440|"
  "avi|long_clip.avi|8000|1|volume|0|440|picture"
  "divx|long_clip.divx|8000|1|volume|0|440|picture"
  "mkv|long_one_track.mkv|8000|1|volume|0|440|picture"
  "mkv-tracks|long_two_tracks.mkv|8000|2|tracks|0|any 440 880|picture"
  "stereo|long_left_right.mpg|8000|1|sides|0|440 1000|picture"
  # Wine's GStreamer splitter opens a RealMedia file but fails its own seek to the start when the graph
  # starts ("wg_parser_stream_seek: Failed to seek"), and no sample ever comes out.
  "rm|clip.rm|3000|1|silent|0||"
  # Wine's ASF reader names its outputs "Raw Video 0" and "Raw Audio 1" and hands them out decoded:
  # the recipe finds no "Raw Audio 0", and the renderer has nothing to connect.
  "wmv|clip.wmv|3000|0|silent|-17||"
)
pictures=()
for entry in "${cases[@]}"; do
  IFS='|' read -r name file length tracks scenario code heard picture <<<"$entry"
  echo "--- $name: $file"
  log=$out/$name.log
  recording=$out/$name.raw
  rm -f "$recording"
  parec --format=s16le --rate=48000 --channels=2 --raw -d vodcheck.monitor >"$recording" &
  recorder=$!
  for _ in $(seq 1 100); do
    [[ -s "$recording" ]] && break
    sleep 0.05
  done
  run_with_shots "$log" "$build" "$out/$name" play_host.exe "$(windows_path "$media/$file")" "$length" "$tracks" \
    "$scenario" "$(windows_path "$out/$name")" "$code"
  kill "$recorder" 2>/dev/null || true
  wait "$recorder" 2>/dev/null || true
  if ! grep -qE '^[0-9]+ passed, [0-9]+ failed$' "$log"; then
    fail "$name: the host ended without its summary; the log ends:"
    tail -n 10 "$log" | sed 's/^/     /'
    continue
  fi
  score "$log"
  if [[ "$scenario" != silent ]]; then
    # shellcheck disable=SC2086
    python3 "$here/listen.py" "$recording" "$log" "$name" "$scenario" $heard >"$out/$name.heard" || true
    score "$out/$name.heard"
  fi
  [[ -n "$picture" ]] && pictures+=("$name")
done

# --- the control: Wine's own graph and Video Mixing Renderer 9, without the engine --------------------
echo "--- control: Wine's RenderFile into its Video Mixing Renderer 9"
probe_file=$(windows_path "$media/long_two_tracks.vob")
declare -A control
for mode in window child windowless windowless-monitor1; do
  probe_mode=${mode%-monitor1}
  x=400
  [[ "$mode" == windowless-monitor1 ]] && x=1400
  log=$out/probe-$mode.log
  PROBE_X=$x run_with_shots "$log" "$build" "$out/probe-$mode" picture_probe.exe "$probe_file" "$probe_mode" \
    "$(windows_path "$out/probe-$mode")"
  rect=$(sed -n 's/^rect picture //p' "$log")
  control[$mode]=0
  [[ -n "$rect" && -e "$out/probe-$mode/$probe_mode.xwd" ]] && control[$mode]=$(bars "$out/probe-$mode/$probe_mode.xwd" $rect)
  echo "info control $mode: ${control[$mode]} colour bars"
done
if ((control[window] >= 4)); then
  pass "control: the test pattern shows in the renderer's own window (${control[window]} colour bars)"
else
  fail "control: no test pattern in the renderer's own window (${control[window]} colour bars); see $out/probe-window"
fi

# The host window holds the first video window, a child window; the form on monitor 1 holds the
# second, windowless. Each is held against what Wine's own renderer shows in the same place.
echo "--- the pictures while playing"
for name in "${pictures[@]}"; do
  log=$out/$name.log
  shot=$out/$name/playing.xwd
  if [[ ! -e "$shot" ]]; then
    fail "$name: no screenshot was taken while playing"
    continue
  fi
  host=$(bars "$shot" $(sed -n 's/^rect host //p' "$log"))
  form=$(bars "$shot" $(sed -n 's/^rect monitor1 //p' "$log"))
  for place in "host window|$host|child|a child window" "form on monitor 1|$form|windowless-monitor1|windowless on monitor 1"; do
    IFS='|' read -r where seen mode how <<<"$place"
    if ((seen >= 4)); then
      pass "$name: the test pattern shows in the $where ($seen colour bars)"
    elif ((control[$mode] < 4)); then
      pass "$name: the $where is black, as Wine's own renderer is $how (control: ${control[$mode]} colour bars)"
    else
      fail "$name: no test pattern in the $where ($seen colour bars), though Wine's own renderer shows it $how"
    fi
  done
done

echo "wine play: $passed passed, $failed failed"
((failed == 0))
