// libFuzzer target for the GStreamer installation: a mutated media file (fuzz_input.h: its name, a NUL
// byte, its bytes) is opened in soft mode, played headless for about a second with the host's polling
// and a seek into the middle, and closed. Between runs the engine stays initialised, as in an
// installation that plays file after file; every close must leave no platform object alive and nothing
// of the file open, and the descriptors stay where they were.
#include <glib.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_input.h"
#include "graph/recipe_descriptor.h"
#include "library/load_hooks.h"
#include "platform/com/live_objects.h"
#include "platform/start/start_installation.h"
#include "vodengine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPlayingMs = 1000;
constexpr int kPollMs = 20;

fs::path folder;
std::size_t descriptors_after_warm_up = 0;
int runs = 0;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "open_play_fuzz: %s\n", what.c_str());
  std::abort();
}

// What each open descriptor is open on.
std::vector<std::string> OpenDescriptors() {
  std::vector<std::string> targets;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error))
    targets.push_back(entry.path().filename().string() + " -> " + fs::read_symlink(entry.path(), error).string());
  return targets;
}

// A descriptor still open on the played file or on what was written of it, after the close.
std::string OpenInOurFolder() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (!error && target.rfind(folder.string() + "/", 0) == 0) return target;
  }
  return {};
}

// What a recipe answers in soft mode, as its descriptor tables it, or what OpenFileRm answers before
// any recipe runs.
bool IsDocumentedCode(int code) {
  for (const vod::CodeRow& row : vod::SharedCodeRows())
    if (row.code == code) return true;
  for (const vod::RecipeDescriptor* recipe : vod::RecipeDescriptors()) {
    const bool soft = std::find(recipe->modes.begin(), recipe->modes.end(), vod::DriverMode::Soft) != recipe->modes.end();
    if (soft && vod::FindCodeRow(*recipe, code)) return true;
  }
  return false;
}

// The name as a file in our folder: path separators and other bytes a file name cannot hold become '_'.
std::string FileNameOf(const std::string& name) {
  std::string safe;
  for (char c : name.substr(0, 64)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_';
    safe += plain ? c : '_';
  }
  if (safe.empty() || safe == "." || safe == "..") safe = "input";
  return safe;
}

void RemoveFolder() {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = fs::temp_directory_path() / ("vod-open-fuzz-" + std::to_string(::getpid()));
  fs::create_directories(folder / "config");
  std::atexit(RemoveFolder);
  ::setenv("VODENGINE_INSTALLATION", "gst", 1);
  ::setenv("VODENGINE_HEADLESS", "1", 1);
  // Sound and the host window's picture go to files, so that their writers see every stream that plays.
  ::setenv("VODENGINE_AUDIO_OUT", (folder / "sound.wav").c_str(), 1);
  ::setenv("VODENGINE_PICTURE_OUT", (folder / "picture.png").c_str(), 1);
  ::setenv("VODENGINE_PICTURE_AT", "300", 1);
  // The presets the engine writes at load stay in our folder.
  ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  // The sanitizers' symbolizer runs beside the process with pipes of its own once it is first asked
  // (a report, a suppression's match): asked now, its descriptors are there before any count.
  char frame[256];
  __sanitizer_symbolize_pc(__builtin_return_address(0), "%F", frame, sizeof frame);
  // This generation of GLib loses a thread's slice cache when the thread ends. GStreamer's streaming
  // threads come from GLib's shared pool: kept there when idle, they never end, and LeakSanitizer shows
  // the leaks below them rather than that one.
  g_thread_pool_set_max_unused_threads(-1);
  g_thread_pool_set_max_idle_time(0);
  const char* started = platform::StartDefaultInstallation();
  if (!started || std::string(started) != "gst") Fail("the GStreamer installation did not start");
  vod::OnLibraryLoad();
  if (InitDriverRm() != VOD_INIT_SOFT) Fail("InitDriverRm did not give soft mode");
  SetVideoHandleRm(platform::CreateHostWindow(160, 120));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::NamedFile input = fuzz::SplitNamedFile(data, size, "input.vob");
  const fs::path path = folder / FileNameOf(input.name);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(input.content.data()), static_cast<std::streamsize>(input.content.size()));
    if (!out) Fail("cannot write " + path.string());
  }

  const int opened = OpenFileRm(path.c_str(), 1);
  if (!IsDocumentedCode(opened)) Fail("OpenFileRm gave the undocumented code " + std::to_string(opened));
  if (opened == 0) {
    PlayFileRm();
    const int length = GetMediaLengthRm();
    const int tracks = GetAudioTrackRm();
    const auto start = std::chrono::steady_clock::now();
    bool sought = false;
    while (std::chrono::steady_clock::now() < start + std::chrono::milliseconds(kPlayingMs)) {
      GetPositionRm();
      if (GetMediaStateRm() == VOD_STATE_FINISHED) break;
      // Halfway, what a host does while a file plays: a seek into the middle and, with tracks, the second.
      if (!sought && std::chrono::steady_clock::now() >= start + std::chrono::milliseconds(kPlayingMs / 2)) {
        sought = true;
        SetPositionRm(length / 2);
        if (tracks >= 2) SelectAudioChannelRm(2);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
  }
  CloseFileRm();

  if (platform::LiveObjectCount() != 0) {
    std::string kinds;
    for (const std::string& kind : platform::LiveObjectKinds()) kinds += " " + kind;
    Fail("objects alive after CloseFileRm:" + kinds);
  }
  if (const std::string open = OpenInOurFolder(); !open.empty()) Fail("still open after CloseFileRm: " + open);
  std::error_code ignored;
  fs::remove(path, ignored);
  fs::remove(folder / "sound.wav", ignored);
  fs::remove(folder / "picture.png", ignored);

  // The first runs let GStreamer make what it keeps for the process; after them a descriptor that stays
  // open after a close is a leak.
  constexpr int kWarmUpRuns = 8;
  if (++runs == kWarmUpRuns) descriptors_after_warm_up = OpenDescriptors().size();
  if (const std::vector<std::string> open = OpenDescriptors(); runs > kWarmUpRuns && open.size() > descriptors_after_warm_up) {
    std::string list;
    for (const std::string& descriptor : open) list += "\n  " + descriptor;
    Fail("descriptors grew from " + std::to_string(descriptors_after_warm_up) + " to:" + list);
  }
  return 0;
}
