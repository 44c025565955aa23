#include "engine/recipe_dispatch.h"

#include <string>

#include "graph/recipes.h"
#include "os/diagnostics.h"

namespace vod {

namespace {

#define VOD_RECIPE(fn) Recipe{#fn, &fn}

Recipe MpegCardRecipe(std::int32_t mpeg_output_mode) {
  switch (mpeg_output_mode) {
    case 2:
      return VOD_RECIPE(BuildMpegCardPreview);
    case 3:
      return VOD_RECIPE(BuildMpegCardPcm);
    case 4:
      return VOD_RECIPE(BuildMpegCardDirectSound);
    default:
      return VOD_RECIPE(BuildMpegCardDirect);
  }
}

}  // namespace

Recipe ChooseRecipe(MediaKind kind, DriverMode mode, std::int32_t mpeg_output_mode) {
  const bool card = mode == DriverMode::Card;
  switch (kind) {
    case MediaKind::Other:
    case MediaKind::Vob:
    case MediaKind::Mpg:
    case MediaKind::Dat:
      return card ? MpegCardRecipe(mpeg_output_mode) : VOD_RECIPE(BuildMpegSoft);
    case MediaKind::Wmv:
      return VOD_RECIPE(BuildWmvSoft);
    case MediaKind::Avi:
    case MediaKind::Divx:
      return card ? VOD_RECIPE(BuildAviCard) : VOD_RECIPE(BuildAviSoft);
    case MediaKind::Wav:
      return card ? VOD_RECIPE(BuildWavCard) : VOD_RECIPE(BuildWavSoft);
    case MediaKind::Mp3:
      return card ? VOD_RECIPE(BuildMp3Card) : VOD_RECIPE(BuildMp3Soft);
    case MediaKind::Rm:
      return VOD_RECIPE(BuildRealSoft);
    case MediaKind::Mkv:
      return VOD_RECIPE(BuildMkvSoft);
  }
  return Recipe{"none", nullptr};
}

#undef VOD_RECIPE

std::int32_t RunRecipe(const std::string& path, MediaKind kind, DriverMode mode, std::int32_t mpeg_output_mode) {
  const Recipe recipe = ChooseRecipe(kind, mode, mpeg_output_mode);
  const bool card = mode == DriverMode::Card;
  if (diag::On())
    diag::Line("open: " + std::string(recipe.name ? recipe.name : "no recipe") + " for kind " + KindName(kind) +
               (card ? " in card mode, MPEG output mode " + std::to_string(mpeg_output_mode) : " in soft mode"));
  const std::int32_t result = recipe.build ? recipe.build(path) : -100;
  if (diag::On()) diag::Line("open: OpenFileRm = " + std::to_string(result));
  return result;
}

}  // namespace vod
