// What each recipe is, written beside its code: its name, the media kinds and modes it serves, its
// result codes with their meanings, and the classes it creates. The dispatch chooses from these, vodplay
// prints them, and the deployment check and the tests read them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "detect/media_kind.h"
#include "graph/build_context.h"
#include "graph/result_row.h"
#include "platform.h"

namespace vod {

// OpenFileRm's answer before any recipe runs, and for a kind without a recipe.
inline constexpr CodeRow kNoSuchFile{VOD_NO_SUCH_FILE, "the file does not exist, or its kind has no recipe"};

// A class the recipe creates: any one of `any_of` will do (its second choices), tried in that order;
// the slots after the last choice are empty.
struct ClassNeed {
  std::array<const CLSID*, 3> any_of;
};

struct RecipeDescriptor {
  std::string_view name;    // "BuildMpegSoft"
  std::string_view builds;  // what it builds a graph for, in words
  std::span<const MediaKind> kinds;
  std::span<const DriverMode> modes;
  std::span<const std::int32_t> mpeg_output_modes;  // the card's MPEG output modes it serves; empty: any
  std::span<const CodeRow> codes;                   // success first, then the steps' codes
  std::span<const ClassNeed> needs;
  std::int32_t (*build)(BuildContext& context, const std::string& path);
};

// Every recipe, in the order a reader meets the media families.
std::span<const RecipeDescriptor* const> RecipeDescriptors();

// The recipe of that name; nullptr for none.
const RecipeDescriptor* FindRecipeDescriptor(std::string_view name);

// The row of `code` in the recipe's table; nullptr when the recipe never gives it.
const CodeRow* FindCodeRow(const RecipeDescriptor& recipe, std::int32_t code);

// The codes of OpenFileRm that mean the same in every recipe that gives them.
std::span<const CodeRow> SharedCodeRows();

}  // namespace vod
