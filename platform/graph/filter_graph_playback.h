// The graph's transport state and its positions in 100 ns units. While running, the position moves with
// the time source from where the run started and halts at the stop position; paused or stopped, it stays.
// The stop position is the duration until someone sets one.
#pragma once

#include <algorithm>
#include <optional>

#include "platform/com/interfaces.h"

namespace platform {

// What the positions depend on at the moment of a call.
struct PlaybackMoment {
  REFERENCE_TIME now;                      // the time source
  std::optional<REFERENCE_TIME> duration;  // the longest the graph's filters report, if any does
};

class Playback {
 public:
  FILTER_STATE State() const { return state_; }

  void Enter(FILTER_STATE next, const PlaybackMoment& at) {
    Rebase(at);
    state_ = next;
  }

  REFERENCE_TIME Current(const PlaybackMoment& at) const {
    if (state_ != State_Running) return position_;
    // A time source set back behind the start of the run leaves the position at the start of the media.
    const REFERENCE_TIME moved = std::max<REFERENCE_TIME>(position_ + (at.now - anchor_), 0);
    const std::optional<REFERENCE_TIME> stop = Stop(at);
    return stop ? std::min(moved, *stop) : moved;
  }

  std::optional<REFERENCE_TIME> Stop(const PlaybackMoment& at) const { return stop_ ? stop_ : at.duration; }

  // Positioning as IMediaSeeking::SetPositions takes it; the pointers were checked by the caller
  // wherever their flags ask for positioning. Positions stay within 0 and the duration, when known.
  HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags,
                       const PlaybackMoment& at) {
    const DWORD current_mode = current_flags & AM_SEEKING_PositioningBitsMask;
    const DWORD stop_mode = stop_flags & AM_SEEKING_PositioningBitsMask;
    if (current_mode == AM_SEEKING_IncrementalPositioning) return E_INVALIDARG;

    const REFERENCE_TIME was_current = Current(at);
    const REFERENCE_TIME was_stop = Stop(at).value_or(0);
    REFERENCE_TIME new_current = was_current;
    if (current_mode == AM_SEEKING_AbsolutePositioning) new_current = Clamp(*current, at);
    if (current_mode == AM_SEEKING_RelativePositioning) new_current = Clamp(was_current + *current, at);

    Rebase(at);
    if (stop_mode == AM_SEEKING_AbsolutePositioning) stop_ = Clamp(*stop, at);
    if (stop_mode == AM_SEEKING_RelativePositioning) stop_ = Clamp(was_stop + *stop, at);
    if (stop_mode == AM_SEEKING_IncrementalPositioning) stop_ = Clamp(new_current + *stop, at);
    position_ = new_current;

    if ((current_flags & AM_SEEKING_ReturnTime) && current) *current = Current(at);
    if ((stop_flags & AM_SEEKING_ReturnTime) && stop) *stop = Stop(at).value_or(0);
    return S_OK;
  }

 private:
  // Makes the position at `at` the new starting point of the run.
  void Rebase(const PlaybackMoment& at) {
    position_ = Current(at);
    anchor_ = at.now;
  }

  static REFERENCE_TIME Clamp(REFERENCE_TIME position, const PlaybackMoment& at) {
    position = std::max<REFERENCE_TIME>(position, 0);
    return at.duration ? std::min(position, *at.duration) : position;
  }

  FILTER_STATE state_ = State_Stopped;
  REFERENCE_TIME position_ = 0;  // at anchor_
  REFERENCE_TIME anchor_ = 0;    // time source reading where position_ was taken
  std::optional<REFERENCE_TIME> stop_;
};

}  // namespace platform
