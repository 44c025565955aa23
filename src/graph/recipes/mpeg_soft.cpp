// MPEG program stream decoded in software: source, demultiplexer, video decoder, the video fan-out to
// the two windows, and the audio tracks to the DirectSound renderer.
#include "graph/building_blocks.h"
#include "graph/catalogue.h"
#include "graph/recipes.h"
#include "graph/stages.h"

namespace vod {

std::int32_t BuildMpegSoft(const std::string& path) {
  GraphPrologue();

  ComPtr<IBaseFilter> source;
  if (!CreateFilter(clsid::PrimaryFileSource, source)) return -401;
  if (LoadFile(source.Get(), path) != S_OK) return -403;
  ComPtr<IBaseFilter> demux;
  if (!CreateFilter(clsid::MainConceptDemux, demux)) return -404;

  AddFilter(source.Get(), graph_name::MpgSource);
  ComPtr<IPin> source_output = FindPin(source.Get(), {L"Output"});
  AddFilter(demux.Get(), graph_name::MainConceptDemultiplexer);
  ComPtr<IPin> demux_input = FindPin(demux.Get(), {L"Input", L"MPEG-2 Stream"});
  if (!demux_input) return -405;
  if (!ConnectDirect(source_output.Get(), demux_input.Get())) return -406;

  ComPtr<IPin> video;
  FindPinByKind(demux.Get(), PinDirection::Output, PinKind::Video, 1, video);
  if (!video) return -407;

  ComPtr<IBaseFilter> decoder;
  if (!CreateFilter(clsid::ElecardVideoDecoder, decoder)) return -411;
  AddFilter(decoder.Get(), graph_name::ElecardVideoDecoder);
  ComPtr<IPin> decoder_input = FindPin(decoder.Get(), {L"In"});
  if (!ConnectDirect(video.Get(), decoder_input.Get())) return -412;
  ComPtr<IPin> decoder_output = FindPin(decoder.Get(), {L"Out"});

  if (const std::int32_t code = VideoFanOut(decoder_output.Get(), {-408, -409}); code != 0) return code;

  AudioTracks tracks = FeedAudioTracks(demux.Get(), TrackOrder::Reversed);
  if (tracks.code != 0) return tracks.code;
  if (tracks.count == 0) return 0;
  if (tracks.count == 1) {
    if (const std::int32_t code =
            ChainDecoder(tracks.pin, clsid::AudioDecoderFilter, graph_name::AudioDecoder, {-417, -418});
        code != 0) {
      return code;
    }
    if (const std::int32_t code = ChainChannelSelector(tracks.pin, {-419, -420, -2222}); code != 0) return code;
  }
  if (AddAudioRenderer(tracks.pin.Get()) < 0) return -17;
  return 0;
}

}  // namespace vod
