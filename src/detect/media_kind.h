#pragma once

#include <cstdint>
#include <iterator>

namespace vod {

enum class MediaKind : std::uint8_t { Other = 0, Vob, Mpg, Dat, Wmv, Avi, Wav, Mp3, Rm, Divx, Mkv };

// The kind's name as the code spells it ("Mkv"), for people reading a report;
// "?" past the last kind.
inline const char *KindName(MediaKind kind) {
  static const char *const kNames[] = {"Other", "Vob", "Mpg", "Dat", "Wmv", "Avi", "Wav", "Mp3", "Rm", "Divx", "Mkv"};
  const auto k = static_cast<unsigned>(kind);
  return k < std::size(kNames) ? kNames[k] : "?";
}

}  // namespace vod
