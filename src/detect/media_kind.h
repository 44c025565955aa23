#pragma once

#include <cstdint>

namespace vod {

enum class MediaKind : std::uint8_t { Other = 0, Vob, Mpg, Dat, Wmv, Avi, Wav, Mp3, Rm, Divx, Mkv };

}  // namespace vod
