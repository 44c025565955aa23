#!/usr/bin/env bash
# Generates the small media files the tests play and detect: about two seconds each, tiny pictures.
# Usage: gen-media.sh DIR. Files that already exist are kept, so a second run costs nothing.
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 DIR" >&2
  exit 2
fi
if ! command -v ffmpeg >/dev/null 2>&1; then
  echo "gen-media.sh: ffmpeg not found; install it (scripts/install-deps.sh does) and run again" >&2
  exit 1
fi

dir=$1
mkdir -p "$dir"

seconds=2
picture=(-f lavfi -i "testsrc=size=160x120:rate=25:duration=$seconds")
tone=(-f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds")
second_tone=(-f lavfi -i "sine=frequency=660:sample_rate=48000:duration=$seconds")

# Writes through a temporary name, so an interrupted run never leaves a half file that later runs keep.
encode() {
  local name=$1
  shift
  [[ -e "$dir/$name" ]] && return 0
  local partial="$dir/.partial.${name}"
  ffmpeg -hide_banner -loglevel error -nostdin -y "$@" "$partial"
  mv "$partial" "$dir/$name"
}

# A 32-bit little-endian number as four bytes.
le32() {
  local shift
  for shift in 0 8 16 24; do
    printf '%b' "\\x$(printf %02x $((($1 >> shift) & 255)))"
  done
}

# A Video CD track: an MPEG-1 program stream in a RIFF form of type "CDXA"; ffmpeg cannot write the form.
encode_video_cd() {
  local name=$1
  [[ -e "$dir/$name" ]] && return 0
  local stream="$dir/.partial.${name}.stream" partial="$dir/.partial.${name}"
  local data_size fmt_size=16
  ffmpeg -hide_banner -loglevel error -nostdin -y "${picture[@]}" "${tone[@]}" \
    -c:v mpeg1video -b:v 400k -c:a mp2 -b:a 128k -f mpeg "$stream"
  data_size=$(stat -c %s "$stream")
  {
    printf 'RIFF'
    le32 $((4 + 8 + fmt_size + 8 + data_size))
    printf 'CDXA'
    printf 'fmt '
    le32 "$fmt_size"
    # owner and group ids, attributes, the "XA" signature, file number, reserved
    printf '\x00\x00\x00\x00\x15\x55XA\x01\x00\x00\x00\x00\x00\x00\x00'
    printf 'data'
    le32 "$data_size"
    cat "$stream"
  } >"$partial"
  rm -f "$stream"
  mv "$partial" "$dir/$name"
}

encode program.vob "${picture[@]}" "${tone[@]}" "${second_tone[@]}" -map 0:v -map 1:a -map 2:a \
  -c:v mpeg2video -b:v 400k -c:a:0 mp2 -b:a:0 128k -c:a:1 ac3 -b:a:1 96k -f vob
encode program.mpg "${picture[@]}" "${tone[@]}" -c:v mpeg1video -b:v 400k -c:a mp2 -b:a 128k -f mpeg
encode_video_cd videocd.dat
encode tagged.mp3 "${tone[@]}" -c:a libmp3lame -b:a 128k -metadata title="Test tone" -f mp3
encode untagged.mp3 "${tone[@]}" -c:a libmp3lame -b:a 128k -id3v2_version 0 -write_xing 0 -f mp3
encode tone.mp2 "${tone[@]}" -c:a mp2 -b:a 192k -f mp2
encode tone.wav "${tone[@]}" -c:a pcm_s16le -f wav
encode clip.avi "${picture[@]}" "${tone[@]}" -c:v mpeg4 -b:v 300k -c:a libmp3lame -b:a 128k -f avi
encode clip.wmv "${picture[@]}" "${tone[@]}" -c:v wmv2 -b:v 300k -c:a wmav2 -b:a 64k -f asf
encode clip.rm "${picture[@]}" "${tone[@]}" -c:v rv20 -b:v 300k -c:a ac3 -b:a 96k -f rm
encode clip.mkv "${picture[@]}" "${tone[@]}" -c:v mpeg4 -b:v 300k -c:a ac3 -b:a 96k -f matroska

# The same MPEG audio stream under a name without extension: only the frame check can recognise it.
if [[ ! -e "$dir/mpeg_audio_stream" ]]; then
  cp "$dir/untagged.mp3" "$dir/.partial.mpeg_audio_stream"
  mv "$dir/.partial.mpeg_audio_stream" "$dir/mpeg_audio_stream"
fi
