// The GStreamer installation next to playbin, on the same files, with sinks of the same kind, in the
// same process:
// - start-up: the time from OpenFileRm to the first audio buffer played, against the time playbin needs
//   to play its first buffer (medians of RUNS);
// - with --cpu, the CPU time of playing each file in real time, per second of media played (the engine
//   stops a second before the end, as the host's poll finds it finished; playbin plays to the end),
//   both writing their sound to a WAV file as the installation's capture does.
// Prints one line per file with both figures and their ratio (engine / playbin).
//
// Usage: playbin_bench MEDIA_DIR [RUNS] [--cpu]   (MEDIA_DIR as scripts/gen-media.sh wrote it)
#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "library/load_hooks.h"
#include "platform/gst/wav_writer.h"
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

double CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// CPU milliseconds per second of media, playing the file as a host does until the poll finds it finished.
double EngineCpu(const std::string& file) {
  const double cpu = CpuMs();
  if (OpenFileRm(file.c_str(), 1) != 0) return -1;
  PlayFileRm();
  const auto start = Clock::now();
  while (GetMediaStateRm() != VOD_STATE_FINISHED) {
    if (Ms(Clock::now() - start) > 30000) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const int played = GetPositionRm();
  CloseFileRm();
  return played > 0 ? (CpuMs() - cpu) / (played / 1000.0) : -1;
}

// The installation's capture writes what it plays to a WAV file; playbin's sound goes the same way here.
GstFlowReturn WriteSample(GstAppSink* sink, gpointer data) {
  auto* writer = static_cast<std::unique_ptr<platform::gst::WavWriter>*>(data);
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_OK;
  if (!*writer) {
    GstAudioInfo info;
    if (gst_audio_info_from_caps(&info, gst_sample_get_caps(sample)))
      *writer = std::make_unique<platform::gst::WavWriter>(
          (std::filesystem::temp_directory_path() / ("playbin-" + std::to_string(::getpid()) + ".wav")).string(),
          GST_AUDIO_INFO_RATE(&info), GST_AUDIO_INFO_CHANNELS(&info));
  }
  GstMapInfo map;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (*writer && buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    (*writer)->Write(map.data, map.size);
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

double PlaybinCpu(const std::string& file) {
  const double cpu = CpuMs();
  std::unique_ptr<platform::gst::WavWriter> writer;
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  GstElement* audio = gst_element_factory_make("appsink", nullptr);
  GstElement* video = gst_element_factory_make("fakesink", nullptr);
  GstCaps* pcm = gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved");
  g_object_set(audio, "sync", TRUE, "caps", pcm, nullptr);
  gst_caps_unref(pcm);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = WriteSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(audio), &callbacks, &writer, nullptr);
  g_object_set(video, "sync", TRUE, nullptr);
  gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
  g_object_set(playbin, "uri", uri, "audio-sink", audio, "video-sink", video, nullptr);
  g_free(uri);
  gst_element_set_state(playbin, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(playbin);
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  gint64 played = 0;
  gst_element_query_position(playbin, GST_FORMAT_TIME, &played);
  const bool ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message) gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(playbin);
  if (writer) {
    writer.reset();
    std::filesystem::remove(std::filesystem::temp_directory_path() /
                            ("playbin-" + std::to_string(::getpid()) + ".wav"));
  }
  return ended && played > 0 ? (CpuMs() - cpu) / (played / 1e9) : -1;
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
  const bool cpu = argc > 3 && std::string(argv[3]) == "--cpu";
  const std::string capture =
      (std::filesystem::temp_directory_path() / ("first-audio-" + std::to_string(::getpid()) + ".wav")).string();
  ::setenv("VODENGINE_INSTALLATION", "gst", 1);
  ::setenv("VODENGINE_HEADLESS", "1", 1);
  ::setenv("VODENGINE_AUDIO_OUT", capture.c_str(), 1);
  if (!platform::StartDefaultInstallation()) return 1;
  vod::OnLibraryLoad();
  InitDriverRm();

  const char* const files[] = {
      "one_track.mpg", "two_tracks.vob", "three_tracks.vob", "videocd.dat", "tagged.mp3", "untagged.mp3", "tone.mp2",
      "tone.wav", "clip.avi", "clip.divx", "clip.rm", "clip.wmv", "one_track.mkv",
      // As discs and downloads make them.
      "ac3.vob", "h264_aac.mkv", "vp9_opus.mkv", "h264.avi", "mulaw.wav",
      // Eight seconds each: what opening costs weighs less in the CPU per second.
      "halves.vob", "long_two_tracks.vob", "halves.avi", "halves.rm", "halves.wmv", "halves.mkv"};
  std::printf("%-18s %12s %12s %8s", "file", "engine ms", "playbin ms", "ratio");
  if (cpu) std::printf("   %14s %14s %8s", "engine cpu/s", "playbin cpu/s", "ratio");
  std::printf("\n");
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
    std::printf("%-18s %12.1f %12.1f %8.2f", name, e, p, e / p);
    if (cpu) {
      const double engine_cpu = EngineCpu(path), playbin_cpu = PlaybinCpu(path);
      std::printf("   %14.1f %14.1f %8.2f", engine_cpu, playbin_cpu, engine_cpu / playbin_cpu);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  FreeDriverRm();
  std::filesystem::remove(capture);
  return status;
}
