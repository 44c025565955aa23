// The sound made 16-bit interleaved stereo, as the channel probes, the byte swap and the card take it; at
// one rate where every track must come alike (the stream switcher's branches).
#pragma once

#include <gst/gst.h>

#include <vector>

namespace platform::gst {

// The one rate of the tracks a switcher selects, wherever they meet.
inline constexpr int kSwitchedRate = 48000;

struct S16StereoNeeds {
  bool resampled = false;  // a resampler in the stage, as the rate the sink asks may differ
  int rate = 0;            // the one rate out (implies resampled); 0 keeps the rate that comes
};

struct S16Stereo {
  GstElement* convert = nullptr;   // where the sound enters
  GstElement* resample = nullptr;  // only when resampled
  GstElement* format = nullptr;    // the caps filter: its source pad carries the 16-bit stereo

  // In order; empty when the stage could not be made.
  std::vector<GstElement*> Elements() const;
};

// Added to `bin` and linked; all nullptr (nothing added) when an element is missing.
S16Stereo AddS16Stereo(GstElement* bin, S16StereoNeeds needs = {});

}  // namespace platform::gst
