// MPEG program stream on the decoder card, demultiplexed in software: the video reaches the card
// through a tee whose second output feeds the host-window preview; the audio goes to the card as
// byte-swapped PCM (output mode 3) or to the DirectSound renderer (output mode 4).
#include "engine/engine_state.h"
#include "graph/building_blocks.h"
#include "graph/catalogue.h"
#include "graph/recipes.h"
#include "graph/stages.h"

namespace vod {

namespace {

// Source into the demultiplexer, the card into the graph, the first video through "VideoTee" to the
// card's "Video In".
std::int32_t VideoToCardThroughTee(const std::string& path, ComPtr<IBaseFilter>& demux, ComPtr<IBaseFilter>& tee) {
  ComPtr<IBaseFilter> source;
  if (!CreateFilter(clsid::SecondaryFileSource, source)) return -1;
  // Load's answer is not examined: these modes go on with whatever the source offers.
  LoadFile(source.Get(), path);
  if (!CreateFilter(clsid::MainConceptDemux, demux)) return -404;
  AddFilter(source.Get(), graph_name::MpgSource);
  ComPtr<IPin> source_output = FindPin(source.Get(), {L"Output"});
  AddFilter(demux.Get(), graph_name::MainConceptDemultiplexer);
  ComPtr<IPin> demux_input = FindPin(demux.Get(), {L"Input", L"MPEG-2 Stream"});
  if (!demux_input) return -405;
  if (!ConnectDirect(source_output.Get(), demux_input.Get())) return -406;
  AddFilter(EngineState.CardFilter.Get(), graph_name::SigmaHardware);

  ComPtr<IPin> video;
  FindPinByKind(demux.Get(), PinDirection::Output, PinKind::Video, 1, video);
  if (!video) return -407;
  if (!CreateFilter(clsid::InfTee, tee)) return -408;
  AddFilter(tee.Get(), graph_name::VideoTee);
  ComPtr<IPin> tee_input = FindPin(tee.Get(), {L"Input"});
  if (!ConnectDirect(video.Get(), tee_input.Get())) return -409;
  ComPtr<IPin> tee_output1 = FindPin(tee.Get(), {L"Output1"});
  ComPtr<IPin> card_video = FindPin(EngineState.CardFilter.Get(), {L"Video In"});
  if (!ConnectDirect(tee_output1.Get(), card_video.Get())) return -410;
  return 0;
}

// The software-decoded copy of the video in the host window, from the tee's "Output2".
std::int32_t AddPreview(IBaseFilter* tee) {
  if (!EngineState.VideoHandle || !EngineState.VideoWatch) return 0;
  ComPtr<IBaseFilter> decoder;
  if (!CreateFilter(clsid::ElecardVideoDecoder, decoder)) return -411;
  AddFilter(decoder.Get(), graph_name::ElecardVideoDecoder);
  ComPtr<IPin> tee_output2 = FindPin(tee, {L"Output2"});
  ComPtr<IPin> decoder_input = FindPin(decoder.Get(), {L"In"});
  if (!ConnectDirect(tee_output2.Get(), decoder_input.Get())) return -412;
  ComPtr<IBaseFilter> renderer;
  if (!CreateFilter(clsid::VideoRenderer, renderer)) return -413;
  AddFilter(renderer.Get(), graph_name::VodVideoVmrRender);
  ComPtr<IPin> decoder_output = FindPin(decoder.Get(), {L"Out"});
  ComPtr<IPin> renderer_input = FindPin(renderer.Get(), {L"In"});
  if (!ConnectPins(decoder_output.Get(), renderer_input.Get())) return -414;
  AttachToHostWindow(EngineState.VideoHandle, true);
  return 0;
}

}  // namespace

std::int32_t BuildMpegCardPcm(const std::string& path) {
  GraphPrologue();

  ComPtr<IBaseFilter> demux;
  ComPtr<IBaseFilter> tee;
  if (const std::int32_t code = VideoToCardThroughTee(path, demux, tee); code != 0) return code;

  AudioTracks tracks = FeedAudioTracks(demux.Get(), TrackOrder::Reversed);
  if (tracks.code != 0) return tracks.code;
  // A stream without sound gets no preview either.
  if (tracks.count == 0) return 0;

  // Without the swapper the audio has no way into the card; the engine's code for a missing swapper.
  ComPtr<IBaseFilter> swapper;
  if (!CreateFilter(clsid::PcmSwapper, swapper)) return -18;
  AddFilter(swapper.Get(), graph_name::SigmaPcmSwapper);
  ComPtr<IPin> swapper_input = FindPin(swapper.Get(), {L"Input"});
  if (!ConnectPins(tracks.pin.Get(), swapper_input.Get())) return -17;
  ComPtr<IPin> swapper_output = FindPin(swapper.Get(), {L"Output"});
  ComPtr<IPin> card_audio = FindPin(EngineState.CardFilter.Get(), {L"Audio In"});
  if (!ConnectDirect(swapper_output.Get(), card_audio.Get())) return -417;

  return AddPreview(tee.Get());
}

std::int32_t BuildMpegCardDirectSound(const std::string& path) {
  GraphPrologue();

  ComPtr<IBaseFilter> demux;
  ComPtr<IBaseFilter> tee;
  if (const std::int32_t code = VideoToCardThroughTee(path, demux, tee); code != 0) return code;

  AudioTracks tracks = FeedAudioTracks(demux.Get(), TrackOrder::InOrder);
  if (tracks.code != 0) return tracks.code;
  if (tracks.count == 0) return 0;

  // The picture on the card plays on without sound when DirectSound cannot be attached.
  AddAudioRenderer(tracks.pin.Get());

  return AddPreview(tee.Get());
}

}  // namespace vod
