#!/usr/bin/env bash
# Generates the small media files the tests play and detect: about two seconds each, tiny pictures.
# Under DIR/real/, three-second files for real playback (one of eight), each audio track its own tone.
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

# The temporary name of DIR/NAME; NAME may lie in a subfolder, and its temporary file then sits beside it.
partial_of() {
  local folder=
  [[ "$1" == */* ]] && folder=${1%/*}/
  echo "$dir/${folder}.partial.${1##*/}"
}

# Writes through a temporary name, so an interrupted run never leaves a half file that later runs keep.
encode() {
  local name=$1
  shift
  [[ -e "$dir/$name" ]] && return 0
  local partial
  partial=$(partial_of "$name")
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
# Usage: encode_video_cd NAME [INPUT ARGUMENTS...]; without inputs, the two-second picture and tone.
encode_video_cd() {
  local name=$1
  shift
  [[ -e "$dir/$name" ]] && return 0
  (($# > 0)) || set -- "${picture[@]}" "${tone[@]}"
  local partial
  partial=$(partial_of "$name")
  local stream="${partial}.stream"
  local data_size fmt_size=16
  ffmpeg -hide_banner -loglevel error -nostdin -y "$@" \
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

# --- real/: files for playback through GStreamer ----------------------------------------------------
# Every audio track carries its own sine frequency, so a test tells the tracks apart by the sound it
# captures. They live in a subfolder so that tests listing DIR see only the files above.
mkdir -p "$dir/real"

real_seconds=3
real_picture=(-f lavfi -i "testsrc=size=160x120:rate=25:duration=$real_seconds")
a440_44k=(-f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$real_seconds")
a1000_44k=(-f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=$real_seconds")
a440=(-f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$real_seconds")
a880=(-f lavfi -i "sine=frequency=880:sample_rate=48000:duration=$real_seconds")
a1320=(-f lavfi -i "sine=frequency=1320:sample_rate=48000:duration=$real_seconds")
long_picture=(-f lavfi -i "testsrc=size=160x120:rate=25:duration=8")
long_a440=(-f lavfi -i "sine=frequency=440:sample_rate=48000:duration=8")
long_a880=(-f lavfi -i "sine=frequency=880:sample_rate=48000:duration=8")
long_a1320=(-f lavfi -i "sine=frequency=1320:sample_rate=48000:duration=8")
long_a440_44k=(-f lavfi -i "sine=frequency=440:sample_rate=44100:duration=8")
long_a1000_44k=(-f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=8")
half_a440=(-f lavfi -i "sine=frequency=440:sample_rate=48000:duration=4")
half_a660=(-f lavfi -i "sine=frequency=660:sample_rate=48000:duration=4")
program_audio=(-c:a mp2 -b:a 128k)
# Left 440 Hz, right 1000 Hz: two mono sines joined into one stereo track, the filter's output [lr].
real_left_right=("${a440_44k[@]}" "${a1000_44k[@]}"
  -filter_complex "[0:a][1:a]join=inputs=2:channel_layout=stereo:map=0.0-FL|1.0-FR[lr]")

encode real/one_track.mpg "${real_picture[@]}" "${a440_44k[@]}" \
  -c:v mpeg1video -b:v 400k "${program_audio[@]}" -f mpeg
encode real/two_tracks.vob "${real_picture[@]}" "${a440[@]}" "${a880[@]}" -map 0:v -map 1:a -map 2:a \
  -c:v mpeg2video -b:v 400k "${program_audio[@]}" -f vob
encode real/three_tracks.vob "${real_picture[@]}" "${a440[@]}" "${a880[@]}" "${a1320[@]}" \
  -map 0:v -map 1:a -map 2:a -map 3:a -c:v mpeg2video -b:v 400k "${program_audio[@]}" -f vob
encode real/long_two_tracks.vob "${long_picture[@]}" "${long_a440[@]}" "${long_a880[@]}" \
  -map 0:v -map 1:a -map 2:a -c:v mpeg2video -b:v 400k "${program_audio[@]}" -f vob
encode real/long_three_tracks.vob "${long_picture[@]}" "${long_a440[@]}" "${long_a880[@]}" "${long_a1320[@]}" \
  -map 0:v -map 1:a -map 2:a -map 3:a -c:v mpeg2video -b:v 400k "${program_audio[@]}" -f vob
encode real/long_left_right.mpg "${long_a440_44k[@]}" "${long_a1000_44k[@]}" "${long_picture[@]}" \
  -filter_complex "[0:a][1:a]join=inputs=2:channel_layout=stereo:map=0.0-FL|1.0-FR[lr]" -map 2:v -map "[lr]" \
  -c:v mpeg1video -b:v 400k -c:a mp2 -b:a 192k -f mpeg
# A minute: long enough that a test acting on the player as a person would finishes before the end does.
encode real/minute.vob -f lavfi -i "testsrc=size=160x120:rate=25:duration=60" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" -c:v mpeg2video -b:v 400k "${program_audio[@]}" -f vob
# 440 Hz for four seconds, then 660 Hz: what is heard tells where playback is. One file per container.
halves=("${long_picture[@]}" "${half_a440[@]}" "${half_a660[@]}" -filter_complex "[1:a][2:a]concat=n=2:v=0:a=1[a]"
  -map 0:v -map "[a]")
encode real/halves.vob "${halves[@]}" -c:v mpeg2video -b:v 400k "${program_audio[@]}" -f vob
encode real/halves.avi "${halves[@]}" -c:v mpeg4 -b:v 300k -c:a libmp3lame -b:a 128k -f avi
encode real/halves.rm "${halves[@]}" -c:v rv20 -b:v 300k -c:a ac3 -b:a 96k -f rm
encode real/halves.wmv "${halves[@]}" -c:v wmv2 -b:v 300k -c:a wmav2 -b:a 64k -f asf
encode real/halves.mkv "${halves[@]}" -c:v mpeg4 -b:v 300k -c:a ac3 -b:a 96k -f matroska
# The same sound alone, as songs come, each decoded on its parser's thread: MPEG audio, and a wave file
# whose coding needs a decoder.
halves_sound=("${half_a440[@]}" "${half_a660[@]}" -filter_complex "[0:a][1:a]concat=n=2:v=0:a=1[a]" -map "[a]")
encode real/halves.mp3 "${halves_sound[@]}" -c:a libmp3lame -b:a 128k -f mp3
encode real/halves.mp2 "${halves_sound[@]}" -c:a mp2 -b:a 192k -f mp2
encode real/halves_mulaw.wav "${halves_sound[@]}" -c:a pcm_mulaw -f wav
# The other containers, each with its own codecs; the Matroska files have MPEG-4 video, which the
# Matroska recipe's first decoder refuses, and the H.264 one a codec its second refuses too.
encode real/clip.avi "${real_picture[@]}" "${a440_44k[@]}" -c:v mpeg4 -b:v 300k -c:a libmp3lame -b:a 128k -f avi
encode real/clip.divx "${real_picture[@]}" "${a440_44k[@]}" -c:v mpeg4 -vtag DIVX -b:v 300k -c:a libmp3lame -b:a 128k \
  -f avi
encode real/clip.rm "${real_picture[@]}" "${a440_44k[@]}" -c:v rv20 -b:v 300k -c:a ac3 -b:a 96k -f rm
encode real/clip.wmv "${real_picture[@]}" "${a440_44k[@]}" -c:v wmv2 -b:v 300k -c:a wmav2 -b:a 64k -f asf
encode real/one_track.mkv "${real_picture[@]}" "${a440_44k[@]}" -c:v mpeg4 -b:v 300k -c:a ac3 -b:a 96k -f matroska
encode real/long_two_tracks.mkv "${long_picture[@]}" "${long_a440[@]}" "${long_a880[@]}" -map 0:v -map 1:a -map 2:a \
  -c:v mpeg4 -b:v 300k -c:a ac3 -b:a 96k -f matroska
encode real/h264.mkv "${real_picture[@]}" "${a440_44k[@]}" -c:v libx264 -preset ultrafast -c:a ac3 -b:a 96k -f matroska
encode_video_cd real/videocd.dat "${real_picture[@]}" "${a440_44k[@]}"
# Eight-second files of every kind with one track: long enough for a check to hear a change after
# a slow start, as under Wine.
encode real/long_one_track.mpg "${long_picture[@]}" "${long_a440_44k[@]}" -c:v mpeg1video -b:v 400k \
  "${program_audio[@]}" -f mpeg
encode_video_cd real/long_videocd.dat "${long_picture[@]}" "${long_a440_44k[@]}"
encode real/long_clip.avi "${long_picture[@]}" "${long_a440_44k[@]}" -c:v mpeg4 -b:v 300k -c:a libmp3lame -b:a 128k \
  -f avi
encode real/long_clip.divx "${long_picture[@]}" "${long_a440_44k[@]}" -c:v mpeg4 -vtag DIVX -b:v 300k \
  -c:a libmp3lame -b:a 128k -f avi
encode real/long_one_track.mkv "${long_picture[@]}" "${long_a440_44k[@]}" -c:v mpeg4 -b:v 300k -c:a ac3 -b:a 96k \
  -f matroska
encode real/long_tone.mp3 "${long_a440_44k[@]}" -c:a libmp3lame -b:a 128k -f mp3
encode real/long_tone.mp2 "${long_a440_44k[@]}" -c:a mp2 -b:a 192k -f mp2
encode real/long_tone.wav "${long_a440_44k[@]}" -c:a pcm_s16le -f wav
encode real/tagged.mp3 "${a440_44k[@]}" -c:a libmp3lame -b:a 128k -metadata title="Test tone" -f mp3
encode real/untagged.mp3 "${a440_44k[@]}" -c:a libmp3lame -b:a 128k -id3v2_version 0 -write_xing 0 -f mp3
encode real/tone.mp2 "${a440_44k[@]}" -c:a mp2 -b:a 192k -f mp2
encode real/tone.wav "${a440_44k[@]}" -c:a pcm_s16le -f wav
encode real/left_right.mpg "${real_left_right[@]}" "${real_picture[@]}" -map 2:v -map "[lr]" \
  -c:v mpeg1video -b:v 400k -c:a mp2 -b:a 192k -f mpeg
encode real/left_right.wav "${real_left_right[@]}" -map "[lr]" -c:a pcm_s16le -f wav

# --- real/: files as discs, encoders and downloads make them --------------------------------------
# DVD audio (AC-3 stereo and 5.1, DTS, LPCM), tracks of mixed codings and one that starts late; the
# codings downloads carry (H.264, HEVC, VP8/VP9, AAC, Opus, Vorbis, DivX 3), WAVE codings beyond PCM,
# RealVideo 1 with RealAudio 14.4, and a Windows Media file with two audio streams.
a440_8k=(-f lavfi -i "sine=frequency=440:sample_rate=8000:duration=$real_seconds")
real_qcif=(-f lavfi -i "testsrc=size=176x144:rate=25:duration=$real_seconds")
dvd=(-c:v mpeg2video -b:v 400k -f vob)
x264=(-c:v libx264 -preset veryfast -pix_fmt yuv420p)
encode real/ac3.vob "${real_picture[@]}" "${a440[@]}" -c:a ac3 -ac 2 -b:a 192k "${dvd[@]}"
encode real/ac3_5.1.vob "${real_picture[@]}" "${a440[@]}" -c:a ac3 -ac 6 -b:a 384k "${dvd[@]}"
encode real/dts.vob "${real_picture[@]}" "${a440[@]}" -c:a dca -strict -2 "${dvd[@]}"
encode real/lpcm.vob "${real_picture[@]}" "${a440[@]}" -c:a pcm_dvd -ac 2 "${dvd[@]}"
encode real/long_mixed_tracks.vob "${long_picture[@]}" "${long_a440[@]}" "${long_a880[@]}" "${long_a1320[@]}" \
  -map 0:v -map 1:a -map 2:a -map 3:a -c:a:0 ac3 -c:a:1 ac3 -c:a:2 mp2 "${dvd[@]}"
# The second track's first packet lies five seconds into the file.
encode real/late_track.vob "${long_picture[@]}" "${long_a440[@]}" -itsoffset 5 "${a880[@]}" \
  -map 0:v -map 1:a -map 2:a -c:a mp2 -b:a 128k "${dvd[@]}"
encode real/long_ac3_two_tracks.vob "${long_picture[@]}" "${long_a440[@]}" "${long_a880[@]}" \
  -map 0:v -map 1:a -map 2:a -c:a ac3 -b:a 192k "${dvd[@]}"
encode real/h264_aac.mkv "${real_picture[@]}" "${a440[@]}" "${x264[@]}" -c:a aac -f matroska
encode real/long_h264_ac3_aac.mkv "${long_picture[@]}" "${long_a440[@]}" "${long_a880[@]}" -map 0:v -map 1:a -map 2:a \
  "${x264[@]}" -c:a:0 ac3 -c:a:1 aac -f matroska
encode real/vp9_opus.mkv "${real_picture[@]}" "${a440[@]}" -c:v libvpx-vp9 -b:v 200k -c:a libopus -f matroska
encode real/hevc.mkv "${real_picture[@]}" "${a440[@]}" -c:v libx265 -pix_fmt yuv420p -x265-params log-level=error \
  -c:a aac -f matroska
encode real/vp8_vorbis.webm "${real_picture[@]}" "${a440[@]}" -c:v libvpx -b:v 200k -c:a libvorbis -f webm
encode real/raw_picture.mkv "${real_picture[@]}" "${a440[@]}" -c:v rawvideo -pix_fmt yuv420p -c:a ac3 -f matroska
encode real/h264.avi "${real_picture[@]}" "${a440_44k[@]}" "${x264[@]}" -c:a libmp3lame -b:a 128k -f avi
encode real/div3.avi "${real_picture[@]}" "${a440_44k[@]}" -c:v msmpeg4 -vtag DIV3 -c:a libmp3lame -b:a 128k -f avi
encode real/mulaw.wav "${a440[@]}" -c:a pcm_mulaw -f wav
encode real/alaw.wav "${a440[@]}" -c:a pcm_alaw -f wav
encode real/ima_adpcm.wav "${a440[@]}" -c:a adpcm_ima_wav -f wav
encode real/ms_adpcm.wav "${a440[@]}" -c:a adpcm_ms -f wav
encode real/float.wav "${a440[@]}" -c:a pcm_f32le -f wav
encode real/s24.wav "${a440[@]}" -c:a pcm_s24le -f wav
encode real/rv10_ra144.rm "${real_qcif[@]}" "${a440_8k[@]}" -c:v rv10 -c:a real_144 -ac 1 -f rm
encode real/two_audio.wmv "${real_picture[@]}" "${a440_44k[@]}" "${a880[@]}" -map 0:v -map 1:a -map 2:a \
  -c:v wmv2 -b:v 300k -c:a wmav2 -b:a 64k -f asf
# A scene-style name whose dots spell other kinds' extensions.
if [[ ! -e "$dir/real/Artist.feat.Avi.Name.-.Song.(Live).mkv" ]]; then
  partial=$(partial_of "real/Artist.feat.Avi.Name.-.Song.(Live).mkv")
  cp "$dir/real/h264_aac.mkv" "$partial"
  mv "$partial" "$dir/real/Artist.feat.Avi.Name.-.Song.(Live).mkv"
fi

# --- real/: input a splitter must refuse or survive -----------------------------------------------
# Writes stdin to DIR/NAME through a temporary name.
write_file() {
  local partial
  partial=$(partial_of "$1")
  cat >"$partial"
  mv "$partial" "$dir/$1"
}

[[ -e "$dir/real/empty.vob" ]] || write_file real/empty.vob </dev/null
[[ -e "$dir/real/text.vob" ]] || printf '%s\n' "This is not a video." "It is a few lines of text" \
  "under a name that promises a DVD program stream." | write_file real/text.vob
# 64 KiB of noise from a fixed seed: the same bytes on every run, with no random source of the machine.
encode real/random.vob -f lavfi -i "anoisesrc=seed=1:sample_rate=32768:amplitude=1" -t 1 \
  -c:a pcm_s16le -f s16le

source_size=$(stat -c %s "$dir/real/two_tracks.vob")
[[ -e "$dir/real/truncated.vob" ]] || head -c $((source_size * 40 / 100)) "$dir/real/two_tracks.vob" |
  write_file real/truncated.vob
# The noise lands in the middle, on no pack boundary, so the demuxer must resynchronise mid-pack.
if [[ ! -e "$dir/real/damaged.vob" ]]; then
  partial=$(partial_of real/damaged.vob)
  cp "$dir/real/two_tracks.vob" "$partial"
  dd if="$dir/real/random.vob" of="$partial" bs=65536 count=1 seek=$((source_size / 2 - 32768 + 1)) \
    oflag=seek_bytes conv=notrunc status=none
  mv "$partial" "$dir/real/damaged.vob"
fi
# RealMedia written to a pipe: the muxer cannot go back to fill in its header, which keeps a data chunk of
# no packets and an hour's duration. The demultiplexer spins on it without giving a single packet.
[[ -e "$dir/real/unfinished.rm" ]] ||
  ffmpeg -hide_banner -loglevel error -nostdin -i "$dir/real/clip.rm" -map 0 -c copy -t 1 -f rm pipe:1 |
  write_file real/unfinished.rm
