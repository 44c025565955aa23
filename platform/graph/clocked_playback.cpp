/*
 * Derives positions on demand instead of counting them up: position_ and anchor_ fix one point of
 * a run, and CurrentAt adds the clock time passed since then. Each public call takes one Moment
 * and works from it, so its answers agree with each other. A change of state or position first
 * goes through Rebase, which starts a new stretch from the present position. NextEvent has no
 * timer behind it; the end of a run is noticed when somebody asks.
 */
#include "platform/graph/clocked_playback.h"

#include <algorithm>

namespace platform {

ClockedPlayback::Moment ClockedPlayback::Now() const { return {Time().Now(), LongestFilterDuration(members_)}; }

HRESULT ClockedPlayback::Enter(FILTER_STATE target) {
  // Must come before state_ changes: CurrentAt still needs the old state to count the time just
  // played, or to leave out the time spent paused.
  Rebase(Now());
  state_ = target;
  completed_ = false;
  return S_OK;
}

// With position_ 50 taken at anchor_ 1000, a reading of 1030 gives 80, or 70 when the stop
// position is 70.
REFERENCE_TIME ClockedPlayback::CurrentAt(const Moment& at) const {
  if (state_ != State_Running) return position_;
  // A time source set back behind the start of the run leaves the position at the start of the media.
  const REFERENCE_TIME moved = std::max<REFERENCE_TIME>(position_ + (at.now - anchor_), 0);
  const std::optional<REFERENCE_TIME> stop = StopAt(at);
  return stop ? std::min(moved, *stop) : moved;
}

REFERENCE_TIME ClockedPlayback::Current() { return CurrentAt(Now()); }

std::optional<REFERENCE_TIME> ClockedPlayback::StopPosition() { return StopAt(Now()); }

std::optional<REFERENCE_TIME> ClockedPlayback::Duration() { return LongestFilterDuration(members_); }

// Positions stay within 0 and the duration, when known.
HRESULT ClockedPlayback::SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) {
  const Moment at = Now();
  const DWORD current_mode = current_flags & AM_SEEKING_PositioningBitsMask;
  const DWORD stop_mode = stop_flags & AM_SEEKING_PositioningBitsMask;
  // An increment counts from the current position, so it has a meaning for the stop position only.
  // Refused before anything has changed.
  if (current_mode == AM_SEEKING_IncrementalPositioning) return E_INVALIDARG;

  const REFERENCE_TIME was_current = CurrentAt(at);
  const REFERENCE_TIME was_stop = StopAt(at).value_or(0);
  REFERENCE_TIME new_current = was_current;
  if (current_mode == AM_SEEKING_AbsolutePositioning) new_current = Clamp(*current, at);
  if (current_mode == AM_SEEKING_RelativePositioning) new_current = Clamp(was_current + *current, at);

  // Moves anchor_ to this moment; otherwise the time already played would be added again to the
  // new position.
  Rebase(at);
  if (stop_mode == AM_SEEKING_AbsolutePositioning) stop_ = Clamp(*stop, at);
  if (stop_mode == AM_SEEKING_RelativePositioning) stop_ = Clamp(was_stop + *stop, at);
  // Counts from the new current position: current 30 and an increment of 20 stop at 50.
  if (stop_mode == AM_SEEKING_IncrementalPositioning) stop_ = Clamp(new_current + *stop, at);
  position_ = new_current;
  completed_ = false;

  if ((current_flags & AM_SEEKING_ReturnTime) && current) *current = CurrentAt(at);
  if ((stop_flags & AM_SEEKING_ReturnTime) && stop) *stop = StopAt(at).value_or(0);
  return S_OK;
}

std::optional<GraphEvent> ClockedPlayback::NextEvent() {
  const Moment at = Now();
  const std::optional<REFERENCE_TIME> stop = StopAt(at);
  // Without a known stop position a run never completes.
  if (completed_ || state_ != State_Running || !stop || CurrentAt(at) < *stop) return std::nullopt;
  completed_ = true;
  return GraphEvent{EC_COMPLETE, S_OK, 0};
}

void ClockedPlayback::Rebase(const Moment& at) {
  position_ = CurrentAt(at);
  anchor_ = at.now;
}

REFERENCE_TIME ClockedPlayback::Clamp(REFERENCE_TIME position, const Moment& at) {
  position = std::max<REFERENCE_TIME>(position, 0);
  return at.duration ? std::min(position, *at.duration) : position;
}

}  // namespace platform
