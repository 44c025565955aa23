// Media types between our pins: the major and subtype pair of sim::MediaType, and its AM_MEDIA_TYPE form
// (no format block).
#pragma once

#include "platform/com/interfaces.h"
#include "platform/sim/world.h"

namespace platform {

AM_MEDIA_TYPE ToAmMediaType(const sim::MediaType& type);
sim::MediaType FromAmMediaType(const AM_MEDIA_TYPE& type);
// A partial type as Connect takes it: a GUID_NULL major or subtype stands for any.
bool MatchesPattern(const sim::MediaType& type, const AM_MEDIA_TYPE& pattern);
// A task-memory copy for enumerators, freed by the caller with CoTaskMemFree; nullptr when memory fails.
AM_MEDIA_TYPE* NewTaskMediaType(const sim::MediaType& type);

}  // namespace platform
