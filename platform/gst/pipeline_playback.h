// How a graph plays in the GStreamer installation: one pipeline holds the bins of all the graph's
// filters. Run, Pause and Stop set the pipeline's state without waiting; the pipeline's bus is read on
// the caller's thread whenever the graph is asked something, and that is where a seek asked before the
// pipeline could take it is carried out, where the end of the stream and errors become graph events.
// Stopped is the pipeline in READY: the position is kept and sought to when the graph runs again.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/live_objects.h"
#include "platform/graph/installation.h"
#include "platform/gst/sink_positions.h"

namespace platform::gst {

class DemultiplexerSession;

class PipelinePlayback final : public GraphPlayback, public LiveObject {
 public:
  explicit PipelinePlayback(const GraphMembers& members);
  ~PipelinePlayback() override;

  HRESULT Enter(FILTER_STATE target) override;
  HRESULT Progress() override;
  REFERENCE_TIME Current() override;
  std::optional<REFERENCE_TIME> StopPosition() override;
  std::optional<REFERENCE_TIME> Duration() override;
  HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override;
  std::optional<GraphEvent> NextEvent() override;
  void Dismantle() override;

  // The filters' bins come and go with the filters.
  void Add(GstElement* bin);
  void Remove(GstElement* bin);
  // A media pipeline in another process that takes this pipeline's states, for as long as it lives.
  void Follow(std::weak_ptr<DemultiplexerSession> session);

  // Where the media starts in the pipeline's own positions (a program stream's first time stamp), once
  // the pipeline has prerolled; the graph's positions count from there.
  REFERENCE_TIME Origin() const { return origin_.load(); }

  // The last error the pipeline reported, for people ("" when none).
  const std::string& LastError() const { return error_; }

 private:
  // Sets the pipeline's state, and its followers'.
  GstStateChangeReturn SetState(GstState state);
  // Reads what the bus holds, without waiting.
  void Pump();
  static GstBusSyncReply OnPosted(GstBus* bus, GstMessage* message, gpointer self);
  void OnAsyncDone();
  void Seek(REFERENCE_TIME position);
  bool Prerolled() const;  // PAUSED or PLAYING reached and no change pending
  std::optional<REFERENCE_TIME> QueriedPosition() const;
  REFERENCE_TIME QueriedStart() const;  // the pipeline's position as it stands, 0 when unknown
  // The stop someone set, or else the duration; none while both are unknown.
  std::optional<REFERENCE_TIME> KnownStop();

  const GraphMembers& members_;
  GstElement* pipeline_;
  GstBus* bus_;
  // What the position is asked of: a cache, released before the pipeline, as it holds its sinks.
  mutable std::optional<SinkPositions> positions_;
  FILTER_STATE target_ = State_Stopped;
  GstState reached_ = GST_STATE_NULL;
  bool changing_ = false;  // a state change or a flushing seek is under way
  std::optional<REFERENCE_TIME> pending_seek_;
  REFERENCE_TIME position_ = 0;  // the position while the pipeline cannot tell it
  std::optional<REFERENCE_TIME> stop_;
  // The duration as the filters or the pipeline last told it: asked once after a preroll, and again only
  // when the pipeline says it changed, so that a host's poll costs no query.
  std::optional<REFERENCE_TIME> duration_;
  bool duration_asked_ = false;
  // Where the stream last ended with no stop set: the length of a media nothing else could tell.
  std::optional<REFERENCE_TIME> ended_at_;
  std::atomic<REFERENCE_TIME> origin_{0};
  std::atomic<bool> origin_measured_{false};  // by the thread that completed the first preroll
  bool origin_known_ = false;
  bool ended_ = false;  // the stream ended (or failed) since the last run or seek
  std::deque<GraphEvent> events_;
  std::vector<std::weak_ptr<DemultiplexerSession>> followers_;
  std::string error_;
};

}  // namespace platform::gst
