#include "platform/gst/media_types.h"

#include <cstring>
#include <string_view>

namespace platform::gst {

namespace {

// A subtype of the FOURCC or wave-format family: the code in the first field of the base GUID.
constexpr GUID CodeSubtype(std::uint32_t code) {
  return {code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

constexpr WORD kWaveFormatPcm = 0x0001;
constexpr WORD kWaveFormatMpeg = 0x0050;
constexpr WORD kWaveFormatMp3 = 0x0055;
constexpr WORD kWaveFormatAc3 = 0x2000;

int IntField(const GstStructure* s, const char* name, int fallback) {
  int value = fallback;
  return gst_structure_get_int(s, name, &value) ? value : fallback;
}

MediaType AudioType(const GUID& subtype, WORD tag, const GstStructure* s, WORD bits) {
  WAVEFORMATEX format{};
  format.wFormatTag = tag;
  format.nChannels = static_cast<WORD>(IntField(s, "channels", 2));
  format.nSamplesPerSec = static_cast<DWORD>(IntField(s, "rate", 48000));
  format.wBitsPerSample = bits;
  format.nBlockAlign = static_cast<WORD>(bits ? format.nChannels * bits / 8 : 1);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  return MediaType::WithFormat(MEDIATYPE_Audio, subtype, FORMAT_WaveFormatEx, format);
}

MediaType VideoInfoType(const GUID& subtype, int width, int height, DWORD compression, WORD bits) {
  VIDEOINFOHEADER info{};
  info.rcSource = {0, 0, width, height};
  info.rcTarget = info.rcSource;
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bits;
  info.bmiHeader.biCompression = compression;
  info.bmiHeader.biSizeImage = static_cast<DWORD>(width * height * bits / 8);
  return MediaType::WithFormat(MEDIATYPE_Video, subtype, FORMAT_VideoInfo, info);
}

MediaType Mpeg2VideoType(int width, int height) {
  MPEG2VIDEOINFO info{};
  info.hdr.rcSource = {0, 0, width, height};
  info.hdr.rcTarget = info.hdr.rcSource;
  info.hdr.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.hdr.bmiHeader.biWidth = width;
  info.hdr.bmiHeader.biHeight = height;
  return MediaType::WithFormat(MEDIATYPE_Video, subtypes::kMpeg2Video, FORMAT_MPEG2Video, info);
}

}  // namespace

namespace subtypes {
const GUID kMpeg1System = {0xE436EB84, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID kMpeg2Program = {0xE06D8022, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
const GUID kWave = {0xE436EB8B, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID kMpegAudioStream = {0xE436EB87, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID kAvi = {0xE436EB88, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID kAsf = {0x3DB80F90, 0x9412, 0x11D1, {0xAD, 0xED, 0x00, 0x00, 0xF8, 0x75, 0x4B, 0x99}};
// Ours: no system names these containers.
const GUID kRealMedia = {0x5EB1B100, 0x0001, 0x4F0E, {0x9A, 0x61, 0x67, 0x73, 0x74, 0x74, 0x79, 0x70}};
const GUID kMatroska = {0x5EB1B100, 0x0002, 0x4F0E, {0x9A, 0x61, 0x67, 0x73, 0x74, 0x74, 0x79, 0x70}};
const GUID kMpeg1Video = {0xE436EB81, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
const GUID kMpeg2Video = {0xE06D8026, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
const GUID kMp4v = CodeSubtype(0x5634504D);  // MP4V
const GUID kDivx = CodeSubtype(0x58564944);  // DIVX
const GUID kXvid = CodeSubtype(0x44495658);  // XVID
const GUID kH264 = CodeSubtype(0x34363248);  // H264
const GUID kRv20 = CodeSubtype(0x30325652);  // RV20
const GUID kRv30 = CodeSubtype(0x30335652);  // RV30
const GUID kRv40 = CodeSubtype(0x30345652);  // RV40
const GUID kWmv1 = CodeSubtype(0x31564D57);  // WMV1
const GUID kWmv2 = CodeSubtype(0x32564D57);  // WMV2
const GUID kWmv3 = CodeSubtype(0x33564D57);  // WMV3
const GUID kI420 = CodeSubtype(0x30323449);
const GUID kMpegAudio = CodeSubtype(kWaveFormatMpeg);
const GUID kMp3 = CodeSubtype(kWaveFormatMp3);
const GUID kAc3 = {0xE06D802C, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
const GUID kWma1 = CodeSubtype(0x0160);
const GUID kWma2 = CodeSubtype(0x0161);
const GUID kCook = CodeSubtype(0x6B6F6F63);  // cook
const GUID kAac = CodeSubtype(0x00FF);
const GUID kVorbis = CodeSubtype(0x566F);
const GUID kDvdLpcm = {0xE06D8032, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};
const GUID kPcm = CodeSubtype(kWaveFormatPcm);
const GUID kPcmBigEndian = {0x5EB1B100, 0x0003, 0x4F0E, {0x9A, 0x61, 0x67, 0x73, 0x74, 0x74, 0x79, 0x70}};
}  // namespace subtypes

MediaType StreamType(const GUID& subtype) { return {MEDIATYPE_Stream, subtype}; }
MediaType VideoKind(const GUID& subtype) { return {MEDIATYPE_Video, subtype}; }
MediaType AudioKind(const GUID& subtype) { return {MEDIATYPE_Audio, subtype}; }

MediaType PcmType(int rate, int channels) {
  GstStructure* s =
      gst_structure_new("audio/x-raw", "rate", G_TYPE_INT, rate, "channels", G_TYPE_INT, channels, nullptr);
  MediaType type = AudioType(subtypes::kPcm, kWaveFormatPcm, s, 16);
  gst_structure_free(s);
  return type;
}

MediaType RawVideoType(int width, int height) { return VideoInfoType(subtypes::kI420, width, height, 0x30323449, 12); }

std::optional<MediaType> FromCaps(const GstCaps* caps) {
  if (!caps || gst_caps_is_empty(caps) || gst_caps_is_any(caps)) return std::nullopt;
  const GstStructure* s = gst_caps_get_structure(caps, 0);
  const std::string_view name = gst_structure_get_name(s);
  if (name == "video/mpeg" && IntField(s, "mpegversion", 0) == 4)
    return VideoInfoType(subtypes::kMp4v, IntField(s, "width", 0), IntField(s, "height", 0), 0x5634504D, 0);
  if (name == "video/mpeg") {
    gboolean system = FALSE;
    if (gst_structure_get_boolean(s, "systemstream", &system) && system) return std::nullopt;
    const int width = IntField(s, "width", 0), height = IntField(s, "height", 0);
    if (IntField(s, "mpegversion", 1) == 2) return Mpeg2VideoType(width, height);
    if (IntField(s, "mpegversion", 1) == 1) return VideoInfoType(subtypes::kMpeg1Video, width, height, 0, 0);
    return std::nullopt;
  }
  if (name == "video/x-divx")
    return VideoInfoType(subtypes::kDivx, IntField(s, "width", 0), IntField(s, "height", 0), 0x58564944, 0);
  if (name == "video/x-xvid")
    return VideoInfoType(subtypes::kXvid, IntField(s, "width", 0), IntField(s, "height", 0), 0x44495658, 0);
  if (name == "video/x-h264")
    return VideoInfoType(subtypes::kH264, IntField(s, "width", 0), IntField(s, "height", 0), 0x34363248, 0);
  if (name == "video/x-pn-realvideo") {
    const int version = IntField(s, "rmversion", 0);
    const GUID* sub = version == 2   ? &subtypes::kRv20
                      : version == 3 ? &subtypes::kRv30
                      : version == 4 ? &subtypes::kRv40
                                     : nullptr;
    if (!sub) return std::nullopt;
    return VideoInfoType(*sub, IntField(s, "width", 0), IntField(s, "height", 0), sub->Data1, 0);
  }
  if (name == "video/x-wmv") {
    const int version = IntField(s, "wmvversion", 0);
    const GUID* sub = version == 1   ? &subtypes::kWmv1
                      : version == 2 ? &subtypes::kWmv2
                      : version == 3 ? &subtypes::kWmv3
                                     : nullptr;
    if (!sub) return std::nullopt;
    return VideoInfoType(*sub, IntField(s, "width", 0), IntField(s, "height", 0), sub->Data1, 0);
  }
  if (name == "audio/x-wma") {
    const int version = IntField(s, "wmaversion", 0);
    if (version == 1) return AudioType(subtypes::kWma1, 0x0160, s, 0);
    if (version == 2) return AudioType(subtypes::kWma2, 0x0161, s, 0);
    return std::nullopt;
  }
  if (name == "audio/x-pn-realaudio") return AudioType(subtypes::kCook, 0, s, 0);
  if (name == "audio/mpeg" && (IntField(s, "mpegversion", 1) == 2 || IntField(s, "mpegversion", 1) == 4))
    return AudioType(subtypes::kAac, 0x00FF, s, 0);
  if (name == "audio/x-vorbis") return AudioType(subtypes::kVorbis, 0x566F, s, 0);
  if (name == "audio/mpeg" && IntField(s, "mpegversion", 1) == 1) {
    if (IntField(s, "layer", 2) == 3) return AudioType(subtypes::kMp3, kWaveFormatMp3, s, 0);
    return AudioType(subtypes::kMpegAudio, kWaveFormatMpeg, s, 0);
  }
  if (name == "audio/x-ac3" || name == "audio/ac3") return AudioType(subtypes::kAc3, kWaveFormatAc3, s, 0);
  if (name == "audio/x-private1-lpcm" || name == "audio/x-lpcm")
    return AudioType(subtypes::kDvdLpcm, kWaveFormatPcm, s, 16);
  if (name == "audio/x-raw") return AudioType(subtypes::kPcm, kWaveFormatPcm, s, 16);
  if (name == "video/x-raw") return RawVideoType(IntField(s, "width", 0), IntField(s, "height", 0));
  return std::nullopt;
}

bool IsVideo(const MediaType& type) { return type.major == MEDIATYPE_Video; }
bool IsAudio(const MediaType& type) { return type.major == MEDIATYPE_Audio; }

}  // namespace platform::gst
