// The GStreamer installation: the same COM filters as the simulated one, realised with GStreamer
// elements, so that a graph plays the file for real as one pipeline.
//
// Outputs are chosen by environment variables, so that any host gets them:
//   VODENGINE_HEADLESS=1       no window system and no sound device, even where there are (also the case
//                              when DISPLAY and WAYLAND_DISPLAY are both unset)
//   VODENGINE_AUDIO_OUT=F.wav  the sound that plays is written to F.wav as 16-bit PCM, in real time
//   VODENGINE_PICTURE_OUT=F.png  a picture of the host window at the middle of the playback
//   VODENGINE_PICTURE_AT=MS    ... at this position instead of the middle
//   VODENGINE_CARD=1           the MPEG-2 decoder card is there, emulated
//   VODENGINE_CARD_PICTURE_OUT=F.png  the card's picture (the TV it drives) halfway through
#pragma once

#include "platform/graph/installation.h"

namespace platform::gst {

Installation& GstreamerInstallation();

}  // namespace platform::gst
