// Wording, rows and class needs that several recipe files share. A row here has the same code and
// meaning in every recipe whose table holds it; a phrase here is worded alike in recipes that give it
// different codes.
#pragma once

#include <string_view>

#include "graph/catalogue.h"
#include "graph/recipe_descriptor.h"
#include "graph/result_row.h"
#include "graph/stages.h"

namespace vod {

namespace meaning {
inline constexpr std::string_view kBuilt = "the graph is built";
inline constexpr std::string_view kSourceNotCreated = "the file source cannot be created";
inline constexpr std::string_view kSourceNotCreatedShort = "the source cannot be created";
inline constexpr std::string_view kSourceNotLoaded = "the file source cannot load the file";
inline constexpr std::string_view kNoDemux = "the demultiplexer cannot be created";
inline constexpr std::string_view kNoDemuxInput =
    "the demultiplexer has neither an \"Input\" nor an \"MPEG-2 Stream\" pin";
inline constexpr std::string_view kSourceToDemux =
    "the source's \"Output\" cannot be connected directly to the demultiplexer";
inline constexpr std::string_view kNoDemuxVideo = "the demultiplexer has no video output";
inline constexpr std::string_view kNoTee = "the tee cannot be created";
inline constexpr std::string_view kDecoderToTee =
    "the decoder's \"Out\" cannot be connected directly to the tee's \"Input\"";
inline constexpr std::string_view kVideoToTee = "the video output cannot be connected directly to the tee's \"Input\"";
inline constexpr std::string_view kNoVideoDecoder = "the video decoder cannot be created";
inline constexpr std::string_view kNoAudioDecoderFilter = "the AudioDecoderFilter cannot be created";
inline constexpr std::string_view kSoundToDecoder = "the sound cannot be connected to the decoder's \"In\"";
inline constexpr std::string_view kNoSelector = "the ChannelSelector cannot be created";
inline constexpr std::string_view kDecoderToSelector =
    "the decoder's \"Out\" cannot be connected to the selector's \"In\"";
inline constexpr std::string_view kSelectorWithoutOutput =
    "the ChannelSelector has neither an \"Out\" nor an \"Output\" pin";
inline constexpr std::string_view kNoSwapper = "the PcmSwapper cannot be created";
inline constexpr std::string_view kSwapperToCard =
    "the swapper's \"Output\" cannot be connected directly to the card's \"Audio In\"";
}  // namespace meaning

// The video fan-out after a software decoder (MPEG, AVI, RealMedia, Matroska in soft mode).
inline constexpr CodeRow kFanOutNoTee{-408, meaning::kNoTee};
inline constexpr CodeRow kFanOutDecoderToTee{-409, meaning::kDecoderToTee};

// The single track's decoder and selector after the track stage (MPEG in soft mode, Matroska).
inline constexpr CodeRow kTrackToDecoder{-418, "the audio output cannot be connected to the decoder's \"In\""};
inline constexpr CodeRow kTrackNoSelector{-419, meaning::kNoSelector};
inline constexpr CodeRow kTrackDecoderToSelector{-420, meaning::kDecoderToSelector};
inline constexpr CodeRow kTrackSelectorWithoutOutput{-2222, meaning::kSelectorWithoutOutput};
inline constexpr SelectorCodes kTrackSelectorCodes{kTrackNoSelector, kTrackDecoderToSelector,
                                                   kTrackSelectorWithoutOutput};

// The swapper in front of the card's "Audio In" (MPEG output mode 3, WAV and AVI on the card).
inline constexpr CodeRow kNoSwapper{-18, meaning::kNoSwapper};

// The host window takes whichever renderer can be made (AddFirstVideoWindow); the sound goes to DirectSound.
inline constexpr ClassNeed kHostWindowNeed{
    {&clsid::VideoMixingRenderer9, &clsid::VideoMixingRenderer, &clsid::VideoRenderer}};
inline constexpr ClassNeed kSoundNeed{{&clsid::DSoundRender}};

}  // namespace vod
