/*
 * Converts between MediaType, which owns its format block in a vector, and AM_MEDIA_TYPE, which
 * only points at one. ToAmMediaType lends the vector's bytes, while the task-memory functions
 * start from that view and replace the borrowed pointer with an allocated copy. FreeMediaTypeBlock
 * is for such copies only, as a lent block belongs to its MediaType.
 */
#include "platform/graph/media_type.h"

#include <cstring>

#include "platform/com/runtime.h"

namespace platform {

bool operator==(const MediaType& a, const MediaType& b) {
  return SameKind(a, b) && a.format_type == b.format_type && a.format == b.format;
}

bool SameKind(const MediaType& a, const MediaType& b) { return a.major == b.major && a.sub == b.sub; }

AM_MEDIA_TYPE ToAmMediaType(const MediaType& type) {
  AM_MEDIA_TYPE mt{};
  mt.majortype = type.major;
  mt.subtype = type.sub;
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = 1;
  mt.formattype = type.format_type;
  mt.cbFormat = static_cast<ULONG>(type.format.size());
  mt.pbFormat = type.format.empty() ? nullptr : const_cast<BYTE*>(type.format.data());
  return mt;
}

MediaType FromAmMediaType(const AM_MEDIA_TYPE& type) {
  MediaType out{type.majortype, type.subtype, type.formattype, {}};
  if (type.pbFormat && type.cbFormat) out.format.assign(type.pbFormat, type.pbFormat + type.cbFormat);
  return out;
}

bool MatchesPattern(const MediaType& type, const AM_MEDIA_TYPE& pattern) {
  return (pattern.majortype == GUID_NULL || pattern.majortype == type.major) &&
         (pattern.subtype == GUID_NULL || pattern.subtype == type.sub);
}

bool CopyToTaskMediaType(const MediaType& type, AM_MEDIA_TYPE& target) {
  target = ToAmMediaType(type);
  // The view still points into `type`; it is cleared first, so that no path leaves the caller a
  // borrowed block to free.
  target.pbFormat = nullptr;
  if (type.format.empty()) return true;
  target.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(type.format.size()));
  if (!target.pbFormat) {
    // A failed copy then reads as a type without a block.
    target.cbFormat = 0;
    return false;
  }
  std::memcpy(target.pbFormat, type.format.data(), type.format.size());
  return true;
}

void FreeMediaTypeBlock(AM_MEDIA_TYPE& type) {
  CoTaskMemFree(type.pbFormat);
  type.pbFormat = nullptr;
  type.cbFormat = 0;
}

AM_MEDIA_TYPE* NewTaskMediaType(const MediaType& type) {
  auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  // Failure of either allocation yields nullptr; the structure is released when its block cannot
  // be had.
  if (mt && !CopyToTaskMediaType(type, *mt)) {
    CoTaskMemFree(mt);
    return nullptr;
  }
  return mt;
}

}  // namespace platform
