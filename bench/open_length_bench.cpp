// What opening a program stream costs as the file grows, and how right its length is: for cuts of a
// generated VOB from 10 MB to 1 GB and a sixty-minute one, the median wall time of OpenFileRm with the
// file in the page cache (warm) and with its pages dropped first (cold, posix_fadvise on that file
// only), the bytes the process read during the open (/proc/self/io `rchar`), over RUNS opens each, and
// the length the engine reports against the end of the last packet ffprobe shows. Then, for generated
// files followed by a tail of zero bytes (a preallocated file), how long SetPositionRm to the middle
// takes while playing and how long until the position stands there. The files are made in a temporary
// folder with ffmpeg (looping the generated media without re-encoding) and removed afterwards.
//
// Usage: open_length_bench MEDIA_DIR [RUNS]   (MEDIA_DIR as scripts/gen-media.sh wrote it; RUNS >= 7)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gst/probed_length.h"
#include "library/load_hooks.h"
#include "platform/start/start_installation.h"
#include "vodengine.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1024 * 1024;

struct Cut {
  const char* label;
  std::uint64_t bytes;  // 0: by duration
  int seconds;          // with bytes 0: the media's duration
};

const Cut kCuts[] = {
    {"10 MB", 10'000'000, 0},   {"31 MiB", 31 * kMiB, 0}, {"33 MiB", 33 * kMiB, 0},
    {"100 MB", 100'000'000, 0}, {"1 GB", 1'000'000'000, 0}, {"60 min", 0, 3600},
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::uint64_t BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The file's pages leave the page cache, so that the next open reads it from the disk.
void DropCached(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

struct Seek {
  double call_ms = -1;   // SetPositionRm itself
  double landed_ms = -1;  // until GetPositionRm stands within 300 ms of the target
};

// Plays the file, seeks to its middle once it plays, and waits (at most ten seconds) for the position.
Seek SeekWhilePlaying(const std::string& file) {
  Seek seek;
  if (OpenFileRm(file.c_str(), 1) != 0) return seek;
  PlayFileRm();
  const auto playing = Clock::now();
  while (GetPositionRm() < 300 && MsSince(playing) < 5000) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const int target = GetMediaLengthRm() / 2;
  const auto asked = Clock::now();
  SetPositionRm(target);
  seek.call_ms = MsSince(asked);
  while (std::abs(GetPositionRm() - target) >= 300 && MsSince(asked) < 10000)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (std::abs(GetPositionRm() - target) < 300) seek.landed_ms = MsSince(asked);
  CloseFileRm();
  return seek;
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// A long VOB made by looping `source` without re-encoding, then cut to `cut.bytes` at a pack boundary
// (a cut elsewhere is a damaged end, which is not what this measures).
bool Make(const Cut& cut, const std::string& source, double source_seconds, std::uint64_t source_bytes,
          const std::string& out) {
  const double seconds = cut.bytes ? 1.05 * cut.bytes / source_bytes * source_seconds : cut.seconds;
  const int loops = static_cast<int>(seconds / source_seconds) + 1;
  const std::string looped = cut.bytes ? out + ".looped" : out;
  if (!Run("ffmpeg -hide_banner -loglevel error -nostdin -y -stream_loop " + std::to_string(loops - 1) + " -i '" +
           source + "' -map 0 -c copy -t " + std::to_string(seconds) + " -f vob '" + looped + "'"))
    return false;
  if (!cut.bytes) return true;
  const std::uint64_t packs = cut.bytes / 2048;
  const bool cut_ok = Run("head -c " + std::to_string(packs * 2048) + " '" + looped + "' > '" + out + "'");
  fs::remove(looped);
  return cut_ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s MEDIA_DIR [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string source = std::string(argv[1]) + "/real/long_two_tracks.vob";
  const int runs = std::max(7, argc > 2 ? std::atoi(argv[2]) : 7);
  std::error_code error;
  const std::uint64_t source_bytes = fs::file_size(source, error);
  if (error) {
    std::fprintf(stderr, "%s: %s\n", source.c_str(), error.message().c_str());
    return 1;
  }
  const double source_seconds = gsttest::ProbedLengthMs(source).value_or(0) / 1000;
  if (source_seconds <= 0) {
    std::fprintf(stderr, "ffprobe gives no length of %s\n", source.c_str());
    return 1;
  }
  char folder_template[] = "/tmp/open_length_bench.XXXXXX";
  if (!::mkdtemp(folder_template)) return 1;
  const fs::path folder = folder_template;

  ::setenv("VODENGINE_INSTALLATION", "gst", 1);
  ::setenv("VODENGINE_HEADLESS", "1", 1);
  if (!platform::StartDefaultInstallation()) return 1;
  vod::OnLibraryLoad();
  InitDriverRm();

  std::printf("%-8s %10s %13s %13s %15s %12s %12s %9s\n", "file", "size MiB", "open ms warm", "open ms cold",
              "read KiB", "length ms", "ffprobe ms", "error ms");
  int status = 0;
  for (const Cut& cut : kCuts) {
    const std::string file = (folder / "cut.vob").string();
    if (!Make(cut, source, source_seconds, source_bytes, file)) {
      std::printf("%-8s could not be made\n", cut.label);
      status = 1;
      continue;
    }
    std::vector<double> warm, cold, reads;
    int length = -1;
    for (int run = 0; run < 2 * runs; ++run) {
      const bool dropped = run % 2 == 1;
      if (dropped) DropCached(file);
      const std::uint64_t read_before = BytesRead();
      const auto start = Clock::now();
      const int result = OpenFileRm(file.c_str(), 1);
      const double ms = MsSince(start);
      const std::uint64_t read = BytesRead() - read_before;
      length = GetMediaLengthRm();
      CloseFileRm();
      if (result != 0) {
        status = 1;
        break;
      }
      (dropped ? cold : warm).push_back(ms);
      reads.push_back(static_cast<double>(read) / 1024);
    }
    const double probed = gsttest::ProbedLengthMs(file).value_or(-1);
    if (warm.empty() || cold.empty()) {
      std::printf("%-8s did not open\n", cut.label);
    } else {
      std::printf("%-8s %10.1f %13.2f %13.2f %15.0f %12d %12.0f %9.0f\n", cut.label,
                  static_cast<double>(fs::file_size(file)) / kMiB, Median(warm), Median(cold), Median(reads), length,
                  probed, length - probed);
    }
    std::fflush(stdout);
    fs::remove(file);
  }

  struct Tail {
    const char* name;
    std::uint64_t zeros;
  };
  const Tail kTails[] = {{"real/one_track.mpg", 0}, {"real/one_track.mpg", 4 * kMiB},
                         {"real/long_two_tracks.vob", 0}, {"real/long_two_tracks.vob", 64 * kMiB}};
  std::printf("\n%-26s %10s %15s %15s\n", "file", "zero MiB", "seek call ms", "seek landed ms");
  for (const Tail& tail : kTails) {
    const std::string file = (folder / "tail").string() + fs::path(tail.name).extension().string();
    fs::copy_file(std::string(argv[1]) + "/" + tail.name, file, fs::copy_options::overwrite_existing);
    fs::resize_file(file, fs::file_size(file) + tail.zeros);
    std::vector<double> calls, landings;
    for (int run = 0; run < runs; ++run) {
      const Seek seek = SeekWhilePlaying(file);
      calls.push_back(seek.call_ms);
      landings.push_back(seek.landed_ms);
    }
    std::printf("%-26s %10.0f %15.2f %15.1f\n", tail.name, static_cast<double>(tail.zeros) / kMiB, Median(calls),
                Median(landings));
    std::fflush(stdout);
    fs::remove(file);
  }
  FreeDriverRm();
  fs::remove_all(folder);
  return status;
}
