// MPEG program stream decoded in software: source, demultiplexer, video decoder, the video fan-out to
// the two windows, and the audio tracks to the DirectSound renderer.
#include "graph/building_blocks.h"
#include "graph/catalogue.h"
#include "graph/recipes.h"
#include "graph/recipes/shared_rows.h"
#include "graph/recipes/splitter_steps.h"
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
// The values are matched to the fields of FrontCodes by position, so their order must follow the
// struct. The second, -403, is not 0, which makes SplitFile stop when the file cannot be loaded.
constexpr FrontCodes kFrontCodes{kNoSource, kNotLoaded, kNoDemux, kNoDemuxInput, kSourceToDemux};

// Besides this file's own rows, the table holds those of the shared stages for fan-out, track
// switching and sound, whose codes the recipe returns unchanged.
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

// Builds the picture completely before touching the sound, and the first step that fails ends the
// recipe with its code. A file whose video cannot be decoded or shown therefore never reaches its
// audio tracks.
std::int32_t BuildMpegSoft(BuildContext& context, const std::string& path) {
  GraphPrologue(context);

  ComPtr<IBaseFilter> demux;
  if (const std::int32_t code = SplitFile(context, path, clsid::PrimaryFileSource, clsid::MainConceptDemux,
                                          graph_name::MainConceptDemultiplexer, kFrontCodes, demux);
      code != 0) {
    return code;
  }

  ComPtr<IPin> video;
  // The pin is sought by kind rather than by name, and success is judged by whether `video` was
  // filled.
  FindPinByKind(demux.Get(), PinDirection::Output, PinKind::Video, 1, video);
  if (!video) return kNoDemuxVideo;

  // DecodeVideo replaces `video` in place: it goes in as the demultiplexer's output and comes back
  // as the decoder's "Out", which is the pin VideoFanOut needs. The two calls cannot change
  // places.
  if (const std::int32_t code = DecodeVideo(context, video, clsid::ElecardVideoDecoder, graph_name::ElecardVideoDecoder,
                                            {kNoVideoDecoder, kVideoToDecoder});
      code != 0) {
    return code;
  }
  if (const std::int32_t code = VideoFanOut(context, video.Get(), {kFanOutNoTee, kFanOutDecoderToTee}); code != 0) {
    return code;
  }

  // The track stage reports failure inside its result, so `code` must be tested before the tracks
  // are handed to RenderAudioTracks.
  AudioTracks tracks = FeedAudioTracks(context, demux.Get(), TrackOrder::Reversed);
  if (tracks.code != 0) return tracks.code;
  return RenderAudioTracks(context, tracks, clsid::AudioDecoderFilter, graph_name::AudioDecoder,
                           {kNoAudioDecoder, kTrackToDecoder}, kTrackSelectorCodes, kNoSound);
}

// The empty braces stand where the card recipes list their output modes; this recipe names none.
constinit const RecipeDescriptor descriptor::MpegSoft{
    "BuildMpegSoft", "MPEG program streams (VOB, MPG, DAT) in soft mode", kKinds, kModes, {}, kCodes, kNeeds,
    &BuildMpegSoft};

}  // namespace vod
