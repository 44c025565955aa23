// Which durations a file can have: a container's header or a demultiplexer's estimate may say anything
// of a damaged or hostile file, and a length the host relies on must not be one no file of its size has.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/com/types.h"

namespace platform::gst {

inline constexpr REFERENCE_TIME kLongestDuration = 24LL * 3600 * 10'000'000;  // a day, in 100 ns units
// No media we play carries fewer bytes a second than this (speech codecs send about 1,000).
inline constexpr std::uint64_t kFewestBytesPerSecond = 500;

// True for a duration above zero, no longer than a day and no longer than `bytes` last at the fewest
// bytes a second.
bool IsPlausibleDuration(REFERENCE_TIME duration, std::uint64_t bytes);

// `duration` (in 100 ns units), or nothing when there is none or the file at `path` cannot have it (or
// cannot be read).
std::optional<REFERENCE_TIME> PlausibleDuration(std::optional<REFERENCE_TIME> duration, const std::string& path);

}  // namespace platform::gst
