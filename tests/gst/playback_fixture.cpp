/*
 * Runs the engine's exports on one headless installation per process and measures the sound it
 * leaves in a WAV file. The suite's setup fixes the output paths and environment before starting
 * the installation, and each test then begins and ends without capture or picture. The waiting
 * helpers poll while that file grows, and the frequency check reads its latest stretch.
 */
#include "playback_fixture.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "library/load_hooks.h"
#include "platform/start/start_installation.h"
#include "vodengine.h"

namespace gsttest {

std::string Playback::capture_path_;
std::string Playback::picture_path_;

std::string Media(const std::string& name) { return std::string(VOD_MEDIA_DIR) + "/real/" + name; }

std::string TestNameOf(const std::string& file) {
  std::string name = file;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// One installation per process, chosen as a host's environment would choose it.
void Playback::SetUpTestSuite() {
  // The static path doubles as the mark that the installation has started, so later suites of this
  // process leave here.
  if (!capture_path_.empty()) return;
  capture_path_ =
      (std::filesystem::temp_directory_path() / ("vodengine-capture-" + std::to_string(::getpid()) + ".wav")).string();
  ::setenv("VODENGINE_INSTALLATION", "gst", 1);
  ::setenv("VODENGINE_HEADLESS", "1", 1);
  ::setenv("VODENGINE_AUDIO_OUT", capture_path_.c_str(), 1);
  // Swaps the four characters of ".wav": "vodengine-capture-12.wav" gives
  // "vodengine-capture-12.png".
  picture_path_ = capture_path_.substr(0, capture_path_.size() - 4) + ".png";
  ::setenv("VODENGINE_PICTURE_OUT", picture_path_.c_str(), 1);
  const char* started = platform::StartDefaultInstallation();
  ASSERT_NE(started, nullptr);
  ASSERT_STREQ(started, "gst");
  vod::OnLibraryLoad();
}

void Playback::SetUp() {
  ASSERT_TRUE(std::filesystem::exists(Media("three_tracks.vob")))
      << "no test media in " << VOD_MEDIA_DIR << "/real: run bash scripts/gen-media.sh " << VOD_MEDIA_DIR;
  std::filesystem::remove(capture_path_);
  std::filesystem::remove(picture_path_);
  ASSERT_EQ(InitDriverRm(), VOD_INIT_SOFT);
}

void Playback::TearDown() {
  CloseFileRm();
  FreeDriverRm();
  std::filesystem::remove(capture_path_);
  std::filesystem::remove(picture_path_);
}

int Playback::Open(const std::string& name, int mode) { return OpenFileRm(Media(name).c_str(), mode); }

bool Playback::PollUntil(const std::function<bool()>& done, int limit_ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(limit_ms);
  while (Clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A last look after the deadline counts a condition that came true during the final sleep.
  return done();
}

void Playback::ForgetCapture() const { std::filesystem::remove(capture_path_); }

void Playback::PayTheFirstOpen(const std::string& name) {
  OpenFileRm(Media(name).c_str(), VOD_MPEG_CARD_DIRECT);
  CloseFileRm();
}

void Playback::ExpectTheNextFileStillPlays() {
  ForgetCapture();
  ASSERT_EQ(Open("tone.wav"), 0);
  PlayFileRm();
  // The 0.3 s awaited equals the default window of RecentFrequency, and the capture was just
  // cleared, so the window covers this file's sound alone.
  ASSERT_TRUE(CaptureMore(0.3));
  EXPECT_NEAR(RecentFrequency(), 440, 8.0);
}

// The renderer creates the file with its first sound and writes the header right after: a file that has
// no header yet has no sound yet.
wav::Audio Playback::Captured() const {
  std::error_code error;
  constexpr std::uintmax_t kHeaderBytes = 44;
  // On failure file_size returns the largest value, which passes the size comparison; the error
  // check after it catches a file that does not exist yet.
  if (std::filesystem::file_size(capture_path_, error) < kHeaderBytes || error) return {};
  return wav::Read(capture_path_);
}

bool Playback::CaptureMore(double seconds, int limit_ms) {
  // The target is relative: with 1.2 s already captured, asking for 0.3 waits until 1.5.
  const double start = Captured().Seconds();
  return PollUntil(
      [&] {
        GetMediaStateRm();  // the host keeps polling while it waits
        return Captured().Seconds() >= start + seconds;
      },
      limit_ms);
}

double Playback::RecentFrequency(double seconds) const {
  const wav::Audio audio = Captured();
  const std::vector<float> mix = wav::Mix(audio);
  const double end = audio.Seconds();
  // With 2.0 s captured and a window of 0.3, this measures from 1.7 to 2.0.
  return wav::DominantFrequency(mix, audio.sample_rate, end - seconds, end);
}

}  // namespace gsttest
