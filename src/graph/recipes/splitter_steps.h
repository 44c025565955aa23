// The stages of the recipes that read the file with a file source and split it with a splitter or a
// demultiplexer (AVI and DivX, RealMedia, MPEG program streams in software), written once: the source
// and splitter in front, the software video decoder joined directly, and the single-track audio chain
// through a decoder and the ChannelSelector to the DirectSound renderer. The vendor splitters' recipes
// share their codes (split::).
#pragma once

#include <cstdint>
#include <string>

#include "com_ptr.h"
#include "graph/build_context.h"
#include "graph/recipes/shared_rows.h"
#include "graph/stages.h"

namespace vod {

namespace split {
inline constexpr CodeRow kNoSource{-401, meaning::kSourceNotCreated};
inline constexpr CodeRow kNotLoaded{-403, meaning::kSourceNotLoaded};
inline constexpr CodeRow kNoSplitter{-404, "the splitter cannot be created"};
inline constexpr CodeRow kNoSplitterInput{-405, "the splitter has neither an \"Input\" nor an \"MPEG-2 Stream\" pin"};
inline constexpr CodeRow kSourceToSplitter{-406,
                                           "the source's \"Output\" cannot be connected directly to the splitter"};
inline constexpr CodeRow kNoVideoDecoder{-411, meaning::kNoVideoDecoder};
inline constexpr CodeRow kVideoToDecoder{-412, "the video cannot be connected directly to the decoder's \"In\""};
inline constexpr CodeRow kSoundToDecoder{-504, meaning::kSoundToDecoder};
inline constexpr CodeRow kNoSelector{-505, meaning::kNoSelector};
inline constexpr CodeRow kDecoderToSelector{-506, meaning::kDecoderToSelector};
inline constexpr CodeRow kSelectorWithoutOutput{-507, meaning::kSelectorWithoutOutput};
inline constexpr CodeRow kNoSound{
    vod::kNoSound.code,
    "the sound cannot be connected to the DirectSound renderer, also when the splitter has no audio output"};
}  // namespace split

// Codes of the front's steps, which differ between recipes.
struct FrontCodes {
  std::int32_t no_source;
  std::int32_t not_loaded;  // 0: Load's answer is not examined, the recipe goes on with whatever the source offers
  std::int32_t no_splitter;
  std::int32_t no_input;            // the splitter has neither "Input" nor "MPEG-2 Stream"
  std::int32_t source_to_splitter;  // the source's "Output" cannot be connected directly to it
};
inline constexpr FrontCodes kSplitterFrontCodes{split::kNoSource, split::kNotLoaded, split::kNoSplitter,
                                                split::kNoSplitterInput, split::kSourceToSplitter};

// Creates the file source of `source_class` and loads `path`, creates the splitter, adds them as
// "MPG_Source_0" and `splitter_name`, and connects the source's "Output" directly to the splitter's
// "Input" or "MPEG-2 Stream". Returns 0 or one of `codes`.
std::int32_t SplitFile(BuildContext& context, const std::string& path, const CLSID& source_class,
                       const CLSID& splitter_class, const wchar_t* splitter_name, FrontCodes codes,
                       ComPtr<IBaseFilter>& splitter);

// Creates the video decoder (codes.create), adds it under `name` and connects `video` directly to its
// "In" (codes.connect); `video` then becomes the decoder's "Out".
std::int32_t DecodeVideo(BuildContext& context, ComPtr<IPin>& video, const CLSID& decoder_class, const wchar_t* name,
                         DecoderCodes codes);

// The splitter's one audio pin through the decoder (`no_decoder`, split::kSoundToDecoder), added under
// `name`, and the ChannelSelector (split::kNoSelector, kDecoderToSelector, kSelectorWithoutOutput) to
// the DirectSound renderer (split::kNoSound). Without a pin the renderer alone is added, and it has
// nothing to connect: split::kNoSound.
std::int32_t SingleTrackAudioChain(BuildContext& context, ComPtr<IPin> audio, const CLSID& decoder_class,
                                   const wchar_t* name, std::int32_t no_decoder);

}  // namespace vod
