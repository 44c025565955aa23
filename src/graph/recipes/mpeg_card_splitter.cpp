// MPEG program stream on the decoder card, demultiplexed by the card splitter: the card decodes both
// streams; in output mode 2 a software-decoded copy of the video is shown in the host window.
#include "engine/engine_state.h"
#include "engine/open_close.h"
#include "graph/building_blocks.h"
#include "graph/catalogue.h"
#include "graph/recipes.h"

namespace vod {

namespace {

// The splitter's stream count is the track count: 2 when it cannot tell, its Count otherwise.
std::int32_t SplitterStreamCount(const ComPtr<IBaseFilter>& splitter) {
  DWORD count = 2;
  ComPtr<IAMStreamSelect> streams;
  if (splitter.As(iid::IAMStreamSelect, streams) == S_OK && streams) {
    DWORD reported = 0;
    if (streams->Count(&reported) == S_OK) count = reported;
  }
  return static_cast<std::int32_t>(count);
}

// Source into the splitter ("Track Switcher"), the card into the graph, the stream count stored.
std::int32_t OpenSplitter(const std::string& path, bool load_must_succeed, ComPtr<IBaseFilter>& splitter) {
  ComPtr<IBaseFilter> source;
  if (!CreateFilter(clsid::PrimaryFileSource, source)) return -1;
  const HRESULT loaded = LoadFile(source.Get(), path);
  if (load_must_succeed && loaded != S_OK) return -1;
  if (!CreateFilter(clsid::CardSplitter, splitter)) return -2;
  AddFilter(source.Get(), nullptr);
  AddFilter(splitter.Get(), graph_name::TrackSwitcher);
  ComPtr<IPin> source_output = FindPin(source.Get(), {L"Output"});
  ComPtr<IPin> splitter_input = FindPin(splitter.Get(), {L"Input", L"MPEG-2 Stream"});
  if (!ConnectDirect(source_output.Get(), splitter_input.Get())) return -3;
  AddFilter(EngineState.CardFilter.Get(), nullptr);
  EngineState.AudioTrackCount = SplitterStreamCount(splitter);
  return 0;
}

std::int32_t AudioToCard(IPin* audio) {
  if (!audio) return -4;
  ComPtr<IPin> card_audio = FindPin(EngineState.CardFilter.Get(), {L"Audio In"});
  if (!card_audio) return -5;
  // A splitter that reports no streams still carries the one it plays.
  if (EngineState.AudioTrackCount == 0) EngineState.AudioTrackCount = 1;
  return ConnectDirect(audio, card_audio.Get()) ? 0 : -6;
}

std::int32_t VideoToCard(IPin* video) {
  ComPtr<IPin> card_video = FindPin(EngineState.CardFilter.Get(), {L"Video In"});
  return ConnectDirect(video, card_video.Get()) ? 0 : -8;
}

// The preview's first choice, Video Mixing Renderer 7; taken out again when it will not connect.
bool ConnectVmr7Preview(IBaseFilter* decoder) {
  ComPtr<IBaseFilter> renderer;
  if (!CreateFilter(clsid::VideoMixingRenderer, renderer)) return false;
  AddFilter(renderer.Get(), nullptr);
  ComPtr<IPin> decoder_output = FindPin(decoder, {L"Out"});
  ComPtr<IPin> input = FindPin(renderer.Get(), {L"VMR Input0"});
  if (ConnectPins(decoder_output.Get(), input.Get())) return true;
  if (EngineState.Graph) EngineState.Graph->RemoveFilter(renderer.Get());
  return false;
}

}  // namespace

std::int32_t BuildMpegCardDirect(const std::string& path) {
  // This recipe alone checks the card, between the prologue's detaching and its new graph.
  DetachCard();
  if (!EngineState.CardFilter) return -2;
  CreateGraph();

  ComPtr<IBaseFilter> splitter;
  if (const std::int32_t code = OpenSplitter(path, false, splitter); code != 0) return code;
  if (const std::int32_t code = AudioToCard(FindPin(splitter.Get(), {L"Audio"}).Get()); code != 0) return code;
  ComPtr<IPin> video = FindPin(splitter.Get(), {L"Video"});
  if (!video) return -7;
  return VideoToCard(video.Get());
}

std::int32_t BuildMpegCardPreview(const std::string& path) {
  GraphPrologue();

  ComPtr<IBaseFilter> splitter;
  if (const std::int32_t code = OpenSplitter(path, true, splitter); code != 0) return code;
  if (const std::int32_t code = AudioToCard(FindPin(splitter.Get(), {L"Audio", L"AC3"}).Get()); code != 0) {
    return code;
  }
  ComPtr<IPin> video = FindPin(splitter.Get(), {L"Video", L"Video 0", L"Video (ID 224 @ Prog# 0)"});
  if (!video) return -7;

  // Without a shown host window, or without any tee, the card alone shows the video.
  if (!EngineState.VideoHandle || !EngineState.VideoWatch) return VideoToCard(video.Get());
  ComPtr<IBaseFilter> tee;
  if (!CreateFilter(clsid::InfTee, tee) && !CreateFilter(clsid::FallbackTee, tee)) return VideoToCard(video.Get());

  AddFilter(tee.Get(), nullptr);
  ComPtr<IPin> tee_input = FindPin(tee.Get(), {L"Input"});
  if (!ConnectDirect(video.Get(), tee_input.Get())) return -9;
  ComPtr<IPin> tee_output1 = FindPin(tee.Get(), {L"Output1"});
  ComPtr<IPin> card_video = FindPin(EngineState.CardFilter.Get(), {L"Video In"});
  if (!ConnectDirect(tee_output1.Get(), card_video.Get())) return -10;

  ComPtr<IBaseFilter> decoder;
  if (!CreateFilter(clsid::ElecardVideoDecoder, decoder) && !CreateFilter(clsid::FallbackVideoDecoder1, decoder) &&
      !CreateFilter(clsid::FallbackVideoDecoder2, decoder)) {
    return -11;
  }
  AddFilter(decoder.Get(), nullptr);
  ComPtr<IPin> tee_output2 = FindPin(tee.Get(), {L"Output2"});
  ComPtr<IPin> decoder_input = FindPin(decoder.Get(), {L"In"});
  if (!ConnectDirect(tee_output2.Get(), decoder_input.Get())) return -12;

  if (!ConnectVmr7Preview(decoder.Get())) {
    ComPtr<IBaseFilter> renderer;
    if (!CreateFilter(clsid::VideoRenderer, renderer)) return -13;
    AddFilter(renderer.Get(), nullptr);
    ComPtr<IPin> decoder_output = FindPin(decoder.Get(), {L"Out"});
    ComPtr<IPin> renderer_input = FindPin(renderer.Get(), {L"In"});
    if (!ConnectPins(decoder_output.Get(), renderer_input.Get())) return -14;
  }
  AttachToHostWindow(EngineState.VideoHandle, true);
  return 0;
}

}  // namespace vod
