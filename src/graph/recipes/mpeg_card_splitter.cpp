// MPEG program stream on the decoder card, demultiplexed by the card splitter: the card decodes both
// streams; in output mode 2 a software-decoded copy of the video is shown in the host window.
#include "graph/building_blocks.h"
#include "graph/catalogue.h"
#include "graph/recipes.h"
#include "graph/recipes/shared_rows.h"

namespace vod {

namespace {

// Steps 1 to 8, which both recipes take, worded for mode 1.
constexpr CodeRow kNoSource{-1, meaning::kSourceNotCreated};
// Code -2 covers two causes: BuildMpegCardDirect returns it for a missing card before any graph
// exists, and OpenSplitter returns it when the splitter cannot be created.
constexpr CodeRow kNoSplitterOrCard{-2, "the CardSplitter cannot be created, or the card decoder filter is missing"};
constexpr CodeRow kSourceToSplitter{-3, "the source's \"Output\" cannot be connected directly to the splitter's input"};
constexpr CodeRow kNoAudio{-4, "the splitter has no \"Audio\" output"};
constexpr CodeRow kNoCardAudioIn{-5, "the card decoder filter has no \"Audio In\""};
constexpr CodeRow kAudioToCard{-6, "the audio output cannot be connected directly to the card's \"Audio In\""};
constexpr CodeRow kNoVideo{-7, "the splitter has no \"Video\" output"};
constexpr CodeRow kVideoToCard{-8, "the video output cannot be connected directly to the card's \"Video In\""};
// Mode 2 loads the file in step 1, finds more pin names, and goes on with the tee and the preview.
constexpr CodeRow kPreviewNoSource{kNoSource.code, "the file source cannot be created, or cannot load the file"};
// Each mode 2 row reuses the code of its mode 1 twin because both recipes run the same helpers.
// OpenSplitter returns kNoSplitterOrCard, for example, and a reader of kPreviewCodes finds the
// same -2 worded without the card. Changing a number in only one of the pair would leave the
// helper's answer without a row in one table.
constexpr CodeRow kPreviewNoSplitter{kNoSplitterOrCard.code, "the CardSplitter cannot be created"};
constexpr CodeRow kPreviewNoAudio{kNoAudio.code, "the splitter has neither an \"Audio\" nor an \"AC3\" output"};
constexpr CodeRow kPreviewNoVideo{
    kNoVideo.code, "the splitter has none of the outputs \"Video\", \"Video 0\", \"Video (ID 224 @ Prog# 0)\""};
// Only the paths that bypass the tee return -8 in mode 2. With a tee in place, a refused card
// connection is kTeeToCard, -10.
constexpr CodeRow kPreviewVideoToCard{
    kVideoToCard.code, "the video output cannot be connected directly to the card's \"Video In\" (no tee)"};
constexpr CodeRow kVideoToTee{-9, "the video output cannot be connected directly to the tee's \"Input\""};
constexpr CodeRow kTeeToCard{-10, "the tee's \"Output1\" cannot be connected directly to the card's \"Video In\""};
constexpr CodeRow kNoDecoder{-11, "none of the three software video decoders can be created"};
constexpr CodeRow kTeeToDecoder{-12, "the tee's \"Output2\" cannot be connected directly to the decoder's \"In\""};
constexpr CodeRow kNoRenderer{-13, "the Video Renderer cannot be created after Video Mixing Renderer 7 was not usable"};
constexpr CodeRow kDecoderToRenderer{-14, "the decoder's \"Out\" cannot be connected to the Video Renderer's \"In\""};

constexpr CodeRow kDirectCodes[] = {
    {0, meaning::kBuilt}, kNoSource,    kNoSplitterOrCard, kSourceToSplitter, kNoAudio,
    kNoCardAudioIn,       kAudioToCard, kNoVideo,          kVideoToCard,
};
// FindCodeRow looks a returned code up by value in this table, so a new return in the recipe or in
// one of its helpers needs a row here as well.
constexpr CodeRow kPreviewCodes[] = {
    {0, meaning::kBuilt}, kPreviewNoSource, kPreviewNoSplitter, kSourceToSplitter,   kPreviewNoAudio,
    kNoCardAudioIn,       kAudioToCard,     kPreviewNoVideo,    kPreviewVideoToCard, kVideoToTee,
    kTeeToCard,           kNoDecoder,       kTeeToDecoder,      kNoRenderer,         kDecoderToRenderer,
};

constexpr MediaKind kKinds[] = {MediaKind::Vob, MediaKind::Mpg, MediaKind::Dat, MediaKind::Other};
constexpr DriverMode kModes[] = {DriverMode::Card};
constexpr std::int32_t kDirectOutputModes[] = {1};
constexpr std::int32_t kPreviewOutputModes[] = {2};
constexpr ClassNeed kDirectNeeds[] = {{{&clsid::PrimaryFileSource}}, {{&clsid::CardSplitter}}, {{&clsid::CardFilter}}};
// Where a row names several classes, they stand in the order in which BuildMpegCardPreview tries
// them.
constexpr ClassNeed kPreviewNeeds[] = {
    {{&clsid::PrimaryFileSource}},
    {{&clsid::CardSplitter}},
    {{&clsid::CardFilter}},
    {{&clsid::InfTee, &clsid::FallbackTee}},
    {{&clsid::ElecardVideoDecoder, &clsid::FallbackVideoDecoder1, &clsid::FallbackVideoDecoder2}},
    {{&clsid::VideoMixingRenderer, &clsid::VideoRenderer}},
};

// The splitter's stream count is the track count: 2 when it cannot tell, its Count otherwise.
std::int32_t SplitterStreamCount(const ComPtr<IBaseFilter>& splitter) {
  // The 2 is replaced only when both the interface query and Count answer S_OK. A reported 0 is
  // passed on as 0, and AudioToCard later raises it to 1.
  DWORD count = 2;
  ComPtr<IAMStreamSelect> streams;
  if (splitter.As(iid::IAMStreamSelect, streams) == S_OK && streams) {
    DWORD reported = 0;
    if (streams->Count(&reported) == S_OK) count = reported;
  }
  return static_cast<std::int32_t>(count);
}

// Source into the splitter ("Track Switcher"), the card into the graph, the stream count stored.
std::int32_t OpenSplitter(BuildContext& context, const std::string& path, bool load_must_succeed,
                          ComPtr<IBaseFilter>& splitter) {
  ComPtr<IBaseFilter> source;
  if (!CreateFilter(clsid::PrimaryFileSource, source)) return kNoSource;
  // Mode 1 passes false and goes on after a failed load, so trouble with the file shows only in
  // the code of a later step. Mode 2 stops here with -1, and any answer other than S_OK counts as
  // a failure, S_FALSE included.
  const HRESULT loaded = LoadFile(source.Get(), path);
  if (load_must_succeed && loaded != S_OK) return kPreviewNoSource;
  if (!CreateFilter(clsid::CardSplitter, splitter)) return kNoSplitterOrCard;
  // Both filters exist before either is added, so a return of -1 or -2 leaves neither in the
  // graph. DirectShow requires filters to be in the graph before their pins are connected, hence
  // adding comes before ConnectDirect.
  AddFilter(context, source.Get(), nullptr);
  AddFilter(context, splitter.Get(), graph_name::TrackSwitcher);
  ComPtr<IPin> source_output = FindPin(source.Get(), {L"Output"});
  ComPtr<IPin> splitter_input = FindPin(splitter.Get(), {L"Input", L"MPEG-2 Stream"});
  if (!ConnectDirect(context, source_output.Get(), splitter_input.Get())) return kSourceToSplitter;
  AddFilter(context, context.card_filter.Get(), nullptr);
  // The count is read after the splitter's input is connected, since a splitter usually learns its
  // streams, and creates its output pins, from that connection. Callers likewise look for the
  // audio and video pins only once OpenSplitter has returned 0.
  context.audio_track_count = SplitterStreamCount(splitter);
  return 0;
}

// The checks run from the splitter towards the card, so each failure has its own code: -4 without
// an audio pin, -5 without the card's pin, -6 when the two will not join. The track count is
// corrected only after both pins are known to exist.
std::int32_t AudioToCard(BuildContext& context, IPin* audio) {
  if (!audio) return kNoAudio;
  ComPtr<IPin> card_audio = FindPin(context.card_filter.Get(), {L"Audio In"});
  if (!card_audio) return kNoCardAudioIn;
  // A splitter that reports no streams still carries the one it plays.
  if (context.audio_track_count == 0) context.audio_track_count = 1;
  return ConnectDirect(context, audio, card_audio.Get()) ? 0 : kAudioToCard.code;
}

// Callers have already checked `video`, each with its own row for a missing output. Unlike the
// audio side, a card without "Video In" has no code of its own here.
std::int32_t VideoToCard(BuildContext& context, IPin* video) {
  ComPtr<IPin> card_video = FindPin(context.card_filter.Get(), {L"Video In"});
  return ConnectDirect(context, video, card_video.Get()) ? 0 : kVideoToCard.code;
}

// The preview's first choice, Video Mixing Renderer 7; taken out again when it will not connect.
bool ConnectVmr7Preview(BuildContext& context, IBaseFilter* decoder) {
  ComPtr<IBaseFilter> renderer;
  if (!CreateFilter(clsid::VideoMixingRenderer, renderer)) return false;
  AddFilter(context, renderer.Get(), nullptr);
  ComPtr<IPin> decoder_output = FindPin(decoder, {L"Out"});
  ComPtr<IPin> input = FindPin(renderer.Get(), {L"VMR Input0"});
  if (ConnectPins(context, decoder_output.Get(), input.Get())) return true;
  // Without the removal, the unconnected mixing renderer would stay in the graph beside the Video
  // Renderer that the caller adds next. The local ComPtr keeps the filter alive until the call is
  // over.
  if (context.graph) context.graph->RemoveFilter(renderer.Get());
  return false;
}

}  // namespace

// Connects the sound first and the picture second, both straight from the splitter to the card. A
// file without audio therefore ends at -4 before its video output is looked for, and a file
// without video ends at -7 with the sound already connected.
std::int32_t BuildMpegCardDirect(BuildContext& context, const std::string& path) {
  // This recipe alone checks the card, between the prologue's detaching and its new graph.
  DetachCard(context);
  // Returning here means no new graph has been created yet. The later steps use
  // context.card_filter without testing it again.
  if (!context.card_filter) return kNoSplitterOrCard;
  CreateGraph(context);

  ComPtr<IBaseFilter> splitter;
  if (const std::int32_t code = OpenSplitter(context, path, false, splitter); code != 0) return code;
  // The ComPtr that FindPin returns is a temporary that lives until the end of the full
  // expression, so the raw pointer stays valid for the whole call to AudioToCard.
  if (const std::int32_t code = AudioToCard(context, FindPin(splitter.Get(), {L"Audio"}).Get()); code != 0) return code;
  ComPtr<IPin> video = FindPin(splitter.Get(), {L"Video"});
  if (!video) return kNoVideo;
  return VideoToCard(context, video.Get());
}

// The sound goes to the card as in mode 1, but the picture is split by a tee: Output1 feeds the
// card, Output2 a software decoder and a renderer in the host window. When the window or the tee
// is missing, the recipe falls back to the card alone, so codes -9 to -14 arise only once a tee
// exists.
std::int32_t BuildMpegCardPreview(BuildContext& context, const std::string& path) {
  GraphPrologue(context);

  ComPtr<IBaseFilter> splitter;
  if (const std::int32_t code = OpenSplitter(context, path, true, splitter); code != 0) return code;
  if (const std::int32_t code = AudioToCard(context, FindPin(splitter.Get(), {L"Audio", L"AC3"}).Get()); code != 0) {
    return code;
  }
  ComPtr<IPin> video = FindPin(splitter.Get(), {L"Video", L"Video 0", L"Video (ID 224 @ Prog# 0)"});
  if (!video) return kPreviewNoVideo;

  // Without a shown host window, or without any tee, the card alone shows the video.
  if (!context.video_handle || !context.video_watch) return VideoToCard(context, video.Get());
  ComPtr<IBaseFilter> tee;
  // The second class is tried only when the first fails. Having neither is not an error: the
  // result is then that of the direct connection, 0 or -8.
  if (!CreateFilter(clsid::InfTee, tee) && !CreateFilter(clsid::FallbackTee, tee)) {
    return VideoToCard(context, video.Get());
  }

  AddFilter(context, tee.Get(), nullptr);
  ComPtr<IPin> tee_input = FindPin(tee.Get(), {L"Input"});
  if (!ConnectDirect(context, video.Get(), tee_input.Get())) return kVideoToTee;
  ComPtr<IPin> tee_output1 = FindPin(tee.Get(), {L"Output1"});
  ComPtr<IPin> card_video = FindPin(context.card_filter.Get(), {L"Video In"});
  // The card is served before the preview branch is begun, so a later failure such as -11 is
  // returned with the card's video already connected.
  if (!ConnectDirect(context, tee_output1.Get(), card_video.Get())) return kTeeToCard;

  ComPtr<IBaseFilter> decoder;
  if (!CreateFilter(clsid::ElecardVideoDecoder, decoder) && !CreateFilter(clsid::FallbackVideoDecoder1, decoder) &&
      !CreateFilter(clsid::FallbackVideoDecoder2, decoder)) {
    return kNoDecoder;
  }
  AddFilter(context, decoder.Get(), nullptr);
  // "Output2" is looked up only after Output1 is connected, because the Infinite Tee offers a
  // further output pin once its existing ones are in use. Moving this lookup up would risk finding
  // no pin.
  ComPtr<IPin> tee_output2 = FindPin(tee.Get(), {L"Output2"});
  ComPtr<IPin> decoder_input = FindPin(decoder.Get(), {L"In"});
  if (!ConnectDirect(context, tee_output2.Get(), decoder_input.Get())) return kTeeToDecoder;

  // False covers both a mixing renderer that cannot be created and one that will not connect. If
  // it is created but refused, it is removed, and should the Video Renderer then fail to be
  // created, the recipe returns -13.
  if (!ConnectVmr7Preview(context, decoder.Get())) {
    ComPtr<IBaseFilter> renderer;
    if (!CreateFilter(clsid::VideoRenderer, renderer)) return kNoRenderer;
    AddFilter(context, renderer.Get(), nullptr);
    ComPtr<IPin> decoder_output = FindPin(decoder.Get(), {L"Out"});
    ComPtr<IPin> renderer_input = FindPin(renderer.Get(), {L"In"});
    if (!ConnectPins(context, decoder_output.Get(), renderer_input.Get())) return kDecoderToRenderer;
  }
  // The window is attached last, when one of the two renderers is connected. video_handle is known
  // to be set, since the recipe would otherwise have left through VideoToCard.
  AttachToHostWindow(context, context.video_handle, true);
  return 0;
}

// Output mode 1 also takes every mode outside 1 to 4 (ChooseRecipe counts those as 1).
constinit const RecipeDescriptor descriptor::MpegCardDirect{
    "BuildMpegCardDirect",
    "MPEG program streams on the card, output mode 1 (and any mode outside 1 to 4)",
    kKinds,
    kModes,
    kDirectOutputModes,
    kDirectCodes,
    kDirectNeeds,
    &BuildMpegCardDirect};

// Kinds and driver modes are the same as for MpegCardDirect, so only the output mode tells the two
// apart. constinit guarantees constant initialisation, so the descriptor is ready before any
// dynamic initialiser runs.
constinit const RecipeDescriptor descriptor::MpegCardPreview{"BuildMpegCardPreview",
                                                             "MPEG program streams on the card, output mode 2",
                                                             kKinds,
                                                             kModes,
                                                             kPreviewOutputModes,
                                                             kPreviewCodes,
                                                             kPreviewNeeds,
                                                             &BuildMpegCardPreview};

}  // namespace vod
