// The header's states, media kinds and channel codes in words: one table each, every name beside the
// enumerator it stands for.
#pragma once

#include <span>

#include "detect/media_kind.h"
#include "vodengine.h"

namespace vodplay {

struct NumberName {
  int number;
  const char* name;
};

inline constexpr NumberName kStateNames[] = {
    {VOD_STATE_READY, "ready"},       {VOD_STATE_PLAYING, "playing"},   {VOD_STATE_PAUSED, "paused"},
    {VOD_STATE_STOPPED, "stopped"},   {VOD_STATE_FINISHED, "finished"}, {VOD_STATE_CLOSED, "closed"},
};

// The engine spells the kinds' names (its diagnostic channel prints them too).
constexpr NumberName Kind(vod::MediaKind kind) { return {static_cast<int>(kind), vod::KindName(kind)}; }
inline constexpr NumberName kKindNames[] = {
    Kind(vod::MediaKind::Other), Kind(vod::MediaKind::Vob),  Kind(vod::MediaKind::Mpg), Kind(vod::MediaKind::Dat),
    Kind(vod::MediaKind::Wmv),   Kind(vod::MediaKind::Avi),  Kind(vod::MediaKind::Wav), Kind(vod::MediaKind::Mp3),
    Kind(vod::MediaKind::Rm),    Kind(vod::MediaKind::Divx), Kind(vod::MediaKind::Mkv),
};

inline constexpr NumberName kChannelNames[] = {
    {VOD_CHANNEL_BOTH, "both"}, {VOD_CHANNEL_LEFT, "left"}, {VOD_CHANNEL_RIGHT, "right"},
};

// The name of `number` in `names`, or `unknown` when the engine gives it no name there.
constexpr const char* NameOf(std::span<const NumberName> names, int number, const char* unknown = "?") {
  for (const NumberName& named : names)
    if (named.number == number) return named.name;
  return unknown;
}

constexpr const char* StateName(int state) { return NameOf(kStateNames, state); }
constexpr const char* KindName(int kind) { return NameOf(kKindNames, kind); }

}  // namespace vodplay
