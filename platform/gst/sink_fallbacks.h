// The outputs that wanted a device and play to nowhere instead (no sound server or sound device, no X
// display): kept here, and told on the diagnostic channel when it is on.
#pragma once

#include <string>
#include <vector>

namespace platform::gst {

struct SinkFallback {
  std::string output;  // "sound", "tone", "pictures", "card pictures"
  std::string wanted;  // the sinks it would have played on
  int times = 0;       // outputs made so since the process started
};

// Any thread: an output stage fell back. One entry per output and wanted sinks, so that a long-running
// installation keeps a bounded record.
void NoteSinkFallback(const std::string& output, const std::string& wanted);
std::vector<SinkFallback> SinkFallbacks();

}  // namespace platform::gst
