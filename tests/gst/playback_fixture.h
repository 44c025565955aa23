// Playing real files through the exports on the GStreamer installation, headless: the sound that plays
// is captured to a WAV file of this process, which the tests measure as it grows, and a picture of the
// host window is taken halfway through.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "vodengine.h"
#include "wav_analysis.h"

namespace gsttest {

using Clock = std::chrono::steady_clock;

// The bound every export keeps on any file. The sanitizers' builds run several times slower (and give the
// open's probe 5 s), so there the bound only tells a hang from an answer.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::chrono::milliseconds kExportBound{5000};
#else
inline constexpr std::chrono::milliseconds kExportBound{1000};
#endif

// A generated file of the real-playback set (scripts/gen-media.sh).
std::string Media(const std::string& name);
// A test name made of a file name: "two_tracks.vob" gives "two_tracks_vob".
std::string TestNameOf(const std::string& file);

class Playback : public testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Opens `name` and checks the result; the engine's tone and state need the host's thread only.
  int Open(const std::string& name, int mode = VOD_MPEG_CARD_DIRECT);
  // Polls the engine every 20 ms, as a host's timer would, until `done` or `limit_ms` of wall time.
  bool PollUntil(const std::function<bool()>& done, int limit_ms);
  // Waits until `seconds` more of sound were captured than now (false when it never comes).
  bool CaptureMore(double seconds, int limit_ms = 5000);
  // Starts the capture afresh, for the next file.
  void ForgetCapture() const;
  // The sound captured so far.
  wav::Audio Captured() const;
  // Dominant frequency of the mix over the last `seconds` of the capture.
  double RecentFrequency(double seconds = 0.3) const;
  // After a bad file, the next file opens and its tone is heard: nothing of the bad one is counted.
  void ExpectTheNextFileStillPlays();
  // Opens and closes the generated file `name` once, whatever its answer: what a process pays at its
  // first open (the wait for the media helper's start, the decoders' plugins loaded) is then paid before
  // a test holds an open to its bound, and the bound measures the file.
  static void PayTheFirstOpen(const std::string& name);

  static std::string capture_path_;
  static std::string picture_path_;  // the picture of the host window, written halfway through
};

}  // namespace gsttest
