/*
 * Copies and frees media types together with what they own, a format block in task memory and a
 * counted pUnk, and tests types for the picture and sound formats accepted here. CreateMediaType
 * and DeleteMediaType put the structure itself in task memory too and leave its contents to
 * CopyMediaType and ClearMediaType.
 */
#include "com.h"

#include <cstring>

namespace standins {

HRESULT CopyMediaType(AM_MEDIA_TYPE& to, const AM_MEDIA_TYPE& from) {
  // The old contents of `to` are overwritten, not released. The copied block pointer is cleared at
  // once so that the two types never share a block.
  to = from;
  to.pbFormat = nullptr;
  to.cbFormat = 0;
  if (from.cbFormat && from.pbFormat) {
    to.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(from.cbFormat));
    if (!to.pbFormat) return E_OUTOFMEMORY;
    std::memcpy(to.pbFormat, from.pbFormat, from.cbFormat);
    to.cbFormat = from.cbFormat;
  }
  if (to.pUnk) to.pUnk->AddRef();
  return S_OK;
}

void ClearMediaType(AM_MEDIA_TYPE& type) {
  if (type.pbFormat) CoTaskMemFree(type.pbFormat);
  if (type.pUnk) type.pUnk->Release();
  type = AM_MEDIA_TYPE{};
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE& from) {
  auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (type && CopyMediaType(*type, from) != S_OK) {
    // A failed copy has no format block and has not counted pUnk, so only the structure is freed.
    CoTaskMemFree(type);
    return nullptr;
  }
  return type;
}

void DeleteMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return;
  ClearMediaType(*type);
  CoTaskMemFree(type);
}

// Planar YV12 is what the Video Mixing Renderer 9 shows here (given 32-bit RGB it stays black); asking
// for it makes the upstream splitter convert.
bool IsRenderablePicture(const AM_MEDIA_TYPE& type) {
  return IsEqualGUID(type.majortype, MEDIATYPE_Video) && IsEqualGUID(type.subtype, MEDIASUBTYPE_YV12) &&
         IsEqualGUID(type.formattype, FORMAT_VideoInfo) && type.cbFormat >= sizeof(VIDEOINFOHEADER);
}

bool IsPcm16(const AM_MEDIA_TYPE& type) {
  if (!IsEqualGUID(type.majortype, MEDIATYPE_Audio) || !IsEqualGUID(type.subtype, MEDIASUBTYPE_PCM)) return false;
  // The size is checked before the cast below reads the block.
  if (!IsEqualGUID(type.formattype, FORMAT_WaveFormatEx) || type.cbFormat < sizeof(WAVEFORMATEX)) return false;
  return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat)->wBitsPerSample == 16;
}

}  // namespace standins
