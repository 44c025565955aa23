/*
 * Holds a claimed length against the file's real size.
 */
#include "platform/gst/plausible_duration.h"

#include <filesystem>

namespace platform::gst {

bool IsPlausibleDuration(REFERENCE_TIME duration, std::uint64_t bytes) {
  constexpr std::uint64_t kUnitsPerSecond = 10'000'000;
  // Both sides are whole seconds: 1,000,000 bytes allow 2,000 s, and under 500 bytes only a
  // duration below one second passes.
  return duration > 0 && duration <= kLongestDuration &&
         static_cast<std::uint64_t>(duration) / kUnitsPerSecond <= bytes / kFewestBytesPerSecond;
}

std::optional<REFERENCE_TIME> PlausibleDuration(std::optional<REFERENCE_TIME> duration, const std::string& path) {
  if (!duration) return std::nullopt;
  std::error_code error;
  const std::uintmax_t bytes = std::filesystem::file_size(path, error);
  // On error the size is the largest integer, which would let through any duration up to a day.
  if (error || !IsPlausibleDuration(*duration, bytes)) return std::nullopt;
  return duration;
}

}  // namespace platform::gst
