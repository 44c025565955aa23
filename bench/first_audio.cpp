// How long a host waits for sound: the time from OpenFileRm to the first audio buffer played, on the
// GStreamer installation, next to what playbin needs to play the first buffer of the same file in the
// same process. Prints the medians per file and their ratio (engine / playbin).
//
// Usage: first_audio_bench MEDIA_DIR [RUNS]   (MEDIA_DIR as scripts/gen-media.sh wrote it)
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "library/load_hooks.h"
#include "platform/start/start_installation.h"
#include "vodengine.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The engine as a host drives it; the installation writes what plays to `capture`, created with the
// first buffer, which is what the host would hear first.
double EngineFirstAudio(const std::string& file, const std::string& capture) {
  std::filesystem::remove(capture);
  const auto start = Clock::now();
  if (OpenFileRm(file.c_str(), 1) != 0) return -1;
  PlayFileRm();
  std::error_code error;
  while (std::filesystem::file_size(capture, error) <= 44 || error) {
    if (Ms(Clock::now() - start) > 5000) return -1;
    GetMediaStateRm();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const double ms = Ms(Clock::now() - start);
  CloseFileRm();
  return ms;
}

struct FirstSample {
  std::mutex mutex;
  std::condition_variable arrived;
  bool seen = false;
};

GstFlowReturn OnSample(GstAppSink* sink, gpointer data) {
  auto* first = static_cast<FirstSample*>(data);
  if (GstSample* sample = gst_app_sink_pull_sample(sink)) gst_sample_unref(sample);
  std::lock_guard lock(first->mutex);
  first->seen = true;
  first->arrived.notify_all();
  return GST_FLOW_OK;
}

// playbin with sinks of the same kind as the installation's headless ones.
double PlaybinFirstAudio(const std::string& file) {
  FirstSample first;
  const auto start = Clock::now();
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  GstElement* audio = gst_element_factory_make("appsink", nullptr);
  GstElement* video = gst_element_factory_make("fakesink", nullptr);
  g_object_set(audio, "sync", TRUE, nullptr);
  g_object_set(video, "sync", TRUE, nullptr);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = OnSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(audio), &callbacks, &first, nullptr);
  gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
  g_object_set(playbin, "uri", uri, "audio-sink", audio, "video-sink", video, nullptr);
  g_free(uri);
  gst_element_set_state(playbin, GST_STATE_PLAYING);
  std::unique_lock lock(first.mutex);
  const bool seen = first.arrived.wait_for(lock, std::chrono::seconds(5), [&] { return first.seen; });
  const double ms = Ms(Clock::now() - start);
  lock.unlock();
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(playbin);
  return seen ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s MEDIA_DIR [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string media = std::string(argv[1]) + "/real/";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  const std::string capture =
      (std::filesystem::temp_directory_path() / ("first-audio-" + std::to_string(::getpid()) + ".wav")).string();
  ::setenv("VODENGINE_INSTALLATION", "gst", 1);
  ::setenv("VODENGINE_HEADLESS", "1", 1);
  ::setenv("VODENGINE_AUDIO_OUT", capture.c_str(), 1);
  if (!platform::StartDefaultInstallation()) return 1;
  vod::OnLibraryLoad();
  InitDriverRm();

  const char* const files[] = {"one_track.mpg", "two_tracks.vob", "three_tracks.vob", "videocd.dat",
                               "tagged.mp3",    "untagged.mp3",   "tone.mp2",         "tone.wav",
                               "clip.avi",      "clip.divx",      "clip.rm",          "clip.wmv",
                               "one_track.mkv"};
  std::printf("%-18s %12s %12s %8s\n", "file", "engine ms", "playbin ms", "ratio");
  int status = 0;
  for (const char* name : files) {
    const std::string path = media + name;
    std::vector<double> engine, playbin;
    // Alternating, so that both meet the same caches and the same load.
    for (int i = 0; i < runs; ++i) {
      engine.push_back(EngineFirstAudio(path, capture));
      playbin.push_back(PlaybinFirstAudio(path));
    }
    if (*std::min_element(engine.begin(), engine.end()) < 0 || *std::min_element(playbin.begin(), playbin.end()) < 0) {
      std::printf("%-18s no sound within 5 s\n", name);
      status = 1;
      continue;
    }
    const double e = Median(engine), p = Median(playbin);
    std::printf("%-18s %12.1f %12.1f %8.2f\n", name, e, p, e / p);
  }
  FreeDriverRm();
  std::filesystem::remove(capture);
  return status;
}
