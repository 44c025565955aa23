// What opening a program stream costs as the file grows, and how right its length is: for cuts of a
// generated VOB from 10 MB to 1 GB and a sixty-minute one, the median wall time of OpenFileRm and the
// bytes the process read during it (/proc/self/io `rchar`), over RUNS opens each, and the length the
// engine reports against the end of the last packet ffprobe shows. The files are made in a temporary
// folder with ffmpeg (looping the generated media without re-encoding) and removed afterwards.
//
// Usage: open_length_bench MEDIA_DIR [RUNS]   (MEDIA_DIR as scripts/gen-media.sh wrote it; RUNS >= 7)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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

  std::printf("%-8s %12s %14s %16s %14s %14s %10s\n", "file", "size MiB", "open ms (med)", "read KiB (med)",
              "length ms", "ffprobe ms", "error ms");
  int status = 0;
  for (const Cut& cut : kCuts) {
    const std::string file = (folder / "cut.vob").string();
    if (!Make(cut, source, source_seconds, source_bytes, file)) {
      std::printf("%-8s could not be made\n", cut.label);
      status = 1;
      continue;
    }
    std::vector<double> times, reads;
    int length = -1;
    for (int run = 0; run < runs; ++run) {
      const std::uint64_t read_before = BytesRead();
      const auto start = Clock::now();
      const int result = OpenFileRm(file.c_str(), 1);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      const std::uint64_t read = BytesRead() - read_before;
      length = GetMediaLengthRm();
      CloseFileRm();
      if (result != 0) {
        status = 1;
        break;
      }
      times.push_back(ms);
      reads.push_back(static_cast<double>(read) / 1024);
    }
    const double probed = gsttest::ProbedLengthMs(file).value_or(-1);
    if (times.empty()) {
      std::printf("%-8s did not open\n", cut.label);
    } else {
      std::printf("%-8s %12.1f %14.2f %16.0f %14d %14.0f %10.0f\n", cut.label,
                  static_cast<double>(fs::file_size(file)) / kMiB, Median(times), Median(reads), length, probed,
                  length - probed);
    }
    std::fflush(stdout);
    fs::remove(file);
  }
  FreeDriverRm();
  fs::remove_all(folder);
  return status;
}
