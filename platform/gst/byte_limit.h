// An element of our own, "vodbytelimit", that presents only the first bytes of its input: a program
// stream's media without the tail of zero or damaged bytes that follows it in a preallocated or broken
// file. mpegpsdemux looks for the last pack clock backwards from the end of its input, and seeks by
// halving between the clocks it finds; behind a tail of megabytes without a pack, both read the tail and
// a seek takes seconds, so the demultiplexer is shown where the media ends. Downstream pulls from it as
// from the source; pushed bytes beyond the limit are dropped.
#pragma once

#include <gst/gst.h>

#include <cstdint>

namespace platform::gst {

inline constexpr char kByteLimitFactory[] = "vodbytelimit";

// A new element, registered first if need be, that passes its whole input until given a limit; nullptr
// when it cannot be made.
GstElement* MakeByteLimit();

// How many bytes of the input are presented; set before the pipeline leaves READY.
void SetByteLimit(GstElement* element, std::uint64_t bytes);

}  // namespace platform::gst
