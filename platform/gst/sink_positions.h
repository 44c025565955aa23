// The position of a pipeline as its sinks tell it, asked of the sinks themselves. The pipeline would
// answer the same (the furthest position any sink gives), but each time it walks its bins and theirs for
// their sinks and makes a query; a host's poll asks many times a second. Here the sinks are found again
// only when an element has come or gone anywhere in the pipeline, and one query serves every poll.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <optional>
#include <vector>

namespace platform::gst {

class SinkPositions {
 public:
  explicit SinkPositions(GstElement* pipeline);
  ~SinkPositions();
  SinkPositions(const SinkPositions&) = delete;
  SinkPositions& operator=(const SinkPositions&) = delete;

  // The furthest stream time any sink tells, in nanoseconds; the pipeline's own answer when none tells
  // one. Nothing when the pipeline cannot tell either. Called on one thread only.
  std::optional<gint64> Position();

 private:
  static void OnMembersChanged(GstBin*, GstBin*, GstElement*, gpointer self);
  void FindSinks();
  void Release();

  GstElement* pipeline_;
  GstQuery* query_;
  std::vector<GstElement*> sinks_;  // the elements that are sinks themselves, inside bins or not; held
  std::atomic<bool> stale_{true};   // an element came or went since the sinks were found
  gulong added_ = 0, removed_ = 0;
};

}  // namespace platform::gst
