// The GStreamer installation on a desktop: the monitors from Xinerama, the second-screen form on monitor
// 1, the picture in the host window and on the form, the form black again once the media is closed, no
// form with one monitor, the tone on the sound output or noted as falling back; and the current user's
// registry as a file that outlives the process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "host_elements.h"
#include "library/load_hooks.h"
#include "platform/os/tone.h"
#include "os/os.h"
#include "pace.h"
#include "platform/gst/outputs.h"
#include "platform/gst/sink_fallbacks.h"
#include "platform/start/start_installation.h"
#include "vodengine.h"
#include "wav_analysis.h"
#include "x_server.h"

namespace desktop_test {
namespace {

std::string Media(const std::string& name) { return std::string(VOD_MEDIA_DIR) + "/real/" + name; }

// The installation of this process starts once, on the first server a suite asks for.
std::string started_display;

// What plays is heard through a capture of this process.
std::string CapturePath() {
  return (std::filesystem::temp_directory_path() / ("vodengine-desktop-" + std::to_string(::getpid()) + ".wav"))
      .string();
}

bool StartEngine(std::string& error) {
  if (!started_display.empty()) return started_display == std::getenv("DISPLAY") || (error = "another display", false);
  ::setenv("VODENGINE_INSTALLATION", "gst", 1);
  ::unsetenv("VODENGINE_HEADLESS");
  ::unsetenv("VODENGINE_PICTURE_OUT");
  ::setenv("VODENGINE_AUDIO_OUT", CapturePath().c_str(), 1);
  if (!platform::StartDefaultInstallation()) return error = "the GStreamer installation did not start", false;
  vod::OnLibraryLoad();
  started_display = std::getenv("DISPLAY");
  return true;
}

// The installation keeps its connection to the server it started on, so the server lives as long as the
// process: several suites share it, and it stops after the last test (the server's destructor).
class TwoMonitors : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const std::string error = [] {
      std::string why;
      if (!server_.Start(XServer::Monitors::Two, why) || !StartEngine(why)) return why;
      return std::string();
    }();
    skip_ = error;
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    display_ = server_.Display();
    ASSERT_EQ(InitDriverRm(), VOD_INIT_SOFT);
  }
  void TearDown() override {
    CloseFileRm();
    FreeDriverRm();
    std::filesystem::remove(CapturePath());
  }

  // Polls the engine every 20 ms, as a host's timer would, until `done` or `limit_ms` of wall time.
  static bool PollUntil(const std::function<bool()>& done, int limit_ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (std::chrono::steady_clock::now() < until) {
      GetMediaStateRm();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }
  // The sound captured so far, or none before the first buffer has made the file.
  static wav::Audio Captured() {
    std::error_code error;
    if (std::filesystem::file_size(CapturePath(), error) < 44 || error) return {};
    return wav::Read(CapturePath());
  }

  static XServer server_;
  static std::string skip_;
  std::string display_;
};

XServer TwoMonitors::server_;
std::string TwoMonitors::skip_;

TEST_F(TwoMonitors, MonitorsComeFromXineramaAndTheFormCoversMonitorOne) {
  const std::vector<RECT> monitors = vod::os::Current().Monitors();
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_EQ(monitors[0].left, 0);
  EXPECT_EQ(monitors[0].right, 1280);
  EXPECT_EQ(monitors[1].left, 1280);
  EXPECT_EQ(monitors[1].right - monitors[1].left, 1024);
  EXPECT_EQ(monitors[1].bottom - monitors[1].top, 768);
  EXPECT_EQ(WindowsNamed(display_, "VideoWinFrm"), 1) << "one form, made by InitDriverRm";
}

TEST_F(TwoMonitors, ThePictureShowsInTheHostWindowAndOnMonitorOneAndTheFormIsBlackAfterClose) {
  const HWND host = platform::CreateHostWindow(640, 480);
  ASSERT_NE(host, nullptr);
  SetVideoHandleRm(host);
  SetVideoWatchRm(1);
  ASSERT_EQ(OpenFileRm(Media("long_two_tracks.vob").c_str(), 1), 0);
  PlayFileRm();
  const RECT host_rect = ScreenRectOf(display_, reinterpret_cast<std::uintptr_t>(host));
  const RECT monitor1 = vod::os::Current().Monitors().at(1);
  std::set<int> in_host, on_monitor1;
  // The first pictures take a moment to reach the screen.
  PollUntil(
      [&] {
        in_host = ColoursAcross(display_, host_rect);
        on_monitor1 = ColoursAcross(display_, monitor1);
        return in_host.size() >= 4 && on_monitor1.size() >= 4;
      },
      8000);
  EXPECT_GE(in_host.size(), 4u) << "the colour bars in the host window";
  EXPECT_GE(on_monitor1.size(), 4u) << "the colour bars on monitor 1";
  // Shown, with the heard track, by the media process that demultiplexes the file.
  const std::vector<std::string> renderers = gsttest::RenderersInTheHost();
  EXPECT_TRUE(renderers.empty()) << "the host renders with " << renderers.front();

  CloseFileRm();
  EXPECT_TRUE(PollUntil([&] { return ColoursAcross(display_, monitor1).empty(); }, 3000)) << "the form is black again";
  EXPECT_EQ(WindowsNamed(display_, "VideoWinFrm"), 1) << "and still there";
}

struct KindCase {
  const char* file;
  int length_ms;  // the file's duration
};

class EachKindOnTheDesktop : public TwoMonitors, public testing::WithParamInterface<KindCase> {};

// Every software recipe with video plays in real time into the host window and onto monitor 1, and is heard;
// the media process that demultiplexes the file shows its pictures in both and plays its sound.
TEST_P(EachKindOnTheDesktop, PlaysInRealTimeIntoBothWindowsAndIsHeard) {
  const KindCase& c = GetParam();
  SetVideoHandleRm(platform::CreateHostWindow(640, 480));
  SetVideoWatchRm(1);
  ASSERT_EQ(OpenFileRm(Media(c.file).c_str(), 1), 0);
  EXPECT_EQ(GetAudioTrackRm(), 1);
  EXPECT_NEAR(GetMediaLengthRm(), c.length_ms, 100);
  PlayFileRm();
  // Timed from the first sound, as a person would, over 0.8 s more of it.
  ASSERT_TRUE(PollUntil([&] { return Captured().Seconds() >= 0.2; }, 5000)) << "no sound came out";
  const pace::Reading before = pace::Read();
  const double heard_before = Captured().Seconds();
  ASSERT_TRUE(PollUntil([&] { return Captured().Seconds() >= heard_before + 0.8; }, 5000));
  const pace::Rate rate = pace::Between(before, pace::Read());
  EXPECT_TRUE(pace::AllowsRealTime(rate, 0.1)) << rate;
  EXPECT_GE(ColoursAcross(display_, vod::os::Current().Monitors().at(1)).size(), 4u) << "the picture on monitor 1";
  const std::vector<std::string> renderers = gsttest::RenderersInTheHost();
  EXPECT_TRUE(renderers.empty()) << "the host renders with " << renderers.front();
  const wav::Audio heard = Captured();
  EXPECT_NEAR(wav::DominantFrequency(wav::Mix(heard), heard.sample_rate, heard.Seconds() - 0.3, heard.Seconds()), 440,
              8);
  EXPECT_TRUE(PollUntil([] { return GetMediaStateRm() == VOD_STATE_FINISHED; }, c.length_ms + 3000));
}

INSTANTIATE_TEST_SUITE_P(Generated, EachKindOnTheDesktop,
                         testing::Values(KindCase{"clip.avi", 3040}, KindCase{"clip.divx", 3040},
                                         KindCase{"clip.rm", 3030}, KindCase{"clip.wmv", 3092},
                                         KindCase{"one_track.mkv", 3031}),
                         [](const testing::TestParamInfo<KindCase>& info) {
                           std::string name = info.param.file;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

class OneMonitor : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    if (!started_display.empty()) {
      skip_ = "the installation of this process runs on another server; ctest runs this test on its own";
      return;
    }
    if (!server_.Start(XServer::Monitors::One, error) || !StartEngine(error)) skip_ = error;
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
  }

  static XServer server_;
  static std::string skip_;
};

XServer OneMonitor::server_;
std::string OneMonitor::skip_;

TEST_F(OneMonitor, NoFormExistsAndNoSecondWindowIsBuilt) {
  const std::string& display = server_.Display();
  EXPECT_EQ(InitDriverRm(), VOD_INIT_SOFT);
  EXPECT_EQ(vod::os::Current().Monitors().size(), 1u);
  EXPECT_EQ(WindowsNamed(display, "VideoWinFrm"), 0);
  ASSERT_EQ(OpenFileRm(Media("two_tracks.vob").c_str(), 1), 0);
  CloseFileRm();
  FreeDriverRm();
  EXPECT_EQ(WindowsNamed(display, "VideoWinFrm"), 0);
}

// Off headless the tone takes the installation's sound output, as the media's sound would: the first sound
// server or device that opens, else nowhere, which is noted as a fallback. It never goes into the capture
// file, which is the media's sound alone.
TEST_F(OneMonitor, TheTonePlaysOnTheSoundDeviceOrIsNotedAsFallingBackAndIsNeverCaptured) {
  const bool device = std::string_view(platform::gst::UsableSink({"pulsesink", "alsasink"}, "fakesink")) != "fakesink";
  std::filesystem::remove(CapturePath());
  EXPECT_EQ(vod::os::PlayTone(2000, 50), device);
  const std::vector<platform::gst::SinkFallback> noted = platform::gst::SinkFallbacks();
  const bool fell_back = std::any_of(noted.begin(), noted.end(), [](const platform::gst::SinkFallback& f) {
    return f.output == "tone" && f.times == 1;
  });
  EXPECT_EQ(fell_back, !device);
  EXPECT_FALSE(std::filesystem::exists(CapturePath()));
}

// --- the current user's registry ------------------------------------------------------------------

std::map<std::string, unsigned long> RegistryFile(const std::string& folder) {
  std::map<std::string, unsigned long> values;
  std::ifstream file(folder + "/vodengine/registry");
  std::string line;
  while (std::getline(file, line)) {
    const std::size_t last = line.rfind('\t');
    if (last != std::string::npos) values[line.substr(0, last)] = std::stoul(line.substr(last + 1));
  }
  return values;
}

TEST(Registry, ThePresetsAreAFileThatTheNextProcessFindsAndWritesAgain) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vodengine-config-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  // Each load runs in a process of its own, as two hosts would.
  for (int process = 0; process < 2; ++process) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
      ::setenv("VODENGINE_INSTALLATION", "gst", 1);
      ::setenv("VODENGINE_HEADLESS", "1", 1);
      platform::StartDefaultInstallation();
      vod::OnLibraryLoad();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::map<std::string, unsigned long> values = RegistryFile(folder.string());
    const std::map<std::string, unsigned long> expected = {
        {"Software\\AC3Filter\\preset\\Default\\\tformat", 2},
        {"Software\\AC3Filter\\preset\\Default\\\tmask", 5},
        {"Software\\AC3Filter\\preset\\Default\\\tauto_gain", 1},
        {"Software\\AC3Filter\\preset\\Default\\\tformats", 30204},
        {"SOFTWARE\\DSP-worx\\DC-DSP Filter\\\tEnableStreamSwitching", 1},
        {"SOFTWARE\\DSP-worx\\DC-DSP Filter\\\tShowTrayIcon", 0},
    };
    EXPECT_EQ(values, expected) << "after load " << process + 1;
  }
  // Written whole each time: nothing half-written is left beside it.
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "vodengine")) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace desktop_test
