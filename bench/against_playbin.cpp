// The GStreamer installation next to playbin, on the same files, with sinks of the same kind, in the
// same process:
// - start-up: the time from OpenFileRm to the first audio buffer played, against the time playbin needs
//   to play its first buffer (medians of RUNS);
// - with --cpu, the CPU time of playing each file in real time, per second of media played (medians of
//   RUNS): the engine until the host's poll finds it finished, short of the end, and playbin until it has
//   played as far, both writing their sound to a WAV file as the installation's capture does, both asked
//   for their state and position every 20 ms as a host's timer does; the engine's figure counts its media
//   process's time too;
// - with --seek, per container, the time from a seek to the middle of a file whose tone changes halfway
//   to the first 10 ms of the new tone heard (min, median and max of RUNS), and the same from a switch
//   between two tracks of a three-track program stream;
// - with --gap, per media kind, the gap between two songs: from CloseFileRm of one file to the first
//   sound of the next (OpenFileRm, PlayFileRm), against playbin taken to NULL, given the next URI and set
//   to PLAYING; each measure in a fresh process, the engine's and playbin's in turn (min, median, max);
// - with --startup, the start-up of each file warm (the file read into the page cache just before) and
//   cold (its pages dropped just before), each measure in a fresh process, the engine's, playbin's and the
//   bare-pipeline floor's (floor_pipelines.h) in turn (min, median, max), with the engine's median split
//   into the time to OpenFileRm's return and from there to the first sound.
// Prints one line per file with the figures and their ratios (engine / playbin; with --startup, engine / floor
// too).
//
// Usage: playbin_bench MEDIA_DIR [RUNS] [--cpu|--seek|--gap|--startup]
//        (MEDIA_DIR as scripts/gen-media.sh wrote it)
#include <fcntl.h>
#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/gst.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "floor_pipelines.h"
#include "library/load_hooks.h"
#include "tone_onset.h"
#include "platform/gst/loading_ahead.h"
#include "platform/gst/media_process.h"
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
// first buffer, which is what the host would hear first. Counted from `start`; the file stays open
// (and playing) unless `close`; `opened_ms`, when given, takes the time to OpenFileRm's return.
double EngineFirstAudio(const std::string& file, const std::string& capture, bool close = true,
                        Clock::time_point start = Clock::now(), double* opened_ms = nullptr) {
  std::filesystem::remove(capture);
  if (OpenFileRm(file.c_str(), 1) != 0) return -1;
  if (opened_ms) *opened_ms = Ms(Clock::now() - start);
  PlayFileRm();
  std::error_code error;
  while (std::filesystem::file_size(capture, error) <= 44 || error) {
    if (Ms(Clock::now() - start) > 5000) return -1;
    GetMediaStateRm();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const double ms = Ms(Clock::now() - start);
  if (close) CloseFileRm();
  return ms;
}

double CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// The helper's children with `name`, as /proc lists them.
std::vector<int> HelperChildrenNamed(const char* name) {
  std::vector<int> found;
  const int helper = platform::gst::MediaHelperId();
  if (!helper) return found;
  std::ifstream children("/proc/" + std::to_string(helper) + "/task/" + std::to_string(helper) + "/children");
  for (int child = 0; children >> child;) {
    std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
    std::string comm_name;
    if (std::getline(comm, comm_name) && comm_name == name) found.push_back(child);
  }
  return found;
}

// The processor time the media processes at work have used so far: they demultiplex and decode what the
// host plays.
double MediaProcessCpuMs() {
  double ms = 0;
  for (const int media : HelperChildrenNamed(platform::gst::kMediaProcessName)) {
    std::ifstream stat("/proc/" + std::to_string(media) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
    // Past the name: state, then fields 4 to 13, then user and system time in clock ticks.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string skipped;
    for (int field = 3; field <= 13; ++field) fields >> skipped;
    double user = 0, system = 0;
    fields >> user >> system;
    ms += (user + system) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return ms;
}

struct CpuUse {
  double ms_per_second = -1;  // CPU milliseconds per second of media played
  int played_ms = 0;
};

// Playing the file as a host does until the poll finds it finished.
CpuUse EngineCpu(const std::string& file) {
  const double cpu = CpuMs();
  if (OpenFileRm(file.c_str(), 1) != 0) return {};
  PlayFileRm();
  const auto start = Clock::now();
  while (GetMediaStateRm() != VOD_STATE_FINISHED) {
    if (Ms(Clock::now() - start) > 30000) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const int played = GetPositionRm();
  const double elsewhere = MediaProcessCpuMs();
  CloseFileRm();
  return played > 0 ? CpuUse{(CpuMs() - cpu + elsewhere) / (played / 1000.0), played} : CpuUse{};
}

// A playbin whose sound goes to an appsink with `callback`, in 16-bit samples, and its picture nowhere.
GstElement* MakePlaybin(const std::string& file, GstFlowReturn (*callback)(GstAppSink*, gpointer), void* data) {
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  GstElement* audio = gst_element_factory_make("appsink", nullptr);
  GstElement* video = gst_element_factory_make("fakesink", nullptr);
  GstCaps* pcm = gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved");
  g_object_set(audio, "sync", TRUE, "caps", pcm, nullptr);
  gst_caps_unref(pcm);
  g_object_set(video, "sync", TRUE, nullptr);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = callback;
  gst_app_sink_set_callbacks(GST_APP_SINK(audio), &callbacks, data, nullptr);
  gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
  g_object_set(playbin, "uri", uri, "audio-sink", audio, "video-sink", video, nullptr);
  g_free(uri);
  return playbin;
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

// Playing until the position passes `stop_ms` (the engine's own stop, so that both decode as much; the
// engine finishes a file short of its end) or the end.
double PlaybinCpu(const std::string& file, int stop_ms) {
  const double cpu = CpuMs();
  std::unique_ptr<platform::gst::WavWriter> writer;
  GstElement* playbin = MakePlaybin(file, WriteSample, &writer);
  gst_element_set_state(playbin, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(playbin);
  // Asked as the engine is: state and position every 20 ms.
  const auto start = Clock::now();
  GstMessage* message = nullptr;
  gint64 played = 0;
  while (!(message = gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) &&
         Ms(Clock::now() - start) < 30000 && played < stop_ms * GST_MSECOND) {
    GstState state;
    gst_element_get_state(playbin, &state, nullptr, 0);
    gst_element_query_position(playbin, GST_FORMAT_TIME, &played);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  gst_element_query_position(playbin, GST_FORMAT_TIME, &played);
  const bool ended = (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) || played >= stop_ms * GST_MSECOND;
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

// --- from a seek or a track switch to the new tone --------------------------------------------------

// Where the sound changes: the halves files' tone is 440 Hz for four seconds, then 660 Hz, and the seek
// lands in the second half; the three-track files' tracks are 440, 880 and 1320 Hz, and the switch goes
// from the last stream's tone to the first's.
struct ToneChange {
  double from_hz, to_hz;
};
constexpr ToneChange kSeek{440, 660};
constexpr ToneChange kSwitch{1320, 440};
constexpr int kSeekMs = 5000;

// Waits until half a second of sound came through `take`, so that the change meets a file playing.
bool PlayedHalfASecond(const std::function<double()>& take) {
  const auto start = Clock::now();
  double seconds = 0;
  while (seconds < 0.5) {
    if (Ms(Clock::now() - start) > 5000) return false;
    seconds += take();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Milliseconds from `act` to the first 10 ms of the new tone in what the engine plays; `before` runs
// between the open and the play.
double EngineToTone(const std::string& file, const std::string& capture, ToneChange change,
                    const std::function<void()>& before, const std::function<void()>& act) {
  std::filesystem::remove(capture);
  if (OpenFileRm(file.c_str(), 1) != 0) return -1;
  before();
  PlayFileRm();
  bench::CaptureTail tail(capture);
  auto last_poll = Clock::now();
  const auto pump = [&] {
    if (Ms(Clock::now() - last_poll) >= 20) {
      GetMediaStateRm();
      last_poll = Clock::now();
    }
  };
  const bool playing = PlayedHalfASecond([&] {
    pump();
    const std::vector<std::int16_t> samples = tail.Next();
    return tail.Rate() ? static_cast<double>(samples.size()) / tail.Channels() / tail.Rate() : 0;
  });
  double ms = -1;
  if (playing) {
    bench::ToneOnset onset(change.from_hz, change.to_hz);
    tail.SkipToEnd();
    const auto start = Clock::now();
    act();
    while (Ms(Clock::now() - start) < 5000) {
      const std::vector<std::int16_t> samples = tail.Next();
      if (onset.Feed(samples.data(), samples.size(), tail.Rate(), tail.Channels())) {
        ms = Ms(Clock::now() - start);
        break;
      }
      pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  CloseFileRm();
  return ms;
}

struct ToneWatch {
  explicit ToneWatch(ToneChange change) : onset(change.from_hz, change.to_hz) {}
  std::mutex mutex;
  bool armed = false;
  double seconds = 0;  // of sound taken
  bench::ToneOnset onset;
  Clock::time_point heard;
};

GstFlowReturn WatchSample(GstAppSink* sink, gpointer data) {
  auto* watch = static_cast<ToneWatch*>(data);
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_OK;
  GstAudioInfo info;
  GstMapInfo map;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (gst_audio_info_from_caps(&info, gst_sample_get_caps(sample)) && buffer &&
      gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    std::lock_guard lock(watch->mutex);
    const std::size_t count = map.size / 2;
    watch->seconds += static_cast<double>(count) / GST_AUDIO_INFO_CHANNELS(&info) / GST_AUDIO_INFO_RATE(&info);
    if (watch->armed && !watch->onset.Heard() &&
        watch->onset.Feed(reinterpret_cast<const std::int16_t*>(map.data), count, GST_AUDIO_INFO_RATE(&info),
                          GST_AUDIO_INFO_CHANNELS(&info)))
      watch->heard = Clock::now();
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

// The same through playbin: `before` runs before it plays, `act` is the change.
double PlaybinToTone(const std::string& file, ToneChange change, const std::function<void(GstElement*)>& before,
                     const std::function<void(GstElement*)>& act) {
  ToneWatch watch(change);
  GstElement* playbin = MakePlaybin(file, WatchSample, &watch);
  before(playbin);
  gst_element_set_state(playbin, GST_STATE_PLAYING);
  double taken = 0;
  const bool playing = PlayedHalfASecond([&] {
    std::lock_guard lock(watch.mutex);
    const double more = watch.seconds - taken;
    taken = watch.seconds;
    return more;
  });
  double ms = -1;
  if (playing) {
    const auto start = Clock::now();
    {
      std::lock_guard lock(watch.mutex);
      watch.armed = true;
    }
    act(playbin);
    while (Ms(Clock::now() - start) < 5000) {
      {
        std::lock_guard lock(watch.mutex);
        if (watch.onset.Heard()) {
          ms = Ms(watch.heard - start);
          break;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(playbin);
  return ms;
}

double EngineSeekToTone(const std::string& file, const std::string& capture) {
  return EngineToTone(file, capture, kSeek, [] {}, [] { SetPositionRm(kSeekMs); });
}

// The engine's seek: flushing and accurate.
double PlaybinSeekToTone(const std::string& file) {
  return PlaybinToTone(file, kSeek, [](GstElement*) {}, [](GstElement* playbin) {
    gst_element_seek_simple(playbin, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                            kSeekMs * GST_MSECOND);
  });
}

// Track 0 is the last stream, track 2 the first.
double EngineSwitchToTone(const std::string& file, const std::string& capture) {
  return EngineToTone(file, capture, kSwitch, [] { SelectAudioChannelRm(0); }, [] { SelectAudioChannelRm(2); });
}

// playbin numbers the streams as the file has them.
double PlaybinSwitchToTone(const std::string& file) {
  return PlaybinToTone(file, kSwitch, [](GstElement* playbin) { g_object_set(playbin, "current-audio", 2, nullptr); },
                       [](GstElement* playbin) { g_object_set(playbin, "current-audio", 0, nullptr); });
}

// --- the gap between two songs ------------------------------------------------------------------------

// A venue's next song: the same file again, so that both players read what the cache holds alike.
// Prints the milliseconds from closing the song that plays to the next one's first sound.
int EngineGap(const std::string& file, const std::string& capture) {
  if (EngineFirstAudio(file, capture, false) < 0) return 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The installation writes the next song's sound to a new file at its first buffer.
  std::filesystem::remove(capture);
  const auto start = Clock::now();
  CloseFileRm();
  const double ms = EngineFirstAudio(file, capture, true, start);
  std::printf("%.2f\n", ms);
  return ms < 0;
}

int PlaybinGap(const std::string& file) {
  FirstSample first;
  GstElement* playbin = MakePlaybin(file, OnSample, &first);
  const auto wait_first = [&] {
    std::unique_lock lock(first.mutex);
    return first.arrived.wait_for(lock, std::chrono::seconds(5), [&] { return first.seen; });
  };
  gst_element_set_state(playbin, GST_STATE_PLAYING);
  bool seen = wait_first();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto start = Clock::now();
  gst_element_set_state(playbin, GST_STATE_NULL);
  {
    std::lock_guard lock(first.mutex);
    first.seen = false;
  }
  gchar* uri = gst_filename_to_uri(file.c_str(), nullptr);
  g_object_set(playbin, "uri", uri, nullptr);
  g_free(uri);
  gst_element_set_state(playbin, GST_STATE_PLAYING);
  seen = seen && wait_first();
  const double ms = Ms(Clock::now() - start);
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(playbin);
  std::printf("%.2f\n", seen ? ms : -1);
  return !seen;
}

// One measure in a fresh process: this program run as `--gap-child engine|playbin FILE`.
double GapInChild(const char* self, const char* who, const std::string& file) {
  const std::string command = std::string("'") + self + "' --gap-child " + who + " '" + file + "'";
  std::FILE* child = ::popen(command.c_str(), "r");
  if (!child) return -1;
  double ms = -1;
  if (std::fscanf(child, "%lf", &ms) != 1) ms = -1;
  return ::pclose(child) == 0 ? ms : -1;
}

struct Spread {
  double min, median, max;
};

Spread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

// One line per file: the engine's and playbin's min, median and max of RUNS, in turn. A side with a run
// that failed shows "failed" (playbin cannot seek a RealMedia file without index); only the engine's
// failures fail the program.
void PrintSpreadTable(const char* what, const std::vector<std::string>& files,
                      const std::function<double(const std::string&)>& engine,
                      const std::function<double(const std::string&)>& playbin, int runs, int& status) {
  std::printf("%-22s %26s %26s %8s\n", "file", (std::string("engine ") + what + " min/med/max").c_str(),
              (std::string("playbin ") + what + " min/med/max").c_str(), "ratio");
  for (const std::string& name : files) {
    std::vector<double> ours, theirs;
    // In turn, so that both meet the same caches and the same load.
    for (int i = 0; i < runs; ++i) {
      ours.push_back(engine(name));
      theirs.push_back(playbin(name));
    }
    const auto failed = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()) < 0; };
    std::printf("%-22s", name.c_str());
    for (const std::vector<double>* side : {&ours, &theirs}) {
      if (failed(*side)) {
        std::printf(" %26s", "failed");
        continue;
      }
      const Spread s = SpreadOf(*side);
      std::printf(" %8.1f %8.1f %8.1f", s.min, s.median, s.max);
    }
    if (!failed(ours) && !failed(theirs)) std::printf(" %8.2f", SpreadOf(ours).median / SpreadOf(theirs).median);
    std::printf("\n");
    std::fflush(stdout);
    if (failed(ours)) status = 1;
  }
}

// The engine as the benchmarks drive it: headless, its sound captured to `capture`.
bool StartEngine(const std::string& capture) {
  ::setenv("VODENGINE_INSTALLATION", "gst", 1);
  ::setenv("VODENGINE_HEADLESS", "1", 1);
  ::setenv("VODENGINE_AUDIO_OUT", capture.c_str(), 1);
  if (!platform::StartDefaultInstallation()) return false;
  vod::OnLibraryLoad();
  InitDriverRm();
  return true;
}

std::string CapturePath(const char* what) {
  return (std::filesystem::temp_directory_path() / (std::string(what) + "-" + std::to_string(::getpid()) + ".wav"))
      .string();
}

// --- start-up against playbin and the bare-pipeline floor, warm and cold -----------------------------

// Warm: the file read through just before, so that every page of it is in the page cache.
bool ReadThrough(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  char block[1 << 16];
  while (in.read(block, sizeof block)) {
  }
  return in.eof();
}

// Pages of the file the page cache holds.
long ResidentPages(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  struct stat status{};
  long resident = -1;
  if (::fstat(fd, &status) == 0 && status.st_size > 0) {
    void* map = ::mmap(nullptr, status.st_size, PROT_READ, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) {
      const long page = ::sysconf(_SC_PAGESIZE);
      std::vector<unsigned char> pages((status.st_size + page - 1) / page);
      if (::mincore(map, status.st_size, pages.data()) == 0)
        resident = std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; });
      ::munmap(map, status.st_size);
    }
  }
  ::close(fd);
  return resident;
}

// Cold: the file's own pages dropped from the page cache (written back first), checked gone. Only this
// file's: the libraries and GStreamer's registry stay where other processes keep them, and other users of
// this shared machine keep their cache, as they would not with /proc/sys/vm/drop_caches.
bool DropFromCache(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool dropped = ::fsync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
  ::close(fd);
  return dropped && ResidentPages(file) == 0;
}

bool PrepareCache(const std::string& file, bool cold) {
  if (cold ? DropFromCache(file) : ReadThrough(file)) return true;
  std::fprintf(stderr, "%s: could not %s\n", file.c_str(), cold ? "drop it from the page cache" : "read it");
  return false;
}

// The helper keeps a media process forked ahead of the open's probe. A host calls InitDriverRm when it
// starts and opens a file later, when the spare waits: the clock starts once it does.
bool SpareWaiting() {
  const auto start = Clock::now();
  while (Ms(Clock::now() - start) < 5000) {
    if (!HelperChildrenNamed(platform::gst::kSpareProcessName).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Each child prints the milliseconds to OpenFileRm's return (-1 for the pipelines, which have none) and
// to the first sound (-1: none within the bound).
void PrintStartup(double opened_ms, double ms) { std::printf("%.2f %.2f\n", opened_ms, ms); }

// The engine with a host window of the installation's own, watch mode on, so that its picture plays to
// the headless fakesink as the floor's and playbin's do. `at_once`: the file is opened as soon as
// InitDriverRm returns, as by a host that opens one on its first line, the clock started then (playbin's
// and the floor's start after gst_init); otherwise as by a host that opens a file some time after it
// started, once the media helper's spare waits and the installation's loading ahead is over.
int EngineStartup(const std::string& file, bool cold, bool at_once) {
  const std::string capture = CapturePath("startup");
  if (at_once && !PrepareCache(file, cold)) return 1;
  if (!StartEngine(capture)) return 1;
  const Clock::time_point initialised = Clock::now();
  HWND window = platform::CreateHostWindow(640, 480);
  SetVideoHandleRm(window);
  SetVideoWatchRm(1);
  double opened = -1, ms = -1;
  if (at_once) {
    ms = EngineFirstAudio(file, capture, true, initialised, &opened);
  } else if (SpareWaiting()) {
    platform::gst::WaitForLoadingAhead();
    if (PrepareCache(file, cold)) ms = EngineFirstAudio(file, capture, true, Clock::now(), &opened);
  }
  PrintStartup(opened, ms);
  SetVideoHandleRm(nullptr);
  FreeDriverRm();
  std::filesystem::remove(capture);
  return ms < 0;
}

// Plays `pipeline` until its first sound reaches the appsink that feeds `first`, an error or the bound;
// counted from `start`. Ends the pipeline.
double FirstSoundOf(GstElement* pipeline, FirstSample& first, Clock::time_point start) {
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  bool seen = false;
  while (!seen && Ms(Clock::now() - start) < 5000) {
    if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      std::fprintf(stderr, "%s: %s\n", GST_OBJECT_NAME(GST_MESSAGE_SRC(message)), error ? error->message : "error");
      g_clear_error(&error);
      gst_message_unref(message);
      break;
    }
    std::unique_lock lock(first.mutex);
    seen = first.arrived.wait_for(lock, std::chrono::milliseconds(1), [&] { return first.seen; });
  }
  const double ms = Ms(Clock::now() - start);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return seen ? ms : -1;
}

int PlaybinStartup(const std::string& file, bool cold) {
  gst_init(nullptr, nullptr);
  double ms = -1;
  if (PrepareCache(file, cold)) {
    FirstSample first;
    const auto start = Clock::now();
    ms = FirstSoundOf(MakePlaybin(file, OnSample, &first), first, start);
  }
  PrintStartup(-1, ms);
  return ms < 0;
}

int FloorStartup(const std::string& file, bool cold) {
  gst_init(nullptr, nullptr);
  const std::string description = bench::FloorPipeline(file);
  double ms = -1;
  if (description.empty()) {
    std::fprintf(stderr, "%s: no floor pipeline for this file\n", file.c_str());
  } else if (PrepareCache(file, cold)) {
    FirstSample first;
    const auto start = Clock::now();
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    GstElement* sound = pipeline ? gst_bin_get_by_name(GST_BIN(pipeline), bench::kFloorSoundSink) : nullptr;
    if (error || !sound) {
      std::fprintf(stderr, "%s: %s\n", description.c_str(), error ? error->message : "no sound sink");
      g_clear_error(&error);
      if (sound) gst_object_unref(sound);
      if (pipeline) gst_object_unref(pipeline);
    } else {
      GstAppSinkCallbacks callbacks{};
      callbacks.new_sample = OnSample;
      gst_app_sink_set_callbacks(GST_APP_SINK(sound), &callbacks, &first, nullptr);
      gst_object_unref(sound);
      ms = FirstSoundOf(pipeline, first, start);
    }
  }
  PrintStartup(-1, ms);
  return ms < 0;
}

struct Startup {
  double opened_ms = -1;
  double ms = -1;  // -1: failed
};

// One measure in a fresh process, this program run as `--startup-child engine|playbin|floor warm|cold FILE`;
// killed past a bound the child's own bound keeps well within.
Startup StartupInChild(const char* self, const char* who, bool cold, const std::string& file) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return {};
  }
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execl("/proc/self/exe", self, "--startup-child", who, cold ? "cold" : "warm", file.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  const auto start = Clock::now();
  bool ended = false;
  while (!ended) {
    const int left = 15000 - static_cast<int>(Ms(Clock::now() - start));
    pollfd readable{out[0], POLLIN, 0};
    if (left <= 0 || ::poll(&readable, 1, left) <= 0) break;
    char block[256];
    const ssize_t got = ::read(out[0], block, sizeof block);
    if (got <= 0) ended = true;
    else text.append(block, got);
  }
  ::close(out[0]);
  if (!ended) {
    std::fprintf(stderr, "%s %s: no answer within 15 s, killed\n", who, file.c_str());
    ::kill(child, SIGKILL);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  Startup measure;
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(text.c_str(), "%lf %lf", &measure.opened_ms, &measure.ms) != 2)
    return {};
  return measure;
}

// One table: per file, RUNS measures of the engine, playbin and the floor in turn, each in a fresh process.
void PrintStartupTable(const char* self, const std::string& media, const std::vector<std::string>& files, bool cold,
                       int runs, int& status) {
  std::printf("%s: the file %s before each measure, each measure in a fresh process, %d runs\n",
              cold ? "cold" : "warm", cold ? "dropped from the page cache" : "read into the page cache", runs);
  std::printf("%-17s %23s %6s %6s %23s %23s %8s %7s %23s %8s %7s\n", "file", "engine ms min/med/max", "open", "play",
              "playbin ms min/med/max", "floor ms min/med/max", "/playbin", "/floor", "at once ms min/med/max",
              "/playbin", "/floor");
  std::fflush(stdout);
  for (const std::string& name : files) {
    std::vector<Startup> engine;
    std::vector<double> playbin, floor, at_once;
    for (int i = 0; i < runs; ++i) {
      engine.push_back(StartupInChild(self, "engine", cold, media + name));
      playbin.push_back(StartupInChild(self, "playbin", cold, media + name).ms);
      floor.push_back(StartupInChild(self, "floor", cold, media + name).ms);
      at_once.push_back(StartupInChild(self, "engine-at-once", cold, media + name).ms);
    }
    std::vector<double> engine_ms, opened_ms, played_ms;
    for (const Startup& measure : engine) {
      engine_ms.push_back(measure.ms);
      opened_ms.push_back(measure.opened_ms);
      played_ms.push_back(measure.ms - measure.opened_ms);
    }
    const auto failed = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()) < 0; };
    const auto print = [&](const std::vector<double>& v) {
      if (failed(v)) {
        std::printf(" %23s", "failed");
        return;
      }
      const Spread s = SpreadOf(v);
      std::printf(" %7.1f %7.1f %7.1f", s.min, s.median, s.max);
    };
    std::printf("%-17s", name.c_str());
    print(engine_ms);
    if (failed(engine_ms)) std::printf(" %6s %6s", "", "");
    else std::printf(" %6.1f %6.1f", Median(opened_ms), Median(played_ms));
    print(playbin);
    print(floor);
    const auto ratios = [&](const std::vector<double>& ours) {
      for (const std::vector<double>* other : {&playbin, &floor}) {
        if (failed(ours) || failed(*other)) std::printf(" %7s", "");
        else std::printf(" %7.2f", Median(ours) / Median(*other));
      }
    };
    ratios(engine_ms);
    print(at_once);
    ratios(at_once);
    std::printf("\n");
    std::fflush(stdout);
    if (failed(engine_ms) || failed(at_once)) status = 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--gap-child") {
    if (std::string(argv[2]) == "playbin") {
      gst_init(nullptr, nullptr);
      return PlaybinGap(argv[3]);
    }
    const std::string capture = CapturePath("gap");
    if (!StartEngine(capture)) return 1;
    const int status = EngineGap(argv[3], capture);
    FreeDriverRm();
    std::filesystem::remove(capture);
    return status;
  }
  if (argc == 5 && std::string(argv[1]) == "--startup-child") {
    const std::string who = argv[2];
    const bool cold = std::string(argv[3]) == "cold";
    if (who == "engine" || who == "engine-at-once") return EngineStartup(argv[4], cold, who == "engine-at-once");
    if (who == "playbin") return PlaybinStartup(argv[4], cold);
    return FloorStartup(argv[4], cold);
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s MEDIA_DIR [RUNS] [--cpu|--seek|--gap|--startup]\n", argv[0]);
    return 2;
  }
  const std::string media = std::string(argv[1]) + "/real/";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  const std::string mode = argc > 3 ? argv[3] : "";
  const std::string capture = CapturePath("first-audio");
  int status = 0;

  if (mode == "--gap") {
    // One file of each media kind.
    const std::vector<std::string> files = {"two_tracks.vob", "one_track.mpg", "videocd.dat", "clip.wmv",
                                            "clip.avi",       "tone.wav",      "tagged.mp3",  "clip.rm",
                                            "clip.divx",      "one_track.mkv"};
    PrintSpreadTable(
        "gap ms", files, [&](const std::string& name) { return GapInChild(argv[0], "engine", media + name); },
        [&](const std::string& name) { return GapInChild(argv[0], "playbin", media + name); }, runs, status);
    return status;
  }

  if (mode == "--startup") {
    // Every kind of file the generator makes.
    const std::vector<std::string> files = {
        "one_track.mpg", "two_tracks.vob", "three_tracks.vob", "ac3.vob",      "videocd.dat",  "tagged.mp3",
        "untagged.mp3",  "tone.mp2",       "tone.wav",         "mulaw.wav",    "clip.avi",     "clip.divx",
        "h264.avi",      "clip.rm",        "clip.wmv",         "one_track.mkv", "h264_aac.mkv", "vp9_opus.mkv"};
    for (const bool cold : {false, true}) PrintStartupTable(argv[0], media, files, cold, runs, status);
    return status;
  }

  if (!StartEngine(capture)) return 1;
  if (mode == "--seek") {
    const std::vector<std::string> files = {"halves.vob", "halves.avi", "halves.rm", "halves.wmv", "halves.mkv"};
    PrintSpreadTable(
        "seek ms", files, [&](const std::string& name) { return EngineSeekToTone(media + name, capture); },
        [&](const std::string& name) { return PlaybinSeekToTone(media + name); }, runs, status);
    const std::vector<std::string> tracks = {"long_three_tracks.vob", "long_mixed_tracks.vob"};
    PrintSpreadTable(
        "switch ms", tracks, [&](const std::string& name) { return EngineSwitchToTone(media + name, capture); },
        [&](const std::string& name) { return PlaybinSwitchToTone(media + name); }, runs, status);
    FreeDriverRm();
    std::filesystem::remove(capture);
    return status;
  }

  const bool cpu = mode == "--cpu";
  const char* const files[] = {
      "one_track.mpg", "two_tracks.vob", "three_tracks.vob", "videocd.dat", "tagged.mp3", "untagged.mp3", "tone.mp2",
      "tone.wav", "clip.avi", "clip.divx", "clip.rm", "clip.wmv", "one_track.mkv",
      // As discs and downloads make them.
      "ac3.vob", "h264_aac.mkv", "vp9_opus.mkv", "h264.avi", "mulaw.wav",
      // Eight seconds each: what opening costs weighs less in the CPU per second.
      "halves.vob", "long_two_tracks.vob", "long_three_tracks.vob", "long_mixed_tracks.vob", "halves.avi",
      "halves.rm", "halves.wmv", "halves.mkv"};
  std::printf("%-22s %12s %12s %8s", "file", "engine ms", "playbin ms", "ratio");
  if (cpu) std::printf("   %14s %14s %8s", "engine cpu/s", "playbin cpu/s", "ratio");
  std::printf("\n");
  for (const char* name : files) {
    const std::string path = media + name;
    std::vector<double> engine, playbin;
    // Alternating, so that both meet the same caches and the same load.
    for (int i = 0; i < runs; ++i) {
      engine.push_back(EngineFirstAudio(path, capture));
      playbin.push_back(PlaybinFirstAudio(path));
    }
    if (*std::min_element(engine.begin(), engine.end()) < 0 || *std::min_element(playbin.begin(), playbin.end()) < 0) {
      std::printf("%-22s no sound within 5 s\n", name);
      status = 1;
      continue;
    }
    const double e = Median(engine), p = Median(playbin);
    std::printf("%-22s %12.1f %12.1f %8.2f", name, e, p, e / p);
    if (cpu) {
      std::vector<double> engine_cpu, playbin_cpu;
      for (int i = 0; i < runs; ++i) {
        const CpuUse ours = EngineCpu(path);
        engine_cpu.push_back(ours.ms_per_second);
        playbin_cpu.push_back(PlaybinCpu(path, ours.played_ms));
      }
      const double e_cpu = Median(engine_cpu), p_cpu = Median(playbin_cpu);
      std::printf("   %14.1f %14.1f %8.2f", e_cpu, p_cpu, e_cpu / p_cpu);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  FreeDriverRm();
  std::filesystem::remove(capture);
  return status;
}
