// The graph recipes. Each takes the engine state it builds in (graph/build_context.h) and the media
// file path as OpenFileRm received it, and returns 0 when the graph is built or the negative code of
// the step that failed; each has its descriptor beside its code (graph/recipe_descriptor.h), and
// RecipeDescriptors() lists them all.
#pragma once

#include <cstdint>
#include <string>

#include "graph/recipe_descriptor.h"

namespace vod {

std::int32_t BuildMpegSoft(BuildContext& context, const std::string& path);
std::int32_t BuildMpegCardDirect(BuildContext& context, const std::string& path);
std::int32_t BuildMpegCardPreview(BuildContext& context, const std::string& path);
std::int32_t BuildMpegCardPcm(BuildContext& context, const std::string& path);
std::int32_t BuildMpegCardDirectSound(BuildContext& context, const std::string& path);
std::int32_t BuildMp3Card(BuildContext& context, const std::string& path);
std::int32_t BuildMp3Soft(BuildContext& context, const std::string& path);
std::int32_t BuildWavCard(BuildContext& context, const std::string& path);
std::int32_t BuildWavSoft(BuildContext& context, const std::string& path);
std::int32_t BuildAviCard(BuildContext& context, const std::string& path);
std::int32_t BuildAviSoft(BuildContext& context, const std::string& path);
std::int32_t BuildRealSoft(BuildContext& context, const std::string& path);
std::int32_t BuildWmvSoft(BuildContext& context, const std::string& path);
std::int32_t BuildMkvSoft(BuildContext& context, const std::string& path);

namespace descriptor {
extern const RecipeDescriptor MpegSoft;
extern const RecipeDescriptor MpegCardDirect;
extern const RecipeDescriptor MpegCardPreview;
extern const RecipeDescriptor MpegCardPcm;
extern const RecipeDescriptor MpegCardDirectSound;
extern const RecipeDescriptor Mp3Soft;
extern const RecipeDescriptor Mp3Card;
extern const RecipeDescriptor WavSoft;
extern const RecipeDescriptor WavCard;
extern const RecipeDescriptor AviSoft;
extern const RecipeDescriptor AviCard;
extern const RecipeDescriptor RealSoft;
extern const RecipeDescriptor WmvSoft;
extern const RecipeDescriptor MkvSoft;
}  // namespace descriptor

}  // namespace vod
