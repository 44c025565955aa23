// Where the GStreamer installation sends picture and sound, as the environment chose when it started.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/com/types.h"

namespace platform::gst {

struct Outputs {
  bool headless = false;                     // VODENGINE_HEADLESS=1, or no DISPLAY and no WAYLAND_DISPLAY
  std::string audio_file;                    // VODENGINE_AUDIO_OUT
  std::string picture_file;                  // VODENGINE_PICTURE_OUT
  std::optional<REFERENCE_TIME> picture_at;  // VODENGINE_PICTURE_AT (ms), else the middle of the media
  bool card = false;                         // VODENGINE_CARD=1: the decoder card is emulated
  std::string card_picture_file;             // VODENGINE_CARD_PICTURE_OUT: the card's picture, as the TV shows it
};

// The sink to play on: the first of `factories` that can open its device here, else `fallback` (found
// once a process).
const char* UsableSink(const std::vector<const char*>& factories, const char* fallback);

// Read once, when the installation starts.
const Outputs& TheOutputs();
void ReadOutputs();

}  // namespace platform::gst
