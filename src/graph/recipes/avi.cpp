// AVI and DivX files: the card decodes the compressed picture (with a software preview in the host
// window when watch mode is on), or everything is decoded in software.
#include "engine/engine_state.h"
#include "graph/building_blocks.h"
#include "graph/catalogue.h"
#include "graph/recipes.h"
#include "graph/recipes/splitter_steps.h"
#include "graph/stages.h"

namespace vod {

namespace {

// The second name has two blanks: some splitters name their first audio stream so.
ComPtr<IPin> FindAudioPin(IBaseFilter* splitter) {
  return FindPin(splitter, {L"Audio 1", L"Audio  1", L"Audio 0"});
}

bool PreviewWanted() { return EngineState.VideoHandle != nullptr && EngineState.VideoWatch; }

// The tee hands "Output1" to a software decoder for the host window; `video` becomes "Output2",
// which the tee offers once "Output1" is connected, for the card.
std::int32_t AddCardPreview(ComPtr<IPin>& video) {
  ComPtr<IBaseFilter> tee;
  if (!CreateFilter(clsid::InfTee, tee)) return -408;
  AddFilter(tee.Get(), graph_name::VideoTee);
  if (!ConnectDirect(video.Get(), FindPin(tee.Get(), {L"Input"}).Get())) return -409;
  ComPtr<IPin> preview = FindPin(tee.Get(), {L"Output1"});
  ComPtr<IBaseFilter> decoder;
  if (!CreateFilter(clsid::DivxVideoDecoder, decoder)) return -411;
  AddFilter(decoder.Get(), graph_name::DivxVideoDecoder);
  if (!ConnectDirect(preview.Get(), FindPin(decoder.Get(), {L"In"}).Get())) return -412;
  std::int32_t window = AddFirstVideoWindow(EngineState.VideoHandle, FindPin(decoder.Get(), {L"Out"}).Get());
  if (window < 0) return window;
  video = FindPin(tee.Get(), {L"Output2"});
  return 0;
}

}  // namespace

std::int32_t BuildAviCard(const std::string& path) {
  GraphPrologue();
  ComPtr<IBaseFilter> splitter;
  ComPtr<IPin> video;
  if (std::int32_t code = SplitFile(path, clsid::DivxSplitter, graph_name::DivxSplitter,
                                    {L"Video 0", L"Video 1", L"Main 0"}, splitter, video)) {
    return code;
  }
  if (PreviewWanted()) {
    if (std::int32_t code = AddCardPreview(video)) return code;
  }
  IBaseFilter* card = EngineState.CardFilter.Get();
  AddFilter(card, graph_name::SigmaMpegDecoder);
  if (!ConnectDirect(video.Get(), FindPin(card, {L"Video In"}).Get())) return -8;

  ComPtr<IPin> audio = FindAudioPin(splitter.Get());
  EngineState.AudioTrackCount = 1;
  if (!audio) return 0;
  if (std::int32_t code = ChainDecoder(audio, clsid::AudioDecoderFilter, graph_name::DivxAudioDecoder, {-503, -504})) {
    return code;
  }
  // A swapper that does not exist cannot be connected; stop rather than call into it.
  ComPtr<IBaseFilter> swapper;
  if (!CreateFilter(clsid::PcmSwapper, swapper)) return -18;
  AddFilter(swapper.Get(), graph_name::SigmaPcmSwapper);
  if (!ConnectPins(audio.Get(), FindPin(swapper.Get(), {L"Input"}).Get())) return -17;
  audio = FindPin(swapper.Get(), {L"Output"});
  if (!ConnectDirect(audio.Get(), FindPin(card, {L"Audio In"}).Get())) return -417;
  return 0;
}

std::int32_t BuildAviSoft(const std::string& path) {
  GraphPrologue();
  ComPtr<IBaseFilter> splitter;
  ComPtr<IPin> video;
  if (std::int32_t code = SplitFile(path, clsid::DivxSplitter, graph_name::DivxSplitter,
                                    {L"Video 0", L"Video 1", L"Main 0"}, splitter, video)) {
    return code;
  }
  if (std::int32_t code = DecodeVideo(video, clsid::DivxVideoDecoder, graph_name::DivxVideoDecoder)) return code;
  if (std::int32_t code = VideoFanOut(video.Get(), {-408, -409})) return code;

  ComPtr<IPin> audio = FindAudioPin(splitter.Get());
  EngineState.AudioTrackCount = 1;
  // Without sound the renderer has nothing to connect and the file does not open (-17).
  return SingleTrackAudioChain(audio, clsid::AudioDecoderFilter, graph_name::DivxAudioDecoder);
}

}  // namespace vod
