// The length of a program stream (a DVD's VOB, an MPEG-1 system stream, a Video CD track) from its own
// time stamps, without reading it through: the first presentation stamps near its start, the last ones
// near its end, and the duration of what follows the last stamp in each stream. The end is searched for
// backwards past a tail of zero bytes or damaged bytes, in a bounded number of small reads, so the cost
// of a length is the same for a file of a megabyte as for one of gigabytes.
//
// A stamp counts only when it agrees with the stamps around it and with its pack's clock: a lone stamp
// changed to a far value, by damage or by intent, does not move the length.
//
// The first pack's clock is where a demultiplexer starts the media: a far one there would have it drop
// everything that follows as long past. Such a lone first clock, and the far stamps of its pack, are
// repaired: put back in line with the packs that follow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/types.h"
#include "platform/gst/byte_limit.h"

namespace platform::gst {

struct ProgramStreamLength {
  REFERENCE_TIME duration = 0;  // in 100 ns units
  // From the stamps at both ends; false: from the pack headers' mux rate and the bytes the media fills,
  // because the end showed no stamp that agrees with its neighbours.
  bool from_stamps = false;
  // Where the media's data ends: the file's size, or less by a tail that holds no pack.
  std::uint64_t media_bytes = 0;
  std::uint64_t bytes_read = 0;
  std::vector<BytePatch> repairs;  // laid over the file where it is read

  // What a demultiplexer is to be shown of the file.
  ShownBytes Shown() const { return {media_bytes, repairs, {}}; }
};

// Nothing when the file cannot be read, holds no pack header, or gives no length a file of its size can
// have (IsPlausibleDuration). Says on the diagnostic channel what it found.
std::optional<ProgramStreamLength> MeasureProgramStream(const std::string& path);

}  // namespace platform::gst
