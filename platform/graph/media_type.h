// Media types between our pins: major type, subtype and the format block that describes the stream
// (WAVEFORMATEX for audio, VIDEOINFOHEADER or MPEG2VIDEOINFO for video), and their AM_MEDIA_TYPE form.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/com/interfaces.h"

namespace platform {

// Published format type identifiers.
inline constexpr GUID FORMAT_WaveFormatEx = {
    0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID FORMAT_VideoInfo = {0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
inline constexpr GUID FORMAT_MPEG2Video = {
    0xE06D80E3, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}};

#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};

struct VIDEOINFOHEADER2 {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  DWORD dwInterlaceFlags;
  DWORD dwCopyProtectFlags;
  DWORD dwPictAspectRatioX;
  DWORD dwPictAspectRatioY;
  DWORD dwControlFlags;
  DWORD dwReserved2;
  BITMAPINFOHEADER bmiHeader;
};

struct MPEG2VIDEOINFO {
  VIDEOINFOHEADER2 hdr;
  DWORD dwStartTimeCode;
  DWORD cbSequenceHeader;
  DWORD dwProfile;
  DWORD dwLevel;
  DWORD dwFlags;
  DWORD dwSequenceHeader[1];
};

struct MediaType {
  MediaType() = default;
  MediaType(const GUID& major_type, const GUID& subtype, const GUID& format_guid = GUID{},
            std::vector<std::uint8_t> format_block = {})
      : major(major_type), sub(subtype), format_type(format_guid), format(std::move(format_block)) {}

  GUID major{};
  GUID sub{};
  GUID format_type{};                // GUID_NULL: no format block
  std::vector<std::uint8_t> format;  // the block itself, as AM_MEDIA_TYPE's pbFormat holds it

  // A type whose format block is one of the structures above.
  template <class Format>
  static MediaType WithFormat(const GUID& major, const GUID& sub, const GUID& format_type, const Format& block) {
    MediaType type{major, sub, format_type, {}};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&block);
    type.format.assign(bytes, bytes + sizeof(Format));
    return type;
  }
  // The format block as `Format`, or nullptr when the type carries another one.
  template <class Format>
  const Format* FormatAs(const GUID& wanted) const {
    if (!(format_type == wanted) || format.size() < sizeof(Format)) return nullptr;
    return reinterpret_cast<const Format*>(format.data());
  }
};
bool operator==(const MediaType& a, const MediaType& b);
// Same major type and subtype, whatever the format blocks say.
bool SameKind(const MediaType& a, const MediaType& b);

// A view of `type` for a call that lasts no longer than `type` does: the format block is borrowed.
AM_MEDIA_TYPE ToAmMediaType(const MediaType& type);
MediaType FromAmMediaType(const AM_MEDIA_TYPE& type);
// A partial type as Connect takes it: a GUID_NULL major or subtype stands for any.
bool MatchesPattern(const MediaType& type, const AM_MEDIA_TYPE& pattern);
// A task-memory copy for enumerators and ConnectionMediaType, format block included; the caller frees
// the block with CoTaskMemFree (FreeMediaTypeBlock) and, for NewTaskMediaType, the structure too.
AM_MEDIA_TYPE* NewTaskMediaType(const MediaType& type);
bool CopyToTaskMediaType(const MediaType& type, AM_MEDIA_TYPE& target);
void FreeMediaTypeBlock(AM_MEDIA_TYPE& type);

}  // namespace platform
