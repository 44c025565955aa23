// Matroska files, decoded in software in either driver mode; the source splits the file itself.
#include "engine/engine_state.h"
#include "graph/building_blocks.h"
#include "graph/catalogue.h"
#include "graph/recipes.h"
#include "graph/stages.h"

namespace vod {

namespace {

// The RealVideo decoder first; when it refuses the stream it leaves the graph and the DivX decoder
// takes over. Both refusing leaves the DivX decoder in the graph. On success `video` becomes the
// connected decoder's "Out".
std::int32_t DecodeVideoWithFallback(ComPtr<IPin>& video) {
  ComPtr<IBaseFilter> decoder;
  if (!CreateFilter(clsid::RealVideoDecoder, decoder)) return -404;
  AddFilter(decoder.Get(), graph_name::RmvbVideoDecoder);
  ComPtr<IPin> in = FindPin(decoder.Get(), {L"In"});
  if (!in) return -110;
  if (!ConnectDirect(video.Get(), in.Get())) {
    if (EngineState.Graph) EngineState.Graph->RemoveFilter(decoder.Get());
    if (!CreateFilter(clsid::DivxVideoDecoder, decoder)) return -405;
    AddFilter(decoder.Get(), graph_name::MkvDivxVideoDecoder);
    if (!ConnectDirect(video.Get(), FindPin(decoder.Get(), {L"In"}).Get())) return -406;
  }
  video = FindPin(decoder.Get(), {L"Out"});
  return 0;
}

}  // namespace

std::int32_t BuildMkvSoft(const std::string& path) {
  GraphPrologue();
  ComPtr<IBaseFilter> source;
  if (!CreateFilter(clsid::MatroskaSource, source)) return -401;
  if (LoadFile(source.Get(), path) != S_OK) return -402;
  AddFilter(source.Get(), graph_name::MpgSource);
  ComPtr<IPin> video = FindPin(source.Get(), {L"Video 1"});
  if (!video) return -403;
  if (std::int32_t code = DecodeVideoWithFallback(video)) return code;
  if (std::int32_t code = VideoFanOut(video.Get(), {-408, -409})) return code;

  // The switcher's first input takes the source's last audio output.
  AudioTracks tracks = FeedAudioTracks(source.Get(), TrackOrder::Reversed);
  if (tracks.code != 0) return tracks.code;
  if (tracks.count == 0) return 0;
  if (tracks.count == 1) {
    if (std::int32_t code =
            ChainDecoder(tracks.pin, clsid::MatroskaAudioDecoder, graph_name::AudioDecoder, {-417, -418})) {
      return code;
    }
    if (std::int32_t code = ChainChannelSelector(tracks.pin, {-419, -420, -2222})) return code;
  }
  return AddAudioRenderer(tracks.pin.Get()) < 0 ? -17 : 0;
}

}  // namespace vod
