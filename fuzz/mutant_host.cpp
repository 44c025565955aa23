// The mutation run's host: plays one file through the exports as a venue host does, in a process of its
// own, and tells the runner (fuzz/mutation_run.py) on standard output what it calls, when, and what each
// call answered:
//   > NAME                     before each call
//   < NAME RESULT MICROSECONDS after it
//   peak KIB                   the process's peak resident memory, at the end
// The runner holds the watchdog: a call that does not come back is seen from outside, and the process is
// killed there. The engine's own output stays on standard error.
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vodengine.h"

namespace {

constexpr int kPollMs = 20;
constexpr int kPlayMs = 2000;
constexpr int kSeekAtMs = 1000;

std::int64_t NowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

// One line at a time with write(2), so a line is out before the call it announces can block or crash.
void Say(const std::string& line) {
  const std::string out = line + "\n";
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = write(STDOUT_FILENO, out.data() + done, out.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

template <typename Call>
std::int32_t Traced(const char* name, Call call) {
  Say(std::string("> ") + name);
  const std::int64_t start = NowUs();
  const std::int32_t result = call();
  Say(std::string("< ") + name + " " + std::to_string(result) + " " + std::to_string(NowUs() - start));
  return result;
}

void SleepMs(int ms) {
  const timespec pause{0, ms * 1000000L};
  nanosleep(&pause, nullptr);
}

long PeakKib() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
  std::fclose(status);
  return kib;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const char* path = argv[1];
  Traced("InitDriverRm", [] { return InitDriverRm(); });
  const std::int32_t opened = Traced("OpenFileRm", [path] { return OpenFileRm(path, VOD_MPEG_CARD_DIRECT); });
  if (opened == 0) {
    const std::int32_t length = Traced("GetMediaLengthRm", [] { return GetMediaLengthRm(); });
    const std::int32_t tracks = Traced("GetAudioTrackRm", [] { return GetAudioTrackRm(); });
    Traced("PlayFileRm", [] { return PlayFileRm(); });
    const std::int64_t start = NowUs();
    bool sought = false;
    while (NowUs() - start < std::int64_t{kPlayMs} * 1000) {
      const std::int32_t state = Traced("GetMediaStateRm", [] { return GetMediaStateRm(); });
      Traced("GetPositionRm", [] { return GetPositionRm(); });
      // What a host does while a file plays, halfway or when it has finished early: a seek to the middle
      // and, with two tracks, the other one. Once that is done, the end of the media ends the poll.
      if (!sought && (state == VOD_STATE_FINISHED || NowUs() - start >= std::int64_t{kSeekAtMs} * 1000)) {
        sought = true;
        Traced("SetPositionRm", [length] { return SetPositionRm(length / 2); });
        if (tracks >= 2) Traced("SelectAudioChannelRm", [] { return SelectAudioChannelRm(1); });
      } else if (sought && state == VOD_STATE_FINISHED) {
        break;
      }
      SleepMs(kPollMs);
    }
  }
  Traced("CloseFileRm", [] { return CloseFileRm(); });
  Traced("FreeDriverRm", [] { return FreeDriverRm(); });
  Say("peak " + std::to_string(PeakKib()));
  return 0;
}
