// MPEG program stream on the decoder card, demultiplexed in software: the video reaches the card
// through a tee whose second output feeds the host-window preview; the audio goes to the card as
// byte-swapped PCM (output mode 3) or to the DirectSound renderer (output mode 4).
#include "graph/building_blocks.h"
#include "graph/catalogue.h"
#include "graph/recipes.h"
#include "graph/recipes/shared_rows.h"
#include "graph/recipes/splitter_steps.h"
#include "graph/stages.h"

namespace vod {

namespace {

// The two recipes share every step but the sound's way out.
constexpr CodeRow kNoSource{-1, meaning::kSourceNotCreated};
constexpr CodeRow kNoDemux{-404, meaning::kNoDemux};
constexpr CodeRow kNoDemuxInput{-405, meaning::kNoDemuxInput};
constexpr CodeRow kSourceToDemux{-406, meaning::kSourceToDemux};
constexpr CodeRow kNoDemuxVideo{-407, meaning::kNoDemuxVideo};
constexpr CodeRow kNoTee{-408, meaning::kNoTee};
constexpr CodeRow kVideoToTee{-409, meaning::kVideoToTee};
constexpr CodeRow kTeeToCard{-410, "the tee's \"Output1\" cannot be connected directly to the card's \"Video In\""};
// Covers the pin that FeedAudioTracks hands back, so the failing link lies between the track stage
// and the swapper, not at the demultiplexer.
constexpr CodeRow kSoundToSwapper{-17, "the sound cannot be connected to the swapper's \"Input\""};
constexpr CodeRow kSwapperToCard{-417, meaning::kSwapperToCard};
constexpr CodeRow kNoPreviewDecoder{-411, "the preview's video decoder cannot be created"};
// The outputs are used the other way round from the AVI card recipe: there "Output1" feeds the
// preview and "Output2" the card, so -412 names a different tee pin in each.
constexpr CodeRow kTeeToPreviewDecoder{-412,
                                       "the tee's \"Output2\" cannot be connected directly to the decoder's \"In\""};
// The preview here creates its own renderer and reports -413 or -414, where the AVI recipe goes
// through AddFirstVideoWindow and its shared host-window rows.
constexpr CodeRow kNoPreviewRenderer{-413, "the preview's Video Renderer cannot be created"};
constexpr CodeRow kPreviewDecoderToRenderer{-414, "the decoder's \"Out\" cannot be connected to the renderer's \"In\""};
// The 0 takes the place of a not-loaded code. A file that fails to load therefore has no number of
// its own and can only surface at a later step, such as kSourceToDemux (-406).
constexpr FrontCodes kFrontCodes{kNoSource, 0, kNoDemux, kNoDemuxInput, kSourceToDemux};

// The rows follow the order of the build. The preview rows come last because the preview is added
// after the sound has reached the card.
constexpr CodeRow kPcmCodes[] = {
    {0, meaning::kBuilt},
    kNoSource,
    kNoDemux,
    kNoDemuxInput,
    kSourceToDemux,
    kNoDemuxVideo,
    kNoTee,
    kVideoToTee,
    kTeeToCard,
    kNoSwitcher,
    kTrackToSwitcher,
    kNoSwapper,
    kSoundToSwapper,
    kSwapperToCard,
    kNoPreviewDecoder,
    kTeeToPreviewDecoder,
    kNoPreviewRenderer,
    kPreviewDecoderToRenderer,
};
// The sound goes to DirectSound when it can; the card plays the picture either way.
constexpr CodeRow kDirectSoundCodes[] = {
    {0, meaning::kBuilt},
    kNoSource,
    kNoDemux,
    kNoDemuxInput,
    kSourceToDemux,
    kNoDemuxVideo,
    kNoTee,
    kVideoToTee,
    kTeeToCard,
    kNoSwitcher,
    kTrackToSwitcher,
    kNoPreviewDecoder,
    kTeeToPreviewDecoder,
    kNoPreviewRenderer,
    kPreviewDecoderToRenderer,
};

constexpr MediaKind kKinds[] = {MediaKind::Vob, MediaKind::Mpg, MediaKind::Dat, MediaKind::Other};
constexpr DriverMode kModes[] = {DriverMode::Card};
// Media kinds and driver mode are the same for both recipes, so the output mode alone tells them
// apart: a Vob on the card matches BuildMpegCardPcm with 3 and BuildMpegCardDirectSound with 4.
constexpr std::int32_t kPcmOutputModes[] = {3};
constexpr std::int32_t kDirectSoundOutputModes[] = {4};
// The Elecard decoder and the Video Renderer are listed although AddPreview creates them only when
// there is a window handle and watch mode is on.
constexpr ClassNeed kPcmNeeds[] = {
    {{&clsid::SecondaryFileSource}}, {{&clsid::MainConceptDemux}}, {{&clsid::InfTee}},
    {{&clsid::StreamSwitcher}},      {{&clsid::PcmSwapper}},       {{&clsid::CardFilter}},
    {{&clsid::ElecardVideoDecoder}}, {{&clsid::VideoRenderer}},
};
// kSoundNeed replaces the PcmSwapper of the other list; the CardFilter stays because the card
// still plays the picture.
constexpr ClassNeed kDirectSoundNeeds[] = {
    {{&clsid::SecondaryFileSource}},
    {{&clsid::MainConceptDemux}},
    {{&clsid::InfTee}},
    {{&clsid::StreamSwitcher}},
    kSoundNeed,
    {{&clsid::CardFilter}},
    {{&clsid::ElecardVideoDecoder}},
    {{&clsid::VideoRenderer}},
};

// Source into the demultiplexer, the card into the graph, the first video through "VideoTee" to the
// card's "Video In".
std::int32_t VideoToCardThroughTee(BuildContext& context, const std::string& path, ComPtr<IBaseFilter>& demux,
                                   ComPtr<IBaseFilter>& tee) {
  // Load's answer is not examined (kFrontCodes): these modes go on with whatever the source offers.
  if (const std::int32_t code = SplitFile(context, path, clsid::SecondaryFileSource, clsid::MainConceptDemux,
                                          graph_name::MainConceptDemultiplexer, kFrontCodes, demux);
      code != 0) {
    return code;
  }
  // The card comes from the context and is not created here. It must be in the graph before its
  // pins are connected, since DirectShow connects only filters of the same graph.
  AddFilter(context, context.card_filter.Get(), graph_name::SigmaHardware);

  ComPtr<IPin> video;
  // The result is judged by the pin itself: video stays null when the demultiplexer offers no
  // video output, and the next line turns that into -407.
  FindPinByKind(demux.Get(), PinDirection::Output, PinKind::Video, 1, video);
  if (!video) return kNoDemuxVideo;
  if (!CreateFilter(clsid::InfTee, tee)) return kNoTee;
  AddFilter(context, tee.Get(), graph_name::VideoTee);
  ComPtr<IPin> tee_input = FindPin(tee.Get(), {L"Input"});
  if (!ConnectDirect(context, video.Get(), tee_input.Get())) return kVideoToTee;
  // "Output1" has to be connected before AddPreview runs, because the tee offers "Output2" only
  // once its first output is in use.
  ComPtr<IPin> tee_output1 = FindPin(tee.Get(), {L"Output1"});
  ComPtr<IPin> card_video = FindPin(context.card_filter.Get(), {L"Video In"});
  if (!ConnectDirect(context, tee_output1.Get(), card_video.Get())) return kTeeToCard;
  return 0;
}

// The software-decoded copy of the video in the host window, from the tee's "Output2".
std::int32_t AddPreview(BuildContext& context, IBaseFilter* tee) {
  // Without a host window or with watch mode off, this is a success and not a failure: the tee
  // simply keeps the card as its one consumer.
  if (!context.video_handle || !context.video_watch) return 0;
  ComPtr<IBaseFilter> decoder;
  if (!CreateFilter(clsid::ElecardVideoDecoder, decoder)) return kNoPreviewDecoder;
  AddFilter(context, decoder.Get(), graph_name::ElecardVideoDecoder);
  ComPtr<IPin> tee_output2 = FindPin(tee, {L"Output2"});
  ComPtr<IPin> decoder_input = FindPin(decoder.Get(), {L"In"});
  if (!ConnectDirect(context, tee_output2.Get(), decoder_input.Get())) return kTeeToPreviewDecoder;
  ComPtr<IBaseFilter> renderer;
  if (!CreateFilter(clsid::VideoRenderer, renderer)) return kNoPreviewRenderer;
  AddFilter(context, renderer.Get(), graph_name::VodVideoVmrRender);
  ComPtr<IPin> decoder_output = FindPin(decoder.Get(), {L"Out"});
  ComPtr<IPin> renderer_input = FindPin(renderer.Get(), {L"In"});
  if (!ConnectPins(context, decoder_output.Get(), renderer_input.Get())) return kPreviewDecoderToRenderer;
  // The window is attached last, when the renderer already has its input connected; the outcome of
  // this call does not affect the returned code.
  AttachToHostWindow(context, context.video_handle, true);
  return 0;
}

}  // namespace

std::int32_t BuildMpegCardPcm(BuildContext& context, const std::string& path) {
  GraphPrologue(context);

  ComPtr<IBaseFilter> demux;
  ComPtr<IBaseFilter> tee;
  // Both filters come back to the caller because the later branches start from them: the sound
  // from demux, the preview from tee.
  if (const std::int32_t code = VideoToCardThroughTee(context, path, demux, tee); code != 0) return code;

  // Reversed gives the switcher's first input the last audio output of the demultiplexer: with two
  // tracks, the second one. BuildMpegCardDirectSound passes InOrder, so the two recipes do not
  // number tracks alike.
  AudioTracks tracks = FeedAudioTracks(context, demux.Get(), TrackOrder::Reversed);
  if (tracks.code != 0) return tracks.code;
  // A stream without sound gets no preview either.
  if (tracks.count == 0) return 0;

  // Without the swapper the audio has no way into the card; the engine's code for a missing swapper.
  ComPtr<IBaseFilter> swapper;
  if (!CreateFilter(clsid::PcmSwapper, swapper)) return kNoSwapper;
  AddFilter(context, swapper.Get(), graph_name::SigmaPcmSwapper);
  ComPtr<IPin> swapper_input = FindPin(swapper.Get(), {L"Input"});
  if (!ConnectPins(context, tracks.pin.Get(), swapper_input.Get())) return kSoundToSwapper;
  ComPtr<IPin> swapper_output = FindPin(swapper.Get(), {L"Output"});
  ComPtr<IPin> card_audio = FindPin(context.card_filter.Get(), {L"Audio In"});
  // The card's second input; "Video In" was connected before the sound stage, so a failure here
  // returns -417 with the picture path already in place.
  if (!ConnectDirect(context, swapper_output.Get(), card_audio.Get())) return kSwapperToCard;

  // The preview's code becomes the recipe's code, so a missing preview decoder fails the whole
  // build with -411 even though picture and sound have reached the card.
  return AddPreview(context, tee.Get());
}

std::int32_t BuildMpegCardDirectSound(BuildContext& context, const std::string& path) {
  GraphPrologue(context);

  ComPtr<IBaseFilter> demux;
  ComPtr<IBaseFilter> tee;
  if (const std::int32_t code = VideoToCardThroughTee(context, path, demux, tee); code != 0) return code;

  AudioTracks tracks = FeedAudioTracks(context, demux.Get(), TrackOrder::InOrder);
  if (tracks.code != 0) return tracks.code;
  // With no track there is no pin to render. The build succeeds with the picture on the card
  // alone, and the preview is skipped as in BuildMpegCardPcm.
  if (tracks.count == 0) return 0;

  // The picture on the card plays on without sound when DirectSound cannot be attached.
  AddAudioRenderer(context, tracks.pin.Get());

  // Reached whether or not the renderer was attached, so lost sound does not cost the preview,
  // while a preview failure still fails the build.
  return AddPreview(context, tee.Get());
}

constinit const RecipeDescriptor descriptor::MpegCardPcm{"BuildMpegCardPcm",
                                                         "MPEG program streams on the card, output mode 3",
                                                         kKinds,
                                                         kModes,
                                                         kPcmOutputModes,
                                                         kPcmCodes,
                                                         kPcmNeeds,
                                                         &BuildMpegCardPcm};

// kDirectSoundCodes has no row for a failed DirectSound renderer because the recipe drops that
// result; a caller sees 0 in that case.
constinit const RecipeDescriptor descriptor::MpegCardDirectSound{"BuildMpegCardDirectSound",
                                                                 "MPEG program streams on the card, output mode 4",
                                                                 kKinds,
                                                                 kModes,
                                                                 kDirectSoundOutputModes,
                                                                 kDirectSoundCodes,
                                                                 kDirectSoundNeeds,
                                                                 &BuildMpegCardDirectSound};

}  // namespace vod
