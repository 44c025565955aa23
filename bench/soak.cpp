// Soak: many open, play, poll and close cycles through the exports, as an installation's host makes them
// over months, with what the process holds at the start and after every tenth of the run (printed), and
// after every hundredth (judged):
//   live objects  the runtime's leak audit (platform::LiveObjectCount)
//   RSS           resident memory, VmRSS of /proc/self/status, and of it the anonymous part (RssAnon: the
//                 heap and the stacks, where a leak grows; the rest is mapped files, which the kernel may
//                 take back under memory pressure)
//   fds           open file descriptors, /proc/self/fd
//   threads       /proc/self/task
// The first tenth is the warm-up (caches, the sinks' first use). After
// it, live objects and descriptors must stay exactly where they were, and resident memory (and its
// anonymous part) must grow by no more than 1 MiB from the earlier half of the rest to its later half, by
// their medians (on the GStreamer installation it sways by a few MiB from sample to sample with no
// trend); after the last close the threads must come back to where they started. GStreamer's task threads return to GLib's pool at a close and
// leave it only after a quarter of a minute idle, so the program waits up to 30 s for them. It says
// which figure moved and exits 1 when one did.
//
// Usage: soak MODE MEDIA_DIR [CYCLES] [FILE...]
//   sim        the simulated installation, soft mode, every media kind in turn (default 100000 cycles)
//   sim-card   the simulated installation with the decoder card, every kind in turn, program streams
//              in the four output modes in turn (default 100000 cycles)
//   gst        the GStreamer installation, headless, sound to a fake sink (default 2000 cycles, on
//              real/one_track.mpg; FILE names other files of MEDIA_DIR/real to take in turn). A file the
//              engine refuses (a damaged one) is closed as a host does and must be refused with the same
//              code in every cycle; every other file must open and play in every cycle.
// MEDIA_DIR is what scripts/gen-media.sh wrote.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "library/load_hooks.h"
#include "platform/com/journal.h"
#include "platform/com/live_objects.h"
#include "platform/sim/world.h"
#ifdef VOD_HAVE_GSTREAMER
#include "platform/gst/loading_ahead.h"
#endif
#include "platform/start/start_installation.h"
#include "vodengine.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
  long cycle = 0;
  std::size_t live = 0;
  long rss_kib = 0;
  long anon_kib = 0;
  long fds = 0;
  long threads = 0;
  double seconds = 0;
};

// A "Name:   1234 kB" line of /proc/self/status.
long StatusKib(const char* name) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(name) + ":";
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
  return -1;
}

// Entries of a /proc folder, without "." and "..". The folder's own descriptor is not counted.
long EntriesOf(const char* folder) {
  DIR* dir = ::opendir(folder);
  if (!dir) return -1;
  long count = 0;
  const int own = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || name == std::to_string(own)) continue;
    ++count;
  }
  ::closedir(dir);
  return count;
}

Sample Measure(long cycle, Clock::time_point start) {
  Sample s;
  s.cycle = cycle;
  s.live = platform::LiveObjectCount();
  s.rss_kib = StatusKib("VmRSS");
  s.anon_kib = StatusKib("RssAnon");
  s.fds = EntriesOf("/proc/self/fd");
  s.threads = EntriesOf("/proc/self/task");
  s.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return s;
}

void PrintRow(const Sample& s, long cycles, const Sample& first) {
  const int percent = cycles ? static_cast<int>(s.cycle * 100 / cycles) : 0;
  std::printf("%9ld %4d%% %8zu %10ld %+9ld %10ld %6ld %8ld %9.1f\n", s.cycle, percent, s.live, s.rss_kib,
              s.rss_kib - first.rss_kib, s.anon_kib, s.fds, s.threads, s.seconds);
  std::fflush(stdout);
}

// Waits until the threads are back to `start`, at most 30 s; returns how many there are then.
long SettledThreads(long start, Clock::time_point run_start) {
  const auto idle = Clock::now();
  const auto limit = idle + std::chrono::seconds(30);
  long threads = EntriesOf("/proc/self/task");
  while (threads > start && Clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    threads = EntriesOf("/proc/self/task");
  }
  std::printf("threads %ld after %.1f s idle (%.1f s into the run)\n", threads,
              std::chrono::duration<double>(Clock::now() - idle).count(),
              std::chrono::duration<double>(Clock::now() - run_start).count());
  return threads;
}

long Median(std::vector<long> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The figures after warm-up (the samples from 10 % on, one per hundredth of the run) against the rules;
// prints what moved. A process whose streaming threads allocate from arenas of their own sways by a few
// MiB from sample to sample with no trend (over many kinds of file more than over one, and with a spike
// when a pipeline's threads have not left yet), so memory is judged by the trend: the later half's
// median against the earlier half's.
bool Flat(const std::vector<Sample>& samples, long settled_threads) {
  const std::size_t warm_index = samples.size() / 10;
  if (samples.size() < 12) return true;
  const Sample& start = samples.front();
  const Sample& warm = samples[warm_index];
  bool flat = true;
  long growth = 0;
  const std::size_t later = warm_index + (samples.size() - warm_index) / 2;
  for (const auto& [field, name] : {std::pair{&Sample::rss_kib, "RSS"}, std::pair{&Sample::anon_kib, "anon"}}) {
    std::vector<long> earlier_half, later_half;
    for (std::size_t i = warm_index; i < samples.size(); ++i)
      (i < later ? earlier_half : later_half).push_back(samples[i].*field);
    const long earlier_median = Median(earlier_half), later_median = Median(later_half);
    std::printf("%s median after warm-up: %ld KiB in the earlier half, %ld KiB in the later half\n", name,
                earlier_median, later_median);
    growth = std::max(growth, later_median - earlier_median);
  }
  for (std::size_t i = warm_index + 1; i < samples.size(); ++i) {
    const Sample& s = samples[i];
    if (s.live != warm.live) {
      std::printf("live objects moved: %zu after warm-up, %zu at cycle %ld\n", warm.live, s.live, s.cycle);
      flat = false;
    }
    if (s.fds != warm.fds) {
      std::printf("descriptors moved: %ld after warm-up, %ld at cycle %ld\n", warm.fds, s.fds, s.cycle);
      flat = false;
    }
  }
  if (growth > 1024) {
    std::printf("resident memory grew by %ld KiB after warm-up\n", growth);
    flat = false;
  }
  if (settled_threads != start.threads) {
    std::printf("threads: %ld at the start, %ld at the end\n", start.threads, settled_threads);
    flat = false;
  }
  std::printf(
      "after warm-up: live objects %s, descriptors %s, resident memory grew by at most %ld KiB (later half's "
      "median against the earlier half's), threads %ld -> %ld: %s\n",
      samples.back().live == warm.live ? "flat" : "moved", samples.back().fds == warm.fds ? "flat" : "moved", growth,
      start.threads, settled_threads, flat ? "flat" : "NOT FLAT");
  return flat;
}

// One cycle of the simulated installation: open, play, poll to the end with the virtual clock, close.
// A seek and a volume change on the way, as a host's keys make them.
bool SimCycle(const std::string& path, int mode) {
  sim::World& world = sim::CurrentWorld();
  if (OpenFileRm(path.c_str(), mode) != 0) return false;
  PlayFileRm();
  const REFERENCE_TIME step = world.MediaDuration() / 8;
  for (int poll = 0; poll < 12; ++poll) {
    world.AdvanceTime(step);
    const int state = GetMediaStateRm();
    GetPositionRm();
    GetMediaLengthRm();
    GetAudioTrackRm();
    if (poll == 2) SetVolumeRm(70);
    if (poll == 3) SetPositionRm(GetMediaLengthRm() / 2);
    if (state == VOD_STATE_FINISHED) break;
  }
  CloseFileRm();
  // The journal is the test double's record of one case; a test clears it with its world.
  platform::TheJournal().Clear();
  return true;
}

// One cycle on the GStreamer installation: open, play, poll every 10 ms until a few tenths of a second
// played, close. `opened` is OpenFileRm's code; a refused file is closed at once.
bool GstCycle(const std::string& path, int& opened) {
  opened = OpenFileRm(path.c_str(), 1);
  if (opened != 0) {
    CloseFileRm();
    return false;
  }
  PlayFileRm();
  const auto limit = Clock::now() + std::chrono::seconds(5);
  bool played = false;
  while (Clock::now() < limit) {
    const int state = GetMediaStateRm();
    if (GetPositionRm() >= 300 || state == VOD_STATE_FINISHED) {
      played = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  CloseFileRm();
  return played;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

int Usage(const char* program) {
  std::fprintf(stderr, "usage: %s sim|sim-card|gst MEDIA_DIR [CYCLES] [FILE...]\n", program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage(argv[0]);
  const std::string mode = argv[1];
  const std::string media = argv[2];
  const bool gst = mode == "gst";
  const bool card = mode == "sim-card";
  if (!gst && !card && mode != "sim") return Usage(argv[0]);
  const long cycles = argc > 3 ? std::atol(argv[3]) : (gst ? 2000 : 100000);
  if (cycles < 10) return Usage(argv[0]);

  struct Case {
    std::string path;
    int mode;
    std::optional<int> first_code;  // gst: OpenFileRm's code in the file's first cycle
    long refused = 0;
  };
  std::vector<Case> cases;
  if (gst) {
    std::vector<std::string> names(argv + std::min(argc, 4), argv + argc);
    if (names.empty()) names.push_back("one_track.mpg");
    for (const std::string& name : names) cases.push_back({media + "/real/" + name, VOD_MPEG_CARD_DIRECT, {}, 0});
  } else {
    for (const char* name : {"program.vob", "program.mpg", "videocd.dat", "tagged.mp3", "untagged.mp3", "tone.mp2",
                             "tone.wav", "clip.avi", "clip.rm", "clip.wmv", "clip.mkv"}) {
      cases.push_back({media + "/" + name, VOD_MPEG_CARD_DIRECT, {}, 0});
      // On the card, program streams play in each of its output modes.
      if (card && std::string_view(name) == "program.vob")
        for (int output_mode = VOD_MPEG_CARD_PREVIEW; output_mode <= VOD_MPEG_CARD_DIRECTSOUND; ++output_mode)
          cases.push_back({media + "/" + name, output_mode, {}, 0});
    }
  }
  for (const Case& c : cases)
    if (!Exists(c.path)) {
      std::fprintf(stderr, "%s is missing: run bash scripts/gen-media.sh %s\n", c.path.c_str(), media.c_str());
      return 1;
    }

  HWND window = nullptr;
  if (gst) {
    ::setenv("VODENGINE_INSTALLATION", "gst", 1);
    ::setenv("VODENGINE_HEADLESS", "1", 1);
    ::unsetenv("VODENGINE_AUDIO_OUT");
    ::unsetenv("VODENGINE_PICTURE_OUT");
    const char* started = platform::StartDefaultInstallation();
    if (!started || std::string_view(started) != "gst") {
      std::fprintf(stderr, "the GStreamer installation is not built in\n");
      return 1;
    }
    window = platform::CreateHostWindow(640, 480);
  } else {
    sim::World& world = sim::ResetWorld();
    if (card) world.InstallCard();
    window = world.CreateHostWindow(640, 480);
  }
  vod::OnLibraryLoad();
  const int driver_mode = InitDriverRm();
  if (driver_mode != (card ? VOD_INIT_CARD : VOD_INIT_SOFT)) {
    std::fprintf(stderr, "InitDriverRm gave %d\n", driver_mode);
    return 1;
  }
  SetVideoHandleRm(window);
  SetVideoWatchRm(1);
#ifdef VOD_HAVE_GSTREAMER
  // The first row counts the threads once the installation's loading ahead is over and GLib let its
  // worker go.
  if (gst) {
    platform::gst::WaitForLoadingAhead();
    SettledThreads(1, Clock::now());
  }
#endif

  std::printf("soak %s: %ld cycles over %zu file(s)\n", mode.c_str(), cycles, cases.size());
  std::printf("%9s %5s %8s %10s %9s %10s %6s %8s %9s\n", "cycle", "", "live", "RSS KiB", "dRSS KiB", "anon KiB", "fds",
              "threads", "seconds");
  const auto start = Clock::now();
  std::vector<Sample> samples{Measure(0, start)};
  PrintRow(samples.back(), cycles, samples.front());
  long failures = 0;
  for (long cycle = 1; cycle <= cycles; ++cycle) {
    Case& c = cases[(cycle - 1) % cases.size()];
    int opened = 0;
    bool ok = gst ? GstCycle(c.path, opened) : SimCycle(c.path, c.mode);
    if (gst) {
      if (!c.first_code) c.first_code = opened;
      if (opened != 0) ++c.refused;
      // A refusal is the file's answer when it is the one the file always gets.
      ok = opened == *c.first_code && (ok || opened != 0);
    }
    if (!ok && ++failures <= 5)
      std::printf("cycle %ld: %s (mode %d) did not open and play as in its first cycle (OpenFileRm = %d)\n", cycle,
                  c.path.c_str(), c.mode, opened);
    if (cycle * 100 / cycles != (cycle - 1) * 100 / cycles) samples.push_back(Measure(cycle, start));
    if (cycle * 10 / cycles != (cycle - 1) * 10 / cycles) PrintRow(samples.back(), cycles, samples.front());
  }
  const bool flat = Flat(samples, SettledThreads(samples.front().threads, start));
  for (const Case& c : cases)
    if (c.refused) std::printf("%s: refused in %ld cycles, OpenFileRm = %d\n", c.path.c_str(), c.refused, *c.first_code);
  std::printf("%ld of %ld cycles did not open and play (or were not refused) as in their first\n", failures, cycles);
  SetVideoHandleRm(nullptr);
  FreeDriverRm();
  return flat && failures == 0 ? 0 : 1;
}
