#include "os/diagnostics.h"

#include <cstdio>
#include <cstdlib>

namespace vod::diag {

namespace {

// The file the channel writes to and the value of the variable it was opened
// for.
struct Channel {
  std::string target;
  std::FILE* file = nullptr;
};

Channel& TheChannel() {
  static Channel channel;
  return channel;
}

std::FILE* Current() {
  const char* asked = std::getenv("VODENGINE_LOG");
  const std::string target = asked ? asked : "";
  Channel& channel = TheChannel();
  if (target != channel.target) {
    if (channel.file && channel.file != stderr) std::fclose(channel.file);
    channel.file = target.empty() ? nullptr : target == "stderr" ? stderr : std::fopen(target.c_str(), "a");
    channel.target = target;
  }
  return channel.file;
}

}  // namespace

bool On() { return Current() != nullptr; }

void Line(std::string_view line) {
  std::FILE* file = Current();
  if (!file) return;
  // One write per line, flushed: a host that dies next keeps what led up to it.
  std::fprintf(file, "vodengine: %.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(file);
}

std::string Hex(long hresult) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hresult) & 0xFFFFFFFFul);
  return text;
}

}  // namespace vod::diag
