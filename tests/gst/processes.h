// The processes of the test's host as /proc shows them: the media helper and its media processes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gst/media_process.h"

namespace gsttest {

// A process as /proc shows it.
struct ProcessEntry {
  pid_t pid;
  pid_t parent;
  char state;  // R, S, D, Z, ...
  std::string name;
};

inline std::optional<ProcessEntry> ProcessOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return std::nullopt;
  // The name is in parentheses and may hold spaces; the state and the parent follow the last ')'.
  const std::size_t open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  std::istringstream rest(line.substr(close + 2));
  ProcessEntry entry{pid, 0, '?', line.substr(open + 1, close - open - 1)};
  rest >> entry.state >> entry.parent;
  return entry;
}

inline std::vector<ProcessEntry> ChildrenOf(pid_t parent) {
  std::vector<ProcessEntry> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::optional<ProcessEntry> process = ProcessOf(std::stoi(name));
    if (process && process->parent == parent) children.push_back(*process);
  }
  return children;
}

// A live media process at work (not the spare) under the helper that `host` started.
inline std::optional<pid_t> MediaProcessOf(pid_t host) {
  for (const ProcessEntry& helper : ChildrenOf(host)) {
    if (helper.name != "vodengine-media") continue;
    for (const ProcessEntry& media : ChildrenOf(helper.pid))
      if (media.state != 'Z' && media.name == platform::gst::kMediaProcessName) return media.pid;
  }
  return std::nullopt;
}

}  // namespace gsttest
