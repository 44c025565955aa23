#include "platform/graph/media_type.h"

#include "platform/com/runtime.h"

namespace platform {

AM_MEDIA_TYPE ToAmMediaType(const sim::MediaType& type) {
  AM_MEDIA_TYPE mt{};
  mt.majortype = type.major;
  mt.subtype = type.sub;
  mt.bFixedSizeSamples = TRUE;
  mt.lSampleSize = 1;
  mt.formattype = GUID_NULL;
  return mt;
}

sim::MediaType FromAmMediaType(const AM_MEDIA_TYPE& type) { return {type.majortype, type.subtype}; }

bool MatchesPattern(const sim::MediaType& type, const AM_MEDIA_TYPE& pattern) {
  return (pattern.majortype == GUID_NULL || pattern.majortype == type.major) &&
         (pattern.subtype == GUID_NULL || pattern.subtype == type.sub);
}

AM_MEDIA_TYPE* NewTaskMediaType(const sim::MediaType& type) {
  auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (mt) *mt = ToAmMediaType(type);
  return mt;
}

}  // namespace platform
