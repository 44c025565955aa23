/*
 * Scans the recipe descriptors for one that fits the media and runs its build function. RunRecipe
 * takes its choice from ChooseRecipe, wraps the engine state in a build context and passes the
 * recipe's result code back unchanged.
 */
#include "engine/recipe_dispatch.h"

#include <algorithm>
#include <string>

#include "graph/recipe_descriptor.h"
#include "os/diagnostics.h"

namespace vod {

namespace {

template <typename T>
bool Holds(std::span<const T> values, T value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

Recipe ChooseRecipe(MediaKind kind, DriverMode mode, std::int32_t mpeg_output_mode) {
  // The card's MPEG recipes know modes 1 to 4; anything else counts as 1.
  const std::int32_t output = mpeg_output_mode >= 1 && mpeg_output_mode <= 4 ? mpeg_output_mode : 1;
  // The first fitting descriptor wins, so their order decides between overlapping ones. An empty
  // output-mode list fits every mode; mode 7 is matched as 1, so a recipe listing only 2 is passed
  // over.
  for (const RecipeDescriptor* recipe : RecipeDescriptors()) {
    if (Holds(recipe->kinds, kind) && Holds(recipe->modes, mode) &&
        (recipe->mpeg_output_modes.empty() || Holds(recipe->mpeg_output_modes, output))) {
      // data() drops the length, so a descriptor's name must be null-terminated.
      return Recipe{recipe->name.data(), recipe->build};
    }
  }
  return Recipe{"none", nullptr};
}

std::int32_t RunRecipe(TZiDurorPlayer& state, const std::string& path, MediaKind kind, DriverMode mode,
                       std::int32_t mpeg_output_mode) {
  const Recipe recipe = ChooseRecipe(kind, mode, mpeg_output_mode);
  const bool card = mode == DriverMode::Card;
  if (diag::On())
    diag::Line("open: " + std::string(recipe.name) + " for kind " + KindName(kind) +
               (card ? " in card mode, MPEG output mode " + std::to_string(mpeg_output_mode) : " in soft mode"));
  BuildContext context = EngineBuildContext(state);
  const std::int32_t result = recipe.build ? recipe.build(context, path) : kNoSuchFile.code;
  if (diag::On()) diag::Line("open: OpenFileRm = " + std::to_string(result));
  return result;
}

}  // namespace vod
