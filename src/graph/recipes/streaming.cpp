// RealMedia and Windows Media files, decoded in software in either driver mode; the card stays out
// of these graphs.
#include "engine/engine_state.h"
#include "graph/building_blocks.h"
#include "graph/catalogue.h"
#include "graph/recipes.h"
#include "graph/recipes/splitter_steps.h"
#include "graph/stages.h"

namespace vod {

std::int32_t BuildRealSoft(const std::string& path) {
  GraphPrologue();
  ComPtr<IBaseFilter> splitter;
  ComPtr<IPin> video;
  // Video is taken from stream 01 first, sound from stream 00 first.
  if (std::int32_t code = SplitFile(path, clsid::RealMediaSplitter, graph_name::RmvbSplitter,
                                    {L"Output 01 (Video Stream)", L"Output 00 (Video Stream)"}, splitter, video)) {
    return code;
  }
  if (std::int32_t code = DecodeVideo(video, clsid::RealVideoDecoder, graph_name::RmvbVideoDecoder)) return code;
  if (std::int32_t code = VideoFanOut(video.Get(), {-408, -409})) return code;

  ComPtr<IPin> audio = FindPin(splitter.Get(), {L"Output 00 (Audio Stream)", L"Output 01 (Audio Stream)"});
  EngineState.AudioTrackCount = 1;
  return SingleTrackAudioChain(audio, clsid::RealAudioDecoder, graph_name::RealAudioDecoder);
}

std::int32_t BuildWmvSoft(const std::string& path) {
  GraphPrologue();
  ComPtr<IBaseFilter> reader;
  if (!CreateFilter(clsid::WMAsfReader, reader)) return -501;
  if (LoadFile(reader.Get(), path) != S_OK) return -502;
  AddFilter(reader.Get(), graph_name::WmvSource);

  // Sound first: a file without it ends at the renderer with -17, before its picture is looked at.
  ComPtr<IPin> audio = FindPin(reader.Get(), {L"Raw Audio 0"});
  if (audio) {
    EngineState.AudioTrackCount = 1;
    ComPtr<IBaseFilter> wrapper;
    if (!CreateFilter(clsid::DMOWrapperFilter, wrapper)) return -503;
    ComPtr<IDMOWrapperFilter> dmo;
    if (wrapper.As(iid::IDMOWrapperFilter, dmo) == S_OK && dmo) {
      dmo->Init(clsid::CWMADecMediaObject, clsid::DMOCATEGORY_AUDIO_DECODER);
    }
    AddFilter(wrapper.Get(), graph_name::WmaAudioDecoder);
    if (!ConnectPins(audio.Get(), FindPin(wrapper.Get(), {L"in0"}).Get())) return -504;
    audio = FindPin(wrapper.Get(), {L"out0"});
    if (std::int32_t code = ChainChannelSelector(audio, {-505, -506, -507})) return code;
  }
  if (AddAudioRenderer(audio.Get()) < 0) return -17;

  // The compressed picture goes into the tee; each renderer's intelligent connection inserts its decoder.
  ComPtr<IPin> video = FindPin(reader.Get(), {L"Raw Video 1"});
  if (!video) return 0;
  return VideoFanOut(video.Get(), {-511, -512});
}

}  // namespace vod
