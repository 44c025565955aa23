// MPEG program stream decoded in software: source, demultiplexer, video decoder, the video fan-out to
// the two windows, and the audio tracks to the DirectSound renderer.
#include "graph/building_blocks.h"
#include "graph/catalogue.h"
#include "graph/recipes.h"
#include "graph/recipes/shared_rows.h"
#include "graph/stages.h"

namespace vod {

namespace {

constexpr CodeRow kNoSource{-401, meaning::kSourceNotCreated};
constexpr CodeRow kNotLoaded{-403, meaning::kSourceNotLoaded};
constexpr CodeRow kNoDemux{-404, meaning::kNoDemux};
constexpr CodeRow kNoDemuxInput{-405, meaning::kNoDemuxInput};
constexpr CodeRow kSourceToDemux{-406, meaning::kSourceToDemux};
constexpr CodeRow kNoDemuxVideo{-407, meaning::kNoDemuxVideo};
constexpr CodeRow kNoVideoDecoder{-411, meaning::kNoVideoDecoder};
constexpr CodeRow kVideoToDecoder{-412, "the video output cannot be connected directly to the decoder's \"In\""};
constexpr CodeRow kNoAudioDecoder{-417, meaning::kNoAudioDecoderFilter};

constexpr CodeRow kCodes[] = {
    {0, meaning::kBuilt},
    kNoSource,
    kNotLoaded,
    kNoDemux,
    kNoDemuxInput,
    kSourceToDemux,
    kNoDemuxVideo,
    kNoVideoDecoder,
    kVideoToDecoder,
    kFanOutNoTee,
    kFanOutDecoderToTee,
    kNoHostRenderer,
    kNoHostConnection,
    kNoSwitcher,
    kTrackToSwitcher,
    kNoAudioDecoder,
    kTrackToDecoder,
    kTrackNoSelector,
    kTrackDecoderToSelector,
    kTrackSelectorWithoutOutput,
    kNoSound,
};
constexpr MediaKind kKinds[] = {MediaKind::Vob, MediaKind::Mpg, MediaKind::Dat, MediaKind::Other};
constexpr DriverMode kModes[] = {DriverMode::Soft};
constexpr ClassNeed kNeeds[] = {
    {{&clsid::PrimaryFileSource}},
    {{&clsid::MainConceptDemux}},
    {{&clsid::ElecardVideoDecoder}},
    {{&clsid::InfTee}},
    kHostWindowNeed,
    {{&clsid::StreamSwitcher}},
    {{&clsid::AudioDecoderFilter}},
    {{&clsid::ChannelSelector}},
    kSoundNeed,
};

}  // namespace

std::int32_t BuildMpegSoft(const std::string& path) {
  GraphPrologue();

  ComPtr<IBaseFilter> source;
  if (!CreateFilter(clsid::PrimaryFileSource, source)) return kNoSource;
  if (LoadFile(source.Get(), path) != S_OK) return kNotLoaded;
  ComPtr<IBaseFilter> demux;
  if (!CreateFilter(clsid::MainConceptDemux, demux)) return kNoDemux;

  AddFilter(source.Get(), graph_name::MpgSource);
  ComPtr<IPin> source_output = FindPin(source.Get(), {L"Output"});
  AddFilter(demux.Get(), graph_name::MainConceptDemultiplexer);
  ComPtr<IPin> demux_input = FindPin(demux.Get(), {L"Input", L"MPEG-2 Stream"});
  if (!demux_input) return kNoDemuxInput;
  if (!ConnectDirect(source_output.Get(), demux_input.Get())) return kSourceToDemux;

  ComPtr<IPin> video;
  FindPinByKind(demux.Get(), PinDirection::Output, PinKind::Video, 1, video);
  if (!video) return kNoDemuxVideo;

  ComPtr<IBaseFilter> decoder;
  if (!CreateFilter(clsid::ElecardVideoDecoder, decoder)) return kNoVideoDecoder;
  AddFilter(decoder.Get(), graph_name::ElecardVideoDecoder);
  ComPtr<IPin> decoder_input = FindPin(decoder.Get(), {L"In"});
  if (!ConnectDirect(video.Get(), decoder_input.Get())) return kVideoToDecoder;
  ComPtr<IPin> decoder_output = FindPin(decoder.Get(), {L"Out"});

  if (const std::int32_t code = VideoFanOut(decoder_output.Get(), {kFanOutNoTee, kFanOutDecoderToTee}); code != 0) {
    return code;
  }

  AudioTracks tracks = FeedAudioTracks(demux.Get(), TrackOrder::Reversed);
  if (tracks.code != 0) return tracks.code;
  if (tracks.count == 0) return 0;
  if (tracks.count == 1) {
    if (const std::int32_t code = ChainDecoder(tracks.pin, clsid::AudioDecoderFilter, graph_name::AudioDecoder,
                                               {kNoAudioDecoder, kTrackToDecoder});
        code != 0) {
      return code;
    }
    if (const std::int32_t code =
            ChainChannelSelector(tracks.pin, {kTrackNoSelector, kTrackDecoderToSelector, kTrackSelectorWithoutOutput});
        code != 0) {
      return code;
    }
  }
  if (AddAudioRenderer(tracks.pin.Get()) < 0) return kNoSound;
  return 0;
}

constinit const RecipeDescriptor descriptor::MpegSoft{
    "BuildMpegSoft", "MPEG program streams (VOB, MPG, DAT) in soft mode", kKinds, kModes, {}, kCodes, kNeeds,
    &BuildMpegSoft};

}  // namespace vod
