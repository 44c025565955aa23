// The gate in front of one track's decoder: while nobody hears the track its compressed data goes no
// further, so a file with several tracks costs the decoding of the one heard. What the gate held back
// lately stays with it, so that the track, once chosen, is decoded from the frame playing at that moment
// and the new sound follows at once instead of after what the demultiplexer has already read ahead.
#pragma once

#include <gst/gst.h>

#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace platform::gst {

class TrackGate {
 public:
  // Watches `pad`, the decoder's input; `heard` is whether data passes to begin with.
  TrackGate(GstPad* pad, bool heard);
  ~TrackGate();
  TrackGate(const TrackGate&) = delete;
  TrackGate& operator=(const TrackGate&) = delete;

  // Closing drops what comes next. Opening hands the decoder what was held back from the frame that plays
  // at `now` (stream time; nullopt when nothing plays yet: all of it), then lets data pass. The held data
  // goes in on a thread of the gate's own, so the caller never waits for room downstream.
  void SetHeard(bool heard, std::optional<GstClockTime> now);
  // Whether the track is heard now.
  bool Heard() const;
  // The track's data is gated elsewhere from now on, before a decoder that went there: this gate lets
  // everything pass, and what it is told goes to `elsewhere`. Only while no data flows.
  void MoveTo(std::function<void(bool heard, std::optional<GstClockTime> now)> elsewhere);

  struct State;

 private:
  GstPad* pad_;
  gulong probe_ = 0;
  std::shared_ptr<State> state_;
  std::thread replay_;
  std::function<void(bool, std::optional<GstClockTime>)> elsewhere_;
};

// The stream time that plays now downstream of `element`'s "src" pad, as the sink there tells it: where
// a gate opened now starts its track; nullopt while nothing plays.
std::optional<GstClockTime> PlayingBehind(GstElement* element);

}  // namespace platform::gst
