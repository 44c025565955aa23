#pragma once

#include <cstdint>

#include "vodengine.h"

namespace vod {

// The header's kinds, which host tools show; the engine keeps them in a type of its own.
enum class MediaKind : std::uint8_t {
  Other = VOD_KIND_OTHER,
  Vob = VOD_KIND_VOB,
  Mpg = VOD_KIND_MPG,
  Dat = VOD_KIND_DAT,
  Wmv = VOD_KIND_WMV,
  Avi = VOD_KIND_AVI,
  Wav = VOD_KIND_WAV,
  Mp3 = VOD_KIND_MP3,
  Rm = VOD_KIND_RM,
  Divx = VOD_KIND_DIVX,
  Mkv = VOD_KIND_MKV,
};

}  // namespace vod
