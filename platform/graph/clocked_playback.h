// A graph that plays by the clock alone: positions in 100 ns units that move with the time source (the
// simulated installation's virtual clock) from where the run started and halt at the stop position;
// paused or stopped, they stay. The duration is the longest one the graph's sources report; the stop
// position is the duration until someone sets one. A run that reaches the stop position completes the
// graph once.
#pragma once

#include <optional>

#include "platform/graph/installation.h"

namespace platform {

class ClockedPlayback final : public GraphPlayback {
 public:
  explicit ClockedPlayback(const GraphMembers& members) : members_(members) {}

  HRESULT Enter(FILTER_STATE target) override;
  HRESULT Progress() override { return S_OK; }  // nothing but the clock has to follow a change
  REFERENCE_TIME Current() override;
  std::optional<REFERENCE_TIME> StopPosition() override;
  std::optional<REFERENCE_TIME> Duration() override;
  HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override;
  std::optional<GraphEvent> NextEvent() override;

 private:
  // What the positions depend on at the moment of a call.
  struct Moment {
    REFERENCE_TIME now;                      // the time source
    std::optional<REFERENCE_TIME> duration;  // the longest the graph's filters report, if any does
  };
  Moment Now() const;
  REFERENCE_TIME CurrentAt(const Moment& at) const;
  std::optional<REFERENCE_TIME> StopAt(const Moment& at) const { return stop_ ? stop_ : at.duration; }
  // Makes the position at `at` the new starting point of the run.
  void Rebase(const Moment& at);
  static REFERENCE_TIME Clamp(REFERENCE_TIME position, const Moment& at);

  const GraphMembers& members_;
  FILTER_STATE state_ = State_Stopped;
  REFERENCE_TIME position_ = 0;  // at anchor_
  REFERENCE_TIME anchor_ = 0;    // time source reading where position_ was taken
  std::optional<REFERENCE_TIME> stop_;
  bool completed_ = false;  // EC_COMPLETE handed out for the run that reached the stop
};

}  // namespace platform
