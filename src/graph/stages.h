// The stages several recipes share, each written once: the video fan-out to the two windows, the
// audio track stage (one or several tracks), and the single-track chain through a decoder and the
// channel selector.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "com_ptr.h"
#include "graph/build_context.h"
#include "graph/result_row.h"

namespace vod {

// Codes of the tee steps, which differ between recipes.
struct TeeCodes {
  std::int32_t create;   // the tee cannot be created
  std::int32_t connect;  // the pin cannot be connected directly to the tee's "Input"
};

// Creates the Infinite Pin Tee as "VideoTee", connects `video` directly to its "Input", attaches the
// first video window to "Output1" when the video handle is set and watch mode is on, then, when
// ShowSecondScreen reports a second screen, the second video window to the next free output.
// Returns 0, a tee code, or the negative result of AddFirstVideoWindow.
std::int32_t VideoFanOut(BuildContext& context, IPin* video, TeeCodes codes);

// How AudioTrackPins is filled from the demultiplexer's audio outputs.
enum class TrackOrder { Reversed, InOrder };

// The audio track stage: stores the number of audio outputs in the context's audio track count, fills
// AudioTrackPins and, with two or more tracks, feeds them into the StreamSwitcher ("Track Switcher").
inline constexpr CodeRow kNoSwitcher{-415, "the StreamSwitcher cannot be created"};
inline constexpr CodeRow kTrackToSwitcher{-416, "an audio output cannot be connected to its switcher input"};
struct AudioTracks {
  std::int32_t code = 0;  // 0, kNoSwitcher or kTrackToSwitcher
  int count = 0;          // audio outputs found
  ComPtr<IPin> pin;       // the switcher's "Out" or "Output" (several tracks), entry 0 (one track)
};
AudioTracks FeedAudioTracks(BuildContext& context, IBaseFilter* demux, TrackOrder order);

// Codes of the single-track chain, which differ between recipes.
struct DecoderCodes {
  std::int32_t create;
  std::int32_t connect;
};
struct SelectorCodes {
  std::int32_t create;
  std::int32_t connect;
  std::int32_t no_output;  // the selector has neither "Out" nor "Output"
};

// Creates a decoder, adds it under `name`, connects `pin` (intelligently) to its "In"; on success
// `pin` becomes the decoder's "Out". Returns 0 or a decoder code.
std::int32_t ChainDecoder(BuildContext& context, ComPtr<IPin>& pin, const CLSID& decoder, const wchar_t* name,
                          DecoderCodes codes);
// Creates the ChannelSelector as "Track Switcher", connects `pin` (intelligently) to its "In"; on
// success `pin` becomes its "Out", else "Output". Returns 0 or a selector code.
std::int32_t ChainChannelSelector(BuildContext& context, ComPtr<IPin>& pin, SelectorCodes codes);

// The end of the multi-track audio stage: a single track gets its decoder and the channel selector, and
// whatever the tracks make reaches the DirectSound renderer (`no_sound` when it cannot). A file without
// audio tracks plays its picture alone: 0.
std::int32_t RenderAudioTracks(BuildContext& context, AudioTracks& tracks, const CLSID& decoder, const wchar_t* name,
                               DecoderCodes decoder_codes, SelectorCodes selector_codes, std::int32_t no_sound);

}  // namespace vod
