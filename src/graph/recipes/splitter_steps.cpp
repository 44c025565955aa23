/*
 * Provides three graph-building stages that answer 0 or the code of the step that failed.
 * SplitFile comes first and yields a connected splitter; the caller then picks pins from it for
 * DecodeVideo and SingleTrackAudioChain. All state passes through the build context and the pin
 * arguments, and no stage here itself removes filters it added before a failure.
 */
#include "graph/recipes/splitter_steps.h"

#include "graph/building_blocks.h"
#include "graph/catalogue.h"
#include "graph/stages.h"

namespace vod {

std::int32_t SplitFile(BuildContext& context, const std::string& path, const CLSID& source_class,
                       const CLSID& splitter_class, const wchar_t* splitter_name, FrontCodes codes,
                       ComPtr<IBaseFilter>& splitter) {
  ComPtr<IBaseFilter> source;
  if (!CreateFilter(source_class, source)) return codes.no_source;
  // Loading is attempted in either case; a not_loaded code of 0 only makes the result ignored.
  if (LoadFile(source.Get(), path) != S_OK && codes.not_loaded != 0) return codes.not_loaded;
  if (!CreateFilter(splitter_class, splitter)) return codes.no_splitter;
  AddFilter(context, source.Get(), graph_name::MpgSource);
  ComPtr<IPin> output = FindPin(source.Get(), {L"Output"});
  AddFilter(context, splitter.Get(), splitter_name);
  ComPtr<IPin> input = FindPin(splitter.Get(), {L"Input", L"MPEG-2 Stream"});
  if (!input) return codes.no_input;
  if (!ConnectDirect(context, output.Get(), input.Get())) return codes.source_to_splitter;
  return 0;
}

std::int32_t DecodeVideo(BuildContext& context, ComPtr<IPin>& video, const CLSID& decoder_class, const wchar_t* name,
                         DecoderCodes codes) {
  ComPtr<IBaseFilter> decoder;
  if (!CreateFilter(decoder_class, decoder)) return codes.create;
  AddFilter(context, decoder.Get(), name);
  if (!ConnectDirect(context, video.Get(), FindPin(decoder.Get(), {L"In"}).Get())) return codes.connect;
  // Reassigned only on success, so after an error `video` is still the caller's original pin.
  video = FindPin(decoder.Get(), {L"Out"});
  return 0;
}

std::int32_t SingleTrackAudioChain(BuildContext& context, ComPtr<IPin> audio, const CLSID& decoder_class,
                                   const wchar_t* name, std::int32_t no_decoder) {
  if (audio) {
    if (std::int32_t code = ChainDecoder(context, audio, decoder_class, name, {no_decoder, split::kSoundToDecoder})) {
      return code;
    }
    if (std::int32_t code = ChainChannelSelector(
            context, audio, {split::kNoSelector, split::kDecoderToSelector, split::kSelectorWithoutOutput})) {
      return code;
    }
  }
  // Reached with an empty pin too, when decoder and selector were skipped.
  return AddAudioRenderer(context, audio.Get()) < 0 ? split::kNoSound.code : 0;
}

}  // namespace vod
