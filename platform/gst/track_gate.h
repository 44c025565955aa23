// The gate in front of one track's decoder: while nobody hears the track its compressed data goes no
// further, so a file with several tracks costs the decoding of the one heard. What the gate held back
// lately stays with it, so that the track, once chosen, is decoded from the frame playing at that moment
// and the new sound follows at once instead of after what the demultiplexer has already read ahead.
#pragma once

#include <gst/gst.h>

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

  struct State;

 private:
  GstPad* pad_;
  gulong probe_ = 0;
  std::shared_ptr<State> state_;
  std::thread replay_;
};

}  // namespace platform::gst
