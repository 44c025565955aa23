#!/usr/bin/env bash
# Seed corpora for the fuzz targets (fuzz/README.md), made from the real test media of gen-media.sh:
#   OUT/open_play/   one file of each kind, cut to about a second, as NAME, a NUL byte, then the bytes
#   OUT/detect/      the same seeds cut to their first 12 KiB (detection reads a few kilobytes), and bare
#                    names with no bytes behind them
#   OUT/mpeg_audio/  the MPEG audio files, their first 12 KiB, without a name
# Usage: fuzz-corpus.sh MEDIA_DIR OUT. Seeds that already exist are kept.
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 MEDIA_DIR OUT" >&2
  exit 2
fi
real=$1/real
out=$2
if [[ ! -d "$real" ]]; then
  echo "fuzz-corpus.sh: no $real; run bash scripts/gen-media.sh $1 first" >&2
  exit 1
fi
mkdir -p "$out/open_play" "$out/detect" "$out/mpeg_audio"

# The bytes of SOURCE cut to its first second, with container headers that still fit. MPEG audio, which
# is frames only, and the Video CD form, which ffmpeg cannot write, keep their first third instead (the
# files are three seconds long).
cut_second() {
  local source=$1 extension=${1##*.}
  local format
  case $extension in
    vob) format=vob ;; mpg) format=mpeg ;; wav) format=wav ;;
    avi | divx) format=avi ;; rm) format=rm ;; wmv) format=asf ;; mkv) format=matroska ;;
    *) head -c $(($(stat -c %s "$source") / 3)) "$source"; return ;;
  esac
  # Through a file, not a pipe: the muxers write their headers' sizes and counts back once they know them.
  local cut
  cut=$(mktemp "$out/.cut.XXXXXX")
  ffmpeg -hide_banner -loglevel error -nostdin -y -i "$source" -map 0 -c copy -t 1 -f "$format" "$cut"
  cat "$cut"
  rm -f "$cut"
}

# NAME, a NUL byte, then standard input.
named() {
  printf '%s\0' "$1"
  cat
}

# seed name, the file it is cut from, the name the engine sees.
seeds=(
  vob two_tracks.vob clip.vob
  mpg one_track.mpg clip.mpg
  dat videocd.dat clip.dat
  mp3 tagged.mp3 clip.mp3
  mp3_untagged untagged.mp3 clip.mp3
  mp3_unnamed untagged.mp3 stream
  mp2 tone.mp2 tone.mp2
  wav tone.wav tone.wav
  avi clip.avi clip.avi
  divx clip.divx clip.divx
  rm clip.rm clip.rm
  wmv clip.wmv clip.wmv
  mkv one_track.mkv clip.mkv
  mkv_h264 h264.mkv clip.mkv
)
for ((i = 0; i < ${#seeds[@]}; i += 3)); do
  seed=${seeds[i]} source=$real/${seeds[i + 1]} name=${seeds[i + 2]}
  if [[ ! -e "$out/open_play/$seed" ]]; then
    cut_second "$source" | named "$name" >"$out/open_play/.partial.$seed"
    mv "$out/open_play/.partial.$seed" "$out/open_play/$seed"
  fi
  [[ -e "$out/detect/$seed" ]] || head -c 12288 "$out/open_play/$seed" >"$out/detect/$seed"
done
for name in clip.RMVB "dir.mkv/clip" clip.vob.wav; do
  seed=name_${name//[^A-Za-z0-9]/_}
  [[ -e "$out/detect/$seed" ]] || printf '%s\0' "$name" >"$out/detect/$seed"
done
for source in tagged.mp3 untagged.mp3 tone.mp2; do
  [[ -e "$out/mpeg_audio/$source" ]] || head -c 12288 "$real/$source" >"$out/mpeg_audio/$source"
done
