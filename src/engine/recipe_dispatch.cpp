#include "engine/recipe_dispatch.h"

#include "graph/recipes.h"
#include "vodengine.h"

namespace vod {

namespace {

#define VOD_RECIPE(fn) Recipe{#fn, &fn}

Recipe MpegCardRecipe(std::int32_t mpeg_output_mode) {
  switch (mpeg_output_mode) {
    case VOD_MPEG_CARD_PREVIEW:
      return VOD_RECIPE(BuildMpegCardPreview);
    case VOD_MPEG_CARD_PCM:
      return VOD_RECIPE(BuildMpegCardPcm);
    case VOD_MPEG_CARD_DIRECTSOUND:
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
  return recipe.build ? recipe.build(path) : VOD_NO_SUCH_FILE;
}

}  // namespace vod
