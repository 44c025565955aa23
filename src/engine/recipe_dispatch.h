// Which recipe builds the graph for a media kind in a driver mode: the one whose descriptor serves them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine_state.h"

namespace vod {

struct Recipe {
  const char* name;                                                        // "BuildMpegSoft", or "none"
  std::int32_t (*build)(BuildContext& context, const std::string& path);  // nullptr for a kind without a recipe
};

// `mpeg_output_mode` chooses the card recipe of MPEG program streams; values outside the header's four
// modes count as VOD_MPEG_CARD_DIRECT.
Recipe ChooseRecipe(MediaKind kind, DriverMode mode, std::int32_t mpeg_output_mode);

// Runs the chosen recipe on `state` and returns its result; kNoSuchFile (-100) for a kind without a recipe.
std::int32_t RunRecipe(TZiDurorPlayer& state, const std::string& path, MediaKind kind, DriverMode mode,
                       std::int32_t mpeg_output_mode);

}  // namespace vod
