// Matroska files, decoded in software in either driver mode; the source splits the file itself.
#include "graph/building_blocks.h"
#include "graph/catalogue.h"
#include "graph/recipes.h"
#include "graph/recipes/shared_rows.h"
#include "graph/stages.h"

namespace vod {

namespace {

// Functions return these rows directly where an std::int32_t is expected, so a row converts to its
// number: returning kNoSource gives the caller -401.
constexpr CodeRow kNoSource{-401, meaning::kSourceNotCreatedShort};
constexpr CodeRow kNotLoaded{-402, "the source cannot load the file"};
constexpr CodeRow kNoVideo{-403, "the source has no \"Video 1\" pin"};
constexpr CodeRow kNoRealDecoder{-404, "the RealVideoDecoder cannot be created"};
// A decoder without "In" ends the build with -110. It does not count as a refused stream, so the
// DivxVideoDecoder is not tried.
constexpr CodeRow kNoRealDecoderInput{-110, "the RealVideoDecoder has no \"In\" pin"};
constexpr CodeRow kNoDivxDecoder{-405,
                                 "the RealVideoDecoder refused the video and the DivxVideoDecoder cannot be created"};
constexpr CodeRow kVideoToDivxDecoder{-406, "the video cannot be connected directly to the DivxVideoDecoder either"};
// Numbers have meaning only within one recipe: -417 is the missing audio decoder here, but the
// swapper-to-card connection in the AVI and MPEG card recipes.
constexpr CodeRow kNoAudioDecoder{-417, "the MatroskaAudioDecoder cannot be created"};

constexpr CodeRow kCodes[] = {
    {0, "the graph is built, with or without sound"},
    kNoSource,
    kNotLoaded,
    kNoVideo,
    kNoRealDecoder,
    kNoRealDecoderInput,
    kNoDivxDecoder,
    kVideoToDivxDecoder,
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
constexpr MediaKind kKinds[] = {MediaKind::Mkv};
// Card mode can share this recipe because no step uses context.card_filter, and kNeeds accordingly
// lists no CardFilter.
constexpr DriverMode kEitherMode[] = {DriverMode::Soft, DriverMode::Card};
constexpr ClassNeed kNeeds[] = {
    {{&clsid::MatroskaSource}},  {{&clsid::RealVideoDecoder, &clsid::DivxVideoDecoder}},
    {{&clsid::InfTee}},          kHostWindowNeed,
    {{&clsid::StreamSwitcher}},  {{&clsid::MatroskaAudioDecoder}},
    {{&clsid::ChannelSelector}}, kSoundNeed,
};

// The RealVideo decoder first; when it refuses the stream it leaves the graph and the DivX decoder
// takes over. Both refusing leaves the DivX decoder in the graph. On success `video` becomes the
// connected decoder's "Out".
std::int32_t DecodeVideoWithFallback(BuildContext& context, ComPtr<IPin>& video) {
  ComPtr<IBaseFilter> decoder;
  if (!CreateFilter(clsid::RealVideoDecoder, decoder)) return kNoRealDecoder;
  AddFilter(context, decoder.Get(), graph_name::RmvbVideoDecoder);
  ComPtr<IPin> in = FindPin(decoder.Get(), {L"In"});
  if (!in) return kNoRealDecoderInput;
  if (!ConnectDirect(context, video.Get(), in.Get())) {
    // The removal has to come before the next CreateFilter, which reuses the same variable:
    // afterwards nothing here would still point to the refused decoder, and it would stay in the
    // graph unconnected.
    if (context.graph) context.graph->RemoveFilter(decoder.Get());
    if (!CreateFilter(clsid::DivxVideoDecoder, decoder)) return kNoDivxDecoder;
    AddFilter(context, decoder.Get(), graph_name::MkvDivxVideoDecoder);
    if (!ConnectDirect(context, video.Get(), FindPin(decoder.Get(), {L"In"}).Get())) return kVideoToDivxDecoder;
  }
  // One lookup serves both paths, since decoder holds whichever filter accepted the video.
  video = FindPin(decoder.Get(), {L"Out"});
  return 0;
}

}  // namespace

std::int32_t BuildMkvSoft(BuildContext& context, const std::string& path) {
  GraphPrologue(context);
  ComPtr<IBaseFilter> source;
  if (!CreateFilter(clsid::MatroskaSource, source)) return kNoSource;
  // Only S_OK counts as loaded; another success code such as S_FALSE also ends the build with
  // -402, before the source enters the graph.
  if (LoadFile(source.Get(), path) != S_OK) return kNotLoaded;
  AddFilter(context, source.Get(), graph_name::MpgSource);
  ComPtr<IPin> video = FindPin(source.Get(), {L"Video 1"});
  if (!video) return kNoVideo;
  // The pin moves along with the build: it enters as the source's "Video 1" and comes back as the
  // decoder's "Out", which the fan-out then takes.
  if (std::int32_t code = DecodeVideoWithFallback(context, video)) return code;
  if (std::int32_t code = VideoFanOut(context, video.Get(), {kFanOutNoTee, kFanOutDecoderToTee})) return code;

  // The switcher's first input takes the source's last audio output.
  AudioTracks tracks = FeedAudioTracks(context, source.Get(), TrackOrder::Reversed);
  // A failure here returns with the picture branch already built, as no step on this path takes
  // filters out again.
  if (tracks.code != 0) return tracks.code;
  return RenderAudioTracks(context, tracks, clsid::MatroskaAudioDecoder, graph_name::AudioDecoder,
                           {kNoAudioDecoder, kTrackToDecoder}, kTrackSelectorCodes, kNoSound);
}

// The empty braces stand where the card MPEG recipes list their output modes. constinit guarantees
// initialization at compile time, so other static initializers can read the descriptor whatever
// their order.
constinit const RecipeDescriptor descriptor::MkvSoft{
    "BuildMkvSoft", "Matroska, in either mode", kKinds, kEitherMode, {}, kCodes, kNeeds, &BuildMkvSoft};

}  // namespace vod
