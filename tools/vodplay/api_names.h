// The header's states, media kinds and channel codes in words: one table each, every name beside the
// enumerator it stands for.
#pragma once

#include <span>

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

inline constexpr NumberName kKindNames[] = {
    {VOD_KIND_OTHER, "Other"}, {VOD_KIND_VOB, "Vob"}, {VOD_KIND_MPG, "Mpg"}, {VOD_KIND_DAT, "Dat"},
    {VOD_KIND_WMV, "Wmv"},     {VOD_KIND_AVI, "Avi"}, {VOD_KIND_WAV, "Wav"}, {VOD_KIND_MP3, "Mp3"},
    {VOD_KIND_RM, "Rm"},       {VOD_KIND_DIVX, "Divx"}, {VOD_KIND_MKV, "Mkv"},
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
