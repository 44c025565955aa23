// What the filters do to 16-bit stereo samples on their way through, from a buffer probe: the channel
// modes of the channel selector and the card, and the byte order the card takes.
#pragma once

#include <gst/gst.h>

#include "platform/com/types.h"

namespace platform::gst {

// The channel modes: 1 both channels as they are, 2 the left channel on both outputs, 0 the right one;
// any other mode leaves the samples as they are.
enum ChannelMode : LONG { kRightOnly = 0, kBothChannels = 1, kLeftOnly = 2 };

// Rewrites the probed buffer of interleaved 16-bit stereo as `mode` asks.
void KeepChannels(GstPadProbeInfo* info, LONG mode);
// Swaps the two bytes of every 16-bit sample of the probed buffer.
void SwapByteOrder(GstPadProbeInfo* info);

}  // namespace platform::gst
