/*
 * Keeps one process-wide list behind one mutex: a note adds an entry or counts up the one it
 * matches, and readers get a copy.
 */
#include "platform/gst/sink_fallbacks.h"

#include <algorithm>
#include <mutex>

#include "os/diagnostics.h"

namespace platform::gst {

namespace {

std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<SinkFallback>& Noted() {
  static std::vector<SinkFallback> noted;
  return noted;
}

}  // namespace

void NoteSinkFallback(const std::string& output, const std::string& wanted) {
  std::lock_guard lock(Mutex());
  std::vector<SinkFallback>& noted = Noted();
  auto found = std::find_if(noted.begin(), noted.end(),
                            [&](const SinkFallback& f) { return f.output == output && f.wanted == wanted; });
  // A new entry starts at 0, so the increment below makes its first note 1.
  if (found == noted.end()) found = noted.insert(noted.end(), SinkFallback{output, wanted, 0});
  ++found->times;
  vod::diag::Line("output: the " + output + " wanted " + wanted + ", none of which opens here, and plays to nowhere");
}

std::vector<SinkFallback> SinkFallbacks() {
  std::lock_guard lock(Mutex());
  // Copied before the lock is released, so later notes leave the caller's list alone.
  return Noted();
}

}  // namespace platform::gst
