// AVI and DivX files: the card decodes the compressed picture (with a software preview in the host
// window when watch mode is on), or everything is decoded in software.
#include "graph/building_blocks.h"
#include "graph/catalogue.h"
#include "graph/recipes.h"
#include "graph/recipes/splitter_steps.h"
#include "graph/stages.h"

namespace vod {

namespace {

constexpr CodeRow kNoVideo{-407, "the splitter has none of \"Video 0\", \"Video 1\", \"Main 0\""};
constexpr CodeRow kNoAudioDecoder{-503, meaning::kNoAudioDecoderFilter};
// On the card: the preview in the host window, the picture and the sound to the card.
constexpr CodeRow kNoPreviewTee{-408, "the preview's tee cannot be created"};
constexpr CodeRow kVideoToPreviewTee{-409, "the video cannot be connected directly to the tee's \"Input\""};
constexpr CodeRow kNoPreviewDecoder{-411, "the preview's video decoder cannot be created"};
constexpr CodeRow kTeeToPreviewDecoder{-412,
                                       "the tee's \"Output1\" cannot be connected directly to the decoder's \"In\""};
constexpr CodeRow kVideoToCard{-8, "the video cannot be connected directly to the card's \"Video In\""};
constexpr CodeRow kDecoderToSwapper{-17, "the decoder's \"Out\" cannot be connected to the swapper's \"Input\""};
constexpr CodeRow kSwapperToCard{-417, meaning::kSwapperToCard};

constexpr CodeRow kCardCodes[] = {
    {0, "the graph is built, with or without sound"},
    split::kNoSource,
    split::kNotLoaded,
    split::kNoSplitter,
    split::kNoSplitterInput,
    split::kSourceToSplitter,
    kNoVideo,
    kNoPreviewTee,
    kVideoToPreviewTee,
    kNoPreviewDecoder,
    kTeeToPreviewDecoder,
    kNoHostRenderer,
    kNoHostConnection,
    kVideoToCard,
    kNoAudioDecoder,
    split::kSoundToDecoder,
    kNoSwapper,
    kDecoderToSwapper,
    kSwapperToCard,
};
constexpr CodeRow kSoftCodes[] = {
    {0, meaning::kBuilt},
    split::kNoSource,
    split::kNotLoaded,
    split::kNoSplitter,
    split::kNoSplitterInput,
    split::kSourceToSplitter,
    kNoVideo,
    split::kNoVideoDecoder,
    split::kVideoToDecoder,
    kFanOutNoTee,
    kFanOutDecoderToTee,
    kNoHostRenderer,
    kNoHostConnection,
    kNoAudioDecoder,
    split::kSoundToDecoder,
    split::kNoSelector,
    split::kDecoderToSelector,
    split::kSelectorWithoutOutput,
    split::kNoSound,
};

constexpr MediaKind kKinds[] = {MediaKind::Avi, MediaKind::Divx};
constexpr DriverMode kSoft[] = {DriverMode::Soft};
constexpr DriverMode kCard[] = {DriverMode::Card};
constexpr ClassNeed kSoftNeeds[] = {
    {{&clsid::PrimaryFileSource}},
    {{&clsid::DivxSplitter}},
    {{&clsid::DivxVideoDecoder}},
    {{&clsid::InfTee}},
    kHostWindowNeed,
    {{&clsid::AudioDecoderFilter}},
    {{&clsid::ChannelSelector}},
    kSoundNeed,
};
constexpr ClassNeed kCardNeeds[] = {
    {{&clsid::PrimaryFileSource}},  {{&clsid::DivxSplitter}}, {{&clsid::CardFilter}},
    {{&clsid::AudioDecoderFilter}}, {{&clsid::PcmSwapper}},   {{&clsid::InfTee}},
    {{&clsid::DivxVideoDecoder}},   kHostWindowNeed,
};

// Both recipes' front: the prologue, the PrimaryFileSource into the DivX splitter, and the splitter's
// first video pin as `video` (kNoVideo).
std::int32_t SplitAvi(BuildContext& context, const std::string& path, ComPtr<IBaseFilter>& splitter,
                      ComPtr<IPin>& video) {
  GraphPrologue(context);
  if (std::int32_t code = SplitFile(context, path, clsid::PrimaryFileSource, clsid::DivxSplitter,
                                    graph_name::DivxSplitter, kSplitterFrontCodes, splitter)) {
    return code;
  }
  video = FindPin(splitter.Get(), {L"Video 0", L"Video 1", L"Main 0"});
  return video ? 0 : kNoVideo.code;
}

// The second name has two blanks: some splitters name their first audio stream so.
ComPtr<IPin> FindAudioPin(IBaseFilter* splitter) {
  return FindPin(splitter, {L"Audio 1", L"Audio  1", L"Audio 0"});
}

bool PreviewWanted(BuildContext& context) { return context.video_handle != nullptr && context.video_watch; }

// The tee hands "Output1" to a software decoder for the host window; `video` becomes "Output2",
// which the tee offers once "Output1" is connected, for the card.
std::int32_t AddCardPreview(BuildContext& context, ComPtr<IPin>& video) {
  ComPtr<IBaseFilter> tee;
  if (!CreateFilter(clsid::InfTee, tee)) return kNoPreviewTee;
  AddFilter(context, tee.Get(), graph_name::VideoTee);
  if (!ConnectDirect(context, video.Get(), FindPin(tee.Get(), {L"Input"}).Get())) return kVideoToPreviewTee;
  ComPtr<IPin> preview = FindPin(tee.Get(), {L"Output1"});
  ComPtr<IBaseFilter> decoder;
  if (!CreateFilter(clsid::DivxVideoDecoder, decoder)) return kNoPreviewDecoder;
  AddFilter(context, decoder.Get(), graph_name::DivxVideoDecoder);
  if (!ConnectDirect(context, preview.Get(), FindPin(decoder.Get(), {L"In"}).Get())) return kTeeToPreviewDecoder;
  std::int32_t window = AddFirstVideoWindow(context, context.video_handle, FindPin(decoder.Get(), {L"Out"}).Get());
  if (window < 0) return window;
  video = FindPin(tee.Get(), {L"Output2"});
  return 0;
}

}  // namespace

std::int32_t BuildAviCard(BuildContext& context, const std::string& path) {
  ComPtr<IBaseFilter> splitter;
  ComPtr<IPin> video;
  if (std::int32_t code = SplitAvi(context, path, splitter, video)) return code;
  if (PreviewWanted(context)) {
    if (std::int32_t code = AddCardPreview(context, video)) return code;
  }
  IBaseFilter* card = context.card_filter.Get();
  AddFilter(context, card, graph_name::SigmaMpegDecoder);
  if (!ConnectDirect(context, video.Get(), FindPin(card, {L"Video In"}).Get())) return kVideoToCard;

  ComPtr<IPin> audio = FindAudioPin(splitter.Get());
  context.audio_track_count = 1;
  if (!audio) return 0;
  if (std::int32_t code = ChainDecoder(context, audio, clsid::AudioDecoderFilter, graph_name::DivxAudioDecoder,
                                       {kNoAudioDecoder, split::kSoundToDecoder})) {
    return code;
  }
  // A swapper that does not exist cannot be connected; stop rather than call into it.
  ComPtr<IBaseFilter> swapper;
  if (!CreateFilter(clsid::PcmSwapper, swapper)) return kNoSwapper;
  AddFilter(context, swapper.Get(), graph_name::SigmaPcmSwapper);
  if (!ConnectPins(context, audio.Get(), FindPin(swapper.Get(), {L"Input"}).Get())) return kDecoderToSwapper;
  audio = FindPin(swapper.Get(), {L"Output"});
  if (!ConnectDirect(context, audio.Get(), FindPin(card, {L"Audio In"}).Get())) return kSwapperToCard;
  return 0;
}

std::int32_t BuildAviSoft(BuildContext& context, const std::string& path) {
  ComPtr<IBaseFilter> splitter;
  ComPtr<IPin> video;
  if (std::int32_t code = SplitAvi(context, path, splitter, video)) return code;
  if (std::int32_t code = DecodeVideo(context, video, clsid::DivxVideoDecoder, graph_name::DivxVideoDecoder,
                                      {split::kNoVideoDecoder, split::kVideoToDecoder})) {
    return code;
  }
  if (std::int32_t code = VideoFanOut(context, video.Get(), {kFanOutNoTee, kFanOutDecoderToTee})) return code;

  ComPtr<IPin> audio = FindAudioPin(splitter.Get());
  context.audio_track_count = 1;
  // Without sound the renderer has nothing to connect and the file does not open (split::kNoSound).
  return SingleTrackAudioChain(context, audio, clsid::AudioDecoderFilter, graph_name::DivxAudioDecoder,
                               kNoAudioDecoder);
}

constinit const RecipeDescriptor descriptor::AviSoft{
    "BuildAviSoft", "AVI and DivX in soft mode", kKinds, kSoft, {}, kSoftCodes, kSoftNeeds, &BuildAviSoft};
constinit const RecipeDescriptor descriptor::AviCard{
    "BuildAviCard", "AVI and DivX on the card", kKinds, kCard, {}, kCardCodes, kCardNeeds, &BuildAviCard};

}  // namespace vod
