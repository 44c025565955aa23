// An element of our own, "vodbytelimit", that presents only the first bytes of its input: a program
// stream's media without the tail of zero or damaged bytes that follows it in a preallocated or broken
// file. mpegpsdemux looks for the last pack clock backwards from the end of its input, and seeks by
// halving between the clocks it finds; behind a tail of megabytes without a pack, both read the tail and
// a seek takes seconds, so the demultiplexer is shown where the media ends. It also lays repairs over
// its input, bytes of a damaged header put right (ProgramStreamLength), and mends an ASF file's data
// packets as they are pulled (MendAsfPacket). Downstream pulls from it as from the source; pushed bytes
// beyond the limit are dropped.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::gst {

inline constexpr char kByteLimitFactory[] = "vodbytelimit";

// These bytes at this offset instead of the input's.
struct BytePatch {
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> bytes;
};

// An ASF file's data packets, all of one size.
struct AsfPackets {
  std::uint64_t first = 0;  // where the first begins
  std::uint64_t end = 0;    // where the last ends, or the file does
  std::uint32_t size = 0;
};

// What of its input the element presents: the first `count` bytes, with `patches` laid over them and,
// when pulled, `asf_packets` mended.
struct ShownBytes {
  std::uint64_t count = 0;
  std::vector<BytePatch> patches;
  std::optional<AsfPackets> asf_packets;
};

// A new element, registered first if need be, that passes its whole input until given a limit; nullptr
// when it cannot be made.
GstElement* MakeByteLimit();

// Set before the pipeline leaves READY.
void SetShownBytes(GstElement* element, const ShownBytes& shown);

}  // namespace platform::gst
