// The list of recipes that the dispatch chooses from and the tools read; each descriptor lives beside
// its recipe.
#include <algorithm>

#include "graph/recipe_descriptor.h"
#include "graph/recipes.h"

namespace vod {

namespace {

constexpr const RecipeDescriptor* kRecipes[] = {
    &descriptor::MpegSoft,
    &descriptor::MpegCardDirect,
    &descriptor::MpegCardPreview,
    &descriptor::MpegCardPcm,
    &descriptor::MpegCardDirectSound,
    &descriptor::Mp3Soft,
    &descriptor::Mp3Card,
    &descriptor::WavSoft,
    &descriptor::WavCard,
    &descriptor::AviSoft,
    &descriptor::AviCard,
    &descriptor::RealSoft,
    &descriptor::WmvSoft,
    &descriptor::MkvSoft,
};

// -17 reads for every way the sound leaves a recipe: to DirectSound, or to the swapper before the card.
constexpr CodeRow kShared[] = {
    kNoSuchFile,
    {kNoSound.code,
     "the sound cannot be connected to the DirectSound renderer, or to the PcmSwapper in front of the card"},
    kNoHostRenderer,
    kNoHostConnection,
};

}  // namespace

std::span<const RecipeDescriptor* const> RecipeDescriptors() { return kRecipes; }

const RecipeDescriptor* FindRecipeDescriptor(std::string_view name) {
  const auto found = std::find_if(std::begin(kRecipes), std::end(kRecipes),
                                  [name](const RecipeDescriptor* recipe) { return recipe->name == name; });
  return found == std::end(kRecipes) ? nullptr : *found;
}

const CodeRow* FindCodeRow(const RecipeDescriptor& recipe, std::int32_t code) {
  const auto found =
      std::find_if(recipe.codes.begin(), recipe.codes.end(), [code](const CodeRow& row) { return row.code == code; });
  return found == recipe.codes.end() ? nullptr : &*found;
}

std::span<const CodeRow> SharedCodeRows() { return kShared; }

}  // namespace vod
