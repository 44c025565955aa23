// The stages of the recipes that read the file with the PrimaryFileSource and split it with a vendor
// splitter (AVI and DivX, RealMedia), written once with the codes those recipes share: the source and
// splitter in front, the software video decoder joined directly, and the single-track audio chain
// through a decoder and the ChannelSelector to the DirectSound renderer.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "com_ptr.h"
#include "graph/recipes/shared_rows.h"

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

// Creates the PrimaryFileSource and loads `path`, creates the splitter, adds them as "MPG_Source_0"
// and `splitter_name`, connects the source's "Output" directly to the splitter's "Input" or "MPEG-2
// Stream", and takes the first of `video_names` the splitter offers as `video` (none: `no_video`).
// Returns 0, a split:: code or `no_video`.
std::int32_t SplitFile(const std::string& path, const CLSID& splitter_class, const wchar_t* splitter_name,
                       std::initializer_list<const wchar_t*> video_names, std::int32_t no_video,
                       ComPtr<IBaseFilter>& splitter, ComPtr<IPin>& video);

// Creates the video decoder (split::kNoVideoDecoder), adds it under `name` and connects `video` directly
// to its "In" (split::kVideoToDecoder); `video` then becomes the decoder's "Out".
std::int32_t DecodeVideo(ComPtr<IPin>& video, const CLSID& decoder_class, const wchar_t* name);

// The splitter's one audio pin through the decoder (`no_decoder`, split::kSoundToDecoder), added under
// `name`, and the ChannelSelector (split::kNoSelector, kDecoderToSelector, kSelectorWithoutOutput) to
// the DirectSound renderer (split::kNoSound). Without a pin the renderer alone is added, and it has
// nothing to connect: split::kNoSound.
std::int32_t SingleTrackAudioChain(ComPtr<IPin> audio, const CLSID& decoder_class, const wchar_t* name,
                                   std::int32_t no_decoder);

}  // namespace vod
