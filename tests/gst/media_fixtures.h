// The files scripts/gen-media.sh writes under DIR/real/ for playback tests, and what they hold. Every
// audio track is a sine of its own frequency, so the sound a test captures tells which track played.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace media {

// Paths below are relative to the media directory (the build's VOD_MEDIA_DIR).
inline constexpr std::string_view kOneTrackMpg = "real/one_track.mpg";             // MPEG-1 program stream
inline constexpr std::string_view kTwoTracksVob = "real/two_tracks.vob";           // MPEG-2 program stream
inline constexpr std::string_view kThreeTracksVob = "real/three_tracks.vob";       // MPEG-2 program stream
inline constexpr std::string_view kLongTwoTracksVob = "real/long_two_tracks.vob";  // 8 s, for seeks and switches
inline constexpr std::string_view kVideoCdDat = "real/videocd.dat";                // MPEG-1 program stream in RIFF CDXA
inline constexpr std::string_view kLeftRightMpg = "real/left_right.mpg";           // MPEG-1, one stereo track
inline constexpr std::string_view kTaggedMp3 = "real/tagged.mp3";                  // ID3v2 tag, then the frames
inline constexpr std::string_view kUntaggedMp3 = "real/untagged.mp3";              // frames from the first byte
inline constexpr std::string_view kToneMp2 = "real/tone.mp2";
inline constexpr std::string_view kToneWav = "real/tone.wav";             // 16-bit PCM, mono
inline constexpr std::string_view kLeftRightWav = "real/left_right.wav";  // 16-bit PCM, stereo

// Input to refuse or survive, all under a name that promises a program stream.
inline constexpr std::string_view kEmptyVob = "real/empty.vob";          // 0 bytes
inline constexpr std::string_view kTextVob = "real/text.vob";            // three lines of text
inline constexpr std::string_view kRandomVob = "real/random.vob";        // 64 KiB of seeded noise
inline constexpr std::string_view kTruncatedVob = "real/truncated.vob";  // the first 40 % of two_tracks.vob
inline constexpr std::string_view kDamagedVob = "real/damaged.vob";      // two_tracks.vob, 64 KiB of noise mid-file

inline constexpr double kSeconds = 3.0;  // every file but the long one
inline constexpr double kLongSeconds = 8.0;

// The tracks of every file, in the order the generator wrote them; files with one track have the first.
inline constexpr double kTrackHz[] = {440.0, 880.0, 1320.0};
// The stereo files: one tone on each side.
inline constexpr double kLeftHz = 440.0;
inline constexpr double kRightHz = 1000.0;
// The generator's sines have an amplitude of 1/8, an RMS level of about -21.07 dB; coding moves it
// by a few tenths.
inline constexpr double kToneLevelDb = -21.07;

// The program streams' stream ids: the video, and the audio tracks counting up in track order.
inline constexpr int kVideoStreamId = 0xE0;
inline constexpr int kFirstAudioStreamId = 0xC0;

struct ProgramStream {
  std::string_view file;
  int mpeg_version;  // of the system stream and of its video
  double seconds;
  int sample_rate;  // of every audio track, each mono mp2
  std::span<const double> track_hz;
};

// The program streams with mono tracks, for tests that hold for each of them.
inline constexpr ProgramStream kProgramStreams[] = {
    {kOneTrackMpg, 1, kSeconds, 44100, std::span(kTrackHz).first(1)},
    {kVideoCdDat, 1, kSeconds, 44100, std::span(kTrackHz).first(1)},
    {kTwoTracksVob, 2, kSeconds, 48000, std::span(kTrackHz).first(2)},
    {kThreeTracksVob, 2, kSeconds, 48000, std::span(kTrackHz).first(3)},
    {kLongTwoTracksVob, 2, kLongSeconds, 48000, std::span(kTrackHz).first(2)},
};

#ifdef VOD_MEDIA_DIR
inline std::string MediaPath(std::string_view relative) {
  return std::string(VOD_MEDIA_DIR) + "/" + std::string(relative);
}
#endif

}  // namespace media
