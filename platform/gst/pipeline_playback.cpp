#include "platform/gst/pipeline_playback.h"

#include <malloc.h>

#include <algorithm>

#include "os/diagnostics.h"
#include "platform/gst/demultiplexer_session.h"
#include "platform/gst/gst_filter.h"
#include "platform/gst/plausible_duration.h"

namespace platform::gst {

namespace {

constexpr REFERENCE_TIME kNanosecondsPerUnit = 100;
constexpr REFERENCE_TIME kLatestTime = 0x7FFFFFFFFFFFFFFF;  // DirectShow's MAX_TIME

REFERENCE_TIME FromClockTime(gint64 ns) { return ns / kNanosecondsPerUnit; }
gint64 ToClockTime(REFERENCE_TIME units) { return units * kNanosecondsPerUnit; }

}  // namespace

PipelinePlayback::PipelinePlayback(const GraphMembers& members)
    : LiveObject("pipeline"),
      members_(members),
      pipeline_(gst_pipeline_new(nullptr)),
      bus_(gst_element_get_bus(pipeline_)) {
  positions_.emplace(pipeline_);
  gst_object_ref_sink(pipeline_);
  gst_bus_set_sync_handler(bus_, OnPosted, this, nullptr);
}

PipelinePlayback::~PipelinePlayback() {
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_bus_set_sync_handler(bus_, nullptr, nullptr, nullptr);
  gst_object_unref(bus_);
  positions_.reset();
  gst_object_unref(pipeline_);
  // Each of a graph's streaming threads allocates from a malloc arena of its own, and GLib's pool ends and
  // makes them anew from one open to the next: what the graph freed stays in arenas that the next threads
  // may not use again. Given back now, the host's memory is what its open files hold.
  malloc_trim(0);
}

void PipelinePlayback::Dismantle() {
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  reached_ = GST_STATE_NULL;
  changing_ = false;
}

void PipelinePlayback::Add(GstElement* bin) {
  gst_bin_add(GST_BIN(pipeline_), bin);
  gst_element_sync_state_with_parent(bin);
}

// A bin leaves only while the graph is stopped, so no data is flowing through it.
void PipelinePlayback::Remove(GstElement* bin) {
  gst_object_ref(bin);
  gst_bin_remove(GST_BIN(pipeline_), bin);
  gst_element_set_state(bin, GST_STATE_NULL);
  gst_object_unref(bin);
}

void PipelinePlayback::Follow(std::weak_ptr<DemultiplexerSession> session) {
  followers_.push_back(std::move(session));
}

GstStateChangeReturn PipelinePlayback::SetState(GstState state) {
  std::erase_if(followers_, [](const std::weak_ptr<DemultiplexerSession>& held) { return held.expired(); });
  // The renderers that offered their outputs to a media process make their bins before the pipeline
  // takes its first state: what the filters gathered of the offers goes upstream, and the sessions decide.
  for (const GraphMember& member : members_)
    if (auto* filter = dynamic_cast<GstFilter*>(member.filter.Get())) filter->OffersMade();
  for (const std::weak_ptr<DemultiplexerSession>& held : followers_)
    if (const std::shared_ptr<DemultiplexerSession> session = held.lock()) session->Settle();
  const GstStateChangeReturn result = gst_element_set_state(pipeline_, state);
  for (const std::weak_ptr<DemultiplexerSession>& held : followers_)
    if (const std::shared_ptr<DemultiplexerSession> session = held.lock()) session->Follow(state);
  return result;
}

HRESULT PipelinePlayback::Enter(FILTER_STATE target) {
  Pump();
  if (target == State_Stopped) {
    position_ = Current();
    if (position_ > 0) pending_seek_ = position_;
    SetState(GST_STATE_READY);
    reached_ = GST_STATE_READY;
    changing_ = false;
    ended_ = false;
    target_ = target;
    return S_OK;
  }
  target_ = target;
  ended_ = false;
  // A pipeline that starts from READY starts at the beginning anyway.
  if (pending_seek_ == 0 && reached_ <= GST_STATE_READY && origin_known_) pending_seek_.reset();
  // A seek waits for the pipeline to preroll, so a run that has one to make goes through PAUSED first.
  const GstState wanted = target == State_Running && !pending_seek_ ? GST_STATE_PLAYING : GST_STATE_PAUSED;
  const GstStateChangeReturn result = SetState(wanted);
  if (result == GST_STATE_CHANGE_FAILURE) {
    error_ = "the pipeline refused to start";
    events_.push_back({EC_ERRORABORT, E_FAIL, 0});
    ended_ = true;
    return S_FALSE;
  }
  changing_ = result == GST_STATE_CHANGE_ASYNC;
  if (!changing_) OnAsyncDone();
  return changing_ ? S_FALSE : S_OK;
}

HRESULT PipelinePlayback::Progress() {
  Pump();
  if (target_ == State_Stopped || ended_) return S_OK;
  const GstState wanted = target_ == State_Running ? GST_STATE_PLAYING : GST_STATE_PAUSED;
  return !changing_ && !pending_seek_ && reached_ == wanted ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

void PipelinePlayback::Pump() {
  // A media process that ended took its part of the pipeline with it: an error, as the part's own would be.
  std::erase_if(followers_, [this](const std::weak_ptr<DemultiplexerSession>& held) {
    const std::shared_ptr<DemultiplexerSession> session = held.lock();
    if (!session || !session->Ended()) return !session;
    GError* failure = g_error_new(GST_STREAM_ERROR, GST_STREAM_ERROR_FAILED, "media process %d ended", session->Pid());
    gst_element_post_message(pipeline_, gst_message_new_error(GST_OBJECT(pipeline_), failure, nullptr));
    g_error_free(failure);
    return true;
  });
  while (GstMessage* message = gst_bus_pop(bus_)) {
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_STATE_CHANGED:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline_)) {
          GstState old_state, new_state, pending;
          gst_message_parse_state_changed(message, &old_state, &new_state, &pending);
          reached_ = new_state;
        }
        break;
      case GST_MESSAGE_ASYNC_DONE:
        if (GST_MESSAGE_SRC(message) == GST_OBJECT(pipeline_)) OnAsyncDone();
        break;
      case GST_MESSAGE_DURATION_CHANGED:
        duration_asked_ = false;
        break;
      case GST_MESSAGE_EOS:
        if (target_ != State_Stopped && !ended_) {
          if (const std::optional<REFERENCE_TIME> queried = QueriedPosition()) position_ = std::max(position_, *queried);
          if (!stop_) ended_at_ = std::max(ended_at_.value_or(0), position_);
          ended_ = true;
          events_.push_back({EC_COMPLETE, S_OK, 0});
        }
        break;
      case GST_MESSAGE_ERROR: {
        GError* failure = nullptr;
        gchar* details = nullptr;
        gst_message_parse_error(message, &failure, &details);
        error_ = failure ? failure->message : "unknown error";
        vod::diag::Line("pipeline: error from " + std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) + ": " +
                        error_ + (details ? std::string(" (") + details + ")" : ""));
        g_free(details);
        if (failure) g_error_free(failure);
        // Whatever could play has played: the stream is over for this run.
        if (!ended_) {
          if (!stop_) ended_at_ = std::max(ended_at_.value_or(0), position_);
          ended_ = true;
          events_.push_back({EC_ERRORABORT, E_FAIL, 0});
        }
        changing_ = false;
        break;
      }
      default:
        break;
    }
    gst_message_unref(message);
  }
}

// The streaming thread that completed the first preroll, before the pipeline goes on to play: the sinks
// still hold the media's first buffers, so their position is where the media starts. Read on the engine's
// thread, whenever the host next polls, it would have moved on by what played meanwhile, and every seek
// after it would land that much late.
GstBusSyncReply PipelinePlayback::OnPosted(GstBus*, GstMessage* message, gpointer self) {
  auto* playback = static_cast<PipelinePlayback*>(self);
  const bool prerolled = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ASYNC_DONE &&
                         GST_MESSAGE_SRC(message) == GST_OBJECT(playback->pipeline_);
  if (prerolled && !playback->origin_measured_.load()) {
    playback->origin_.store(playback->QueriedStart());
    playback->origin_measured_.store(true);
  }
  return GST_BUS_PASS;
}

REFERENCE_TIME PipelinePlayback::QueriedStart() const {
  gint64 ns = 0;
  return gst_element_query_position(pipeline_, GST_FORMAT_TIME, &ns) && ns > 0 ? FromClockTime(ns) : 0;
}

void PipelinePlayback::OnAsyncDone() {
  changing_ = false;
  if (target_ == State_Stopped) return;
  // A pipeline that changed state at once posted no ASYNC_DONE: it stands where it started now.
  if (!origin_known_) {
    origin_known_ = true;
    if (!origin_measured_.load()) origin_.store(QueriedStart());
  }
  if (pending_seek_) {
    const REFERENCE_TIME position = *pending_seek_;
    pending_seek_.reset();
    Seek(position);
    return;  // the seek prerolls again and comes back here
  }
  // Prerolled, the pipeline goes on to PLAYING without another ASYNC_DONE, even when the call answers
  // ASYNC because it is on its way there already: that answer marks no change to wait for, or every seek
  // after it would wait for ever. The state reached tells when it plays.
  if (target_ == State_Running && reached_ != GST_STATE_PLAYING) SetState(GST_STATE_PLAYING);
}

void PipelinePlayback::Seek(REFERENCE_TIME position) {
  position_ = position;
  ended_ = false;
  const GstSeekType stop_type = stop_ ? GST_SEEK_TYPE_SET : GST_SEEK_TYPE_NONE;
  const gint64 stop = stop_ ? ToClockTime(*stop_ + origin_.load()) : GST_CLOCK_TIME_NONE;
  changing_ = gst_element_seek(pipeline_, 1.0, GST_FORMAT_TIME,
                               static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                               GST_SEEK_TYPE_SET, ToClockTime(position + origin_.load()), stop_type, stop);
}

bool PipelinePlayback::Prerolled() const {
  return !changing_ && (reached_ == GST_STATE_PAUSED || reached_ == GST_STATE_PLAYING);
}

std::optional<REFERENCE_TIME> PipelinePlayback::QueriedPosition() const {
  const std::optional<gint64> ns = positions_->Position();
  if (!ns || *ns < 0) return std::nullopt;
  return std::max<REFERENCE_TIME>(FromClockTime(*ns) - origin_.load(), 0);
}

REFERENCE_TIME PipelinePlayback::Current() {
  Pump();
  if (target_ == State_Stopped || pending_seek_) return position_;
  // At the end of the stream the position is where the stream was to stop.
  if (ended_) {
    if (const std::optional<REFERENCE_TIME> end = KnownStop()) position_ = std::max(position_, *end);
    return position_;
  }
  if (reached_ < GST_STATE_PAUSED) return position_;
  if (const std::optional<REFERENCE_TIME> queried = QueriedPosition()) position_ = *queried;
  return position_;
}

std::optional<REFERENCE_TIME> PipelinePlayback::KnownStop() { return stop_ ? stop_ : Duration(); }

// A stream that plays without telling its length stops at its end, whenever that comes: DirectShow writes
// such a stop as its latest time, and the position is known all the same.
std::optional<REFERENCE_TIME> PipelinePlayback::StopPosition() {
  if (const std::optional<REFERENCE_TIME> known = KnownStop()) return known;
  return reached_ >= GST_STATE_PAUSED ? std::optional<REFERENCE_TIME>(kLatestTime) : std::nullopt;
}

// The filters that measured the file know its duration from the open on, and it stays what the host was
// told; a demultiplexer's estimate may later say otherwise, from a damaged stamp or a tail of zeros. The
// pipeline's own duration serves only files no filter measured, once it has prerolled, and none longer
// than a day. Once prerolled, the answer is kept until the pipeline says its duration changed, so that a
// host's poll asks nobody.
std::optional<REFERENCE_TIME> PipelinePlayback::Duration() {
  if (reached_ >= GST_STATE_PAUSED && !duration_asked_) {
    duration_ = LongestFilterDuration(members_);
    gint64 ns = 0;
    const bool known = duration_ || (gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &ns) && ns > 0);
    if (!duration_ && known && FromClockTime(ns) <= kLongestDuration) duration_ = FromClockTime(ns);
    // A pipeline that cannot tell yet is asked again at the next call.
    duration_asked_ = known;
  }
  const std::optional<REFERENCE_TIME> told = reached_ >= GST_STATE_PAUSED ? duration_ : LongestFilterDuration(members_);
  if (told) return told;
  // Where nothing could tell, the stream's end does: the length is where it ended.
  Pump();
  return ended_at_;
}

HRESULT PipelinePlayback::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) {
  Pump();
  const DWORD current_mode = current_flags & AM_SEEKING_PositioningBitsMask;
  const DWORD stop_mode = stop_flags & AM_SEEKING_PositioningBitsMask;
  if (current_mode == AM_SEEKING_IncrementalPositioning) return E_INVALIDARG;
  const std::optional<REFERENCE_TIME> duration = Duration();
  const auto clamp = [&](REFERENCE_TIME p) {
    p = std::max<REFERENCE_TIME>(p, 0);
    return duration ? std::min(p, *duration) : p;
  };
  const REFERENCE_TIME was = Current();
  REFERENCE_TIME target = was;
  if (current_mode == AM_SEEKING_AbsolutePositioning) target = clamp(*current);
  if (current_mode == AM_SEEKING_RelativePositioning) target = clamp(was + *current);
  const REFERENCE_TIME was_stop = KnownStop().value_or(0);
  if (stop_mode == AM_SEEKING_AbsolutePositioning) stop_ = clamp(*stop);
  if (stop_mode == AM_SEEKING_RelativePositioning) stop_ = clamp(was_stop + *stop);
  if (stop_mode == AM_SEEKING_IncrementalPositioning) stop_ = clamp(target + *stop);

  if (current_mode != AM_SEEKING_NoPositioning || stop_mode != AM_SEEKING_NoPositioning) {
    position_ = target;
    ended_ = false;
    if (target_ != State_Stopped && Prerolled() && !pending_seek_)
      Seek(target);
    else
      pending_seek_ = target;
  }
  if ((current_flags & AM_SEEKING_ReturnTime) && current) *current = target;
  if ((stop_flags & AM_SEEKING_ReturnTime) && stop) *stop = StopPosition().value_or(0);
  return S_OK;
}

std::optional<GraphEvent> PipelinePlayback::NextEvent() {
  Pump();
  if (events_.empty()) return std::nullopt;
  const GraphEvent event = events_.front();
  events_.pop_front();
  return event;
}

}  // namespace platform::gst
