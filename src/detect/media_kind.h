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

// The kind's name as the code spells it ("Mkv"), for people reading a report; "?" past the last kind.
constexpr const char* KindName(MediaKind kind) {
  switch (kind) {
    case MediaKind::Other: return "Other";
    case MediaKind::Vob: return "Vob";
    case MediaKind::Mpg: return "Mpg";
    case MediaKind::Dat: return "Dat";
    case MediaKind::Wmv: return "Wmv";
    case MediaKind::Avi: return "Avi";
    case MediaKind::Wav: return "Wav";
    case MediaKind::Mp3: return "Mp3";
    case MediaKind::Rm: return "Rm";
    case MediaKind::Divx: return "Divx";
    case MediaKind::Mkv: return "Mkv";
  }
  return "?";
}

}  // namespace vod
