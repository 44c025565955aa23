// The graph recipes. Each takes the media file path as OpenFileRm received it and returns 0 when the
// graph is built or the negative code of the step that failed; each has its descriptor beside its code
// (graph/recipe_descriptor.h), and RecipeDescriptors() lists them all.
#pragma once

#include <cstdint>
#include <string>

#include "graph/recipe_descriptor.h"

namespace vod {

std::int32_t BuildMpegSoft(const std::string& path);
std::int32_t BuildMpegCardDirect(const std::string& path);
std::int32_t BuildMpegCardPreview(const std::string& path);
std::int32_t BuildMpegCardPcm(const std::string& path);
std::int32_t BuildMpegCardDirectSound(const std::string& path);
std::int32_t BuildMp3Card(const std::string& path);
std::int32_t BuildMp3Soft(const std::string& path);
std::int32_t BuildWavCard(const std::string& path);
std::int32_t BuildWavSoft(const std::string& path);
std::int32_t BuildAviCard(const std::string& path);
std::int32_t BuildAviSoft(const std::string& path);
std::int32_t BuildRealSoft(const std::string& path);
std::int32_t BuildWmvSoft(const std::string& path);
std::int32_t BuildMkvSoft(const std::string& path);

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
