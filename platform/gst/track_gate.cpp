#include "platform/gst/track_gate.h"

#include <deque>
#include <mutex>
#include <utility>

namespace platform::gst {

namespace {

// More than the demultiplexer reads ahead of what plays, so that what plays when the track is chosen is
// still held.
constexpr GstClockTime kHeldBack = 4 * GST_SECOND;

// Set on the thread that hands a decoder what its gate held: that data passes the gate.
thread_local bool replaying_here = false;

}  // namespace

struct TrackGate::State {
  std::mutex mutex;
  bool heard;
  // Opened, and what was held is still going in: what comes meanwhile queues behind it.
  bool replaying = false;
  std::deque<GstBuffer*> held;  // oldest first
  // The end of the stream, held behind the data: a decoder that met it could take nothing held after it.
  GstEvent* end = nullptr;
  GstSegment segment;
  GstClockTime latest = GST_CLOCK_TIME_NONE;  // the newest time stamp held

  explicit State(bool heard) : heard(heard) { gst_segment_init(&segment, GST_FORMAT_TIME); }
  ~State() { Forget(); }

  bool Passes() const { return heard && !replaying; }

  void Forget() {
    for (GstBuffer* buffer : held) gst_buffer_unref(buffer);
    held.clear();
    gst_clear_event(&end);
    latest = GST_CLOCK_TIME_NONE;
  }

  void Hold(GstBuffer* buffer) {
    held.push_back(gst_buffer_ref(buffer));
    if (GST_BUFFER_PTS_IS_VALID(buffer)) latest = GST_BUFFER_PTS(buffer);
    if (replaying) return;
    // A decoder can only start at a buffer with a time stamp: those in front of the first one go too.
    while (held.size() > 1) {
      GstBuffer* front = held.front();
      const bool stale = !GST_BUFFER_PTS_IS_VALID(front) ||
                         (GST_CLOCK_TIME_IS_VALID(latest) && latest > GST_BUFFER_PTS(front) + kHeldBack);
      if (!stale) break;
      gst_buffer_unref(front);
      held.pop_front();
    }
  }

  // Drops what lies before the last buffer that starts at or before `now`: its frames cover that moment.
  void SkipTo(GstClockTime now) {
    std::size_t first = 0;
    for (std::size_t i = 0; i < held.size(); ++i) {
      if (!GST_BUFFER_PTS_IS_VALID(held[i])) continue;
      const guint64 at = gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, GST_BUFFER_PTS(held[i]));
      if (at == GST_CLOCK_TIME_NONE || at > now) break;
      first = i;
    }
    for (std::size_t i = 0; i < first; ++i) {
      gst_buffer_unref(held.front());
      held.pop_front();
    }
  }
};

namespace {

GstPadProbeReturn OnData(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto& state = **static_cast<std::shared_ptr<TrackGate::State>*>(data);
  std::lock_guard lock(state.mutex);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_BOTH) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    switch (GST_EVENT_TYPE(event)) {
      case GST_EVENT_SEGMENT:
        gst_event_copy_segment(event, &state.segment);
        break;
      // What was held belongs to a stretch of the stream that will not play.
      case GST_EVENT_FLUSH_STOP:
      case GST_EVENT_STREAM_START:
        state.Forget();
        break;
      case GST_EVENT_EOS:
        if (state.Passes() || replaying_here) break;
        gst_clear_event(&state.end);
        state.end = gst_event_ref(event);
        return GST_PAD_PROBE_DROP;
      default:
        break;
    }
    return GST_PAD_PROBE_OK;
  }
  if (state.Passes() || replaying_here) return GST_PAD_PROBE_OK;
  if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info); GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
    state.Hold(buffer);
  } else if (GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info)) {
    for (guint i = 0; i < gst_buffer_list_length(list); ++i) state.Hold(gst_buffer_list_get(list, i));
  }
  return GST_PAD_PROBE_DROP;
}

void DeleteState(gpointer data) { delete static_cast<std::shared_ptr<TrackGate::State>*>(data); }

// Hands the decoder what was held, oldest first, until nothing is left; then data passes. Each buffer is
// taken under the state's lock and pushed after it, so the streaming thread, which holds the pad's stream
// lock while it queues a buffer, never runs ahead of it.
void Replay(GstPad* pad, const std::shared_ptr<TrackGate::State>& state) {
  replaying_here = true;
  bool first = true;
  for (;;) {
    GstBuffer* buffer = nullptr;
    GstEvent* end = nullptr;
    {
      std::lock_guard lock(state->mutex);
      if (state->heard && state->held.empty()) end = std::exchange(state->end, nullptr);
      if (!state->heard || (state->held.empty() && !end)) {
        state->replaying = false;
        return;
      }
      if (!end) {
        buffer = state->held.front();
        state->held.pop_front();
      }
    }
    if (end) {
      gst_pad_send_event(pad, end);
      continue;
    }
    // The decoder skipped what came before: it must not join the two.
    if (first) {
      buffer = gst_buffer_make_writable(buffer);
      GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
      first = false;
    }
    // A flush meanwhile refuses it; the flush already took what was held before it, and what is held now
    // comes after it.
    gst_pad_chain(pad, buffer);
  }
}

}  // namespace

TrackGate::TrackGate(GstPad* pad, bool heard)
    : pad_(GST_PAD(gst_object_ref(pad))), state_(std::make_shared<State>(heard)) {
  const auto mask = static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST |
                                                 GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                 GST_PAD_PROBE_TYPE_EVENT_FLUSH);
  probe_ = gst_pad_add_probe(pad_, mask, OnData, new std::shared_ptr<State>(state_), DeleteState);
}

TrackGate::~TrackGate() {
  elsewhere_ = nullptr;
  SetHeard(false, std::nullopt);
  if (replay_.joinable()) replay_.join();
  gst_pad_remove_probe(pad_, probe_);
  gst_object_unref(pad_);
}

void TrackGate::SetHeard(bool heard, std::optional<GstClockTime> now) {
  if (elsewhere_) return elsewhere_(heard, now);
  {
    std::lock_guard lock(state_->mutex);
    if (heard == state_->heard) return;
    state_->heard = heard;
    if (!heard) return;
    if (now) state_->SkipTo(*now);
    state_->replaying = !state_->held.empty() || state_->end;
    if (!state_->replaying) return;
  }
  if (replay_.joinable()) replay_.join();
  replay_ = std::thread(Replay, pad_, state_);
}

bool TrackGate::Heard() const {
  std::lock_guard lock(state_->mutex);
  return state_->heard;
}

void TrackGate::MoveTo(std::function<void(bool heard, std::optional<GstClockTime> now)> elsewhere) {
  {
    std::lock_guard lock(state_->mutex);
    state_->Forget();
    state_->heard = true;
  }
  elsewhere_ = std::move(elsewhere);
}

std::optional<GstClockTime> PlayingBehind(GstElement* element) {
  GstPad* src = gst_element_get_static_pad(element, "src");
  gint64 position = -1;
  const bool known = gst_pad_peer_query_position(src, GST_FORMAT_TIME, &position) && position >= 0;
  gst_object_unref(src);
  return known ? std::optional<GstClockTime>(position) : std::nullopt;
}

}  // namespace platform::gst
