// The four MPEG graphs of the decoder card, opened through the exports in Card mode with MPEG output
// modes 1 (card splitter), 2 (card splitter with preview), 3 (PCM to the card) and 4 (DirectSound).
#include <gtest/gtest.h>

#include "graph/building_blocks.h"
#include "graph/recipes.h"
#include "mpeg_graph_support.h"

namespace mpeg_test {
namespace {

namespace classes = sim::classes;
using recipe_test::FailLoad;
using recipe_test::NameOfClass;
using recipe_test::NoChange;
using recipe_test::Refuse;
using recipe_test::RemovePin;
using recipe_test::RenamePin;

// World changes the tables share.
// Without a graph manager nothing can be joined: the first connection fails.
void NoGraphManager(sim::World& w) { w.Remove(classes::FilterGraph); }
// Modes 1 and 2 read through this source, modes 3 and 4 through the secondary one. Removing the
// wrong one would leave a recipe untouched and its row would see code 0.
void NoPrimarySource(sim::World& w) { w.Remove(classes::PrimaryFileSource); }
void NoSecondarySource(sim::World& w) { w.Remove(classes::SecondaryFileSource); }
void NoSplitter(sim::World& w) { w.Remove(classes::CardSplitter); }
// "MPEG-2 Stream" is the second name accepted for the input, so the graph still builds. Another
// name, such as "In", ends in -3.
void SplitterInputIsMpeg2Stream(sim::World& w) { RenamePin(w, classes::CardSplitter, L"Input", L"MPEG-2 Stream"); }
// The two splitter modes differ here: the direct recipe looks for "Audio" and gives -4, while the
// preview recipe also accepts "AC3".
void SplitterAudioIsAc3(sim::World& w) { RenamePin(w, classes::CardSplitter, L"Audio", L"AC3"); }
void SplitterWithoutAudio(sim::World& w) { RemovePin(w, classes::CardSplitter, L"Audio"); }
// Together with the next change this shows how the video output is looked up: the direct recipe
// wants exactly "Video" and gives -7 for both variants, the preview recipe accepts both.
void SplitterVideoIsVideo0(sim::World& w) { RenamePin(w, classes::CardSplitter, L"Video", L"Video 0"); }
void SplitterVideoById(sim::World& w) { RenamePin(w, classes::CardSplitter, L"Video", L"Video (ID 224 @ Prog# 0)"); }
void SplitterWithoutVideo(sim::World& w) { RemovePin(w, classes::CardSplitter, L"Video"); }
// A missing pin and a refusing pin are separate failures in modes 1 and 2, -5 and -6. The PCM mode
// reports -417 for both.
void CardWithoutAudioIn(sim::World& w) { RemovePin(w, classes::CardFilter, L"Audio In"); }
void CardAudioInRefuses(sim::World& w) { Refuse(w, classes::CardFilter, L"Audio In"); }
// The code depends on who feeds the card: -8 from the splitter directly, -10 from the preview
// recipe's tee and -410 from the tee of modes 3 and 4.
void CardVideoInRefuses(sim::World& w) { Refuse(w, classes::CardFilter, L"Video In"); }
// Both have to go to leave the preview recipe without a tee. It then feeds the card straight from
// the splitter and still returns 0.
void NoTees(sim::World& w) {
  w.Remove(classes::InfTee);
  w.Remove(classes::FallbackTee);
}
void NoDemux(sim::World& w) { w.Remove(classes::MainConceptDemux); }
// A name the recipe does not know, which gives -405. The next change uses the accepted alternative
// "MPEG-2 Stream" and the graph builds.
void DemuxInputOfAnotherName(sim::World& w) { RenamePin(w, classes::MainConceptDemux, L"Input", L"Stream In"); }
void DemuxInputIsMpeg2Stream(sim::World& w) { RenamePin(w, classes::MainConceptDemux, L"Input", L"MPEG-2 Stream"); }
void DemuxWithoutVideo(sim::World& w) { RemovePin(w, classes::MainConceptDemux, L"Video"); }
// Not an error in modes 3 and 4: the open returns 0 with a track count of 0, and the preview is
// left out too.
void DemuxWithoutAudio(sim::World& w) { RemovePin(w, classes::MainConceptDemux, L"Audio"); }
void SecondarySourceRefuses(sim::World& w) { Refuse(w, classes::SecondaryFileSource, L"Output"); }
// Has a different weight in each recipe: the preview recipe goes on with the fallback tee, while
// modes 3 and 4 have no second choice and stop with -408.
void NoTee(sim::World& w) { w.Remove(classes::InfTee); }
void TeeRefuses(sim::World& w) { Refuse(w, classes::InfTee, L"Input"); }
void TwoTracksWithoutSwitcher(sim::World& w) {
  // The second output comes first in importance: with a single track no switcher is created, and
  // its removal would not be noticed.
  SetAudioOutputs(w, classes::MainConceptDemux, 2);
  w.Remove(classes::StreamSwitcher);
}
void TwoTracksSwitcherRefuses(sim::World& w) {
  SetAudioOutputs(w, classes::MainConceptDemux, 2);
  RefuseInputs(w, classes::StreamSwitcher);
}
void TwoTracksSwitcherOutputIsOutput(sim::World& w) {
  SetAudioOutputs(w, classes::MainConceptDemux, 2);
  // "Output" is accepted in place of "Out", so the two-track PCM graph still builds.
  RenamePin(w, classes::StreamSwitcher, L"Out", L"Output");
}
void TwoTracksSwitcherWithoutOutput(sim::World& w) {
  SetAudioOutputs(w, classes::MainConceptDemux, 2);
  // "Mixed" is neither of the accepted output names. The PCM mode then fails with -17, while the
  // DirectSound mode carries on without sound and returns 0.
  RenamePin(w, classes::StreamSwitcher, L"Out", L"Mixed");
}
// In the preview recipe two further decoders can step in. Modes 3 and 4 know this one alone and
// give -411 when a preview is wanted.
void NoElecard(sim::World& w) { w.Remove(classes::ElecardVideoDecoder); }
void ElecardRefuses(sim::World& w) { Refuse(w, classes::ElecardVideoDecoder, L"In"); }
void NoVideoRenderer(sim::World& w) { w.Remove(classes::VideoRenderer); }
void VideoRendererRefuses(sim::World& w) { Refuse(w, classes::VideoRenderer, L"In"); }
// The card recipes ask the Video Renderer for "In" only.
void VideoRendererInputIsVmrInput0(sim::World& w) { RenamePin(w, classes::VideoRenderer, L"In", L"VMR Input0"); }
// A splitter that reports no streams: the count becomes 1 only once the card's "Audio In" is found.
void SplitterCountsNoStreams(sim::World& w) { w.Filter(classes::CardSplitter).stream_select_count = 0; }

// After the code comes the track count, then an optional host window. The count shows where the
// recipe stopped: 0 up to -3, because the splitter's streams are counted once it has been joined
// to the source, and 1 afterwards. A failed load does not stop this recipe, unlike the preview
// recipe, which returns -1 for it.
const CodeCase kDirectCodes[] = {
    {"DefaultWorld", NoChange, 0, 1},
    {"HostWindowChangesNothing", NoChange, 0, 1, true},
    {"NoFileSource", NoPrimarySource, -1, 0},
    {"LoadIsNotTested", [](sim::World& w) { FailLoad(w, classes::PrimaryFileSource); }, 0, 1},
    {"NoSplitter", NoSplitter, -2, 0},
    {"NoGraphManager", NoGraphManager, -3, 0},
    {"SplitterInputIsMpeg2Stream", SplitterInputIsMpeg2Stream, 0, 1},
    {"SplitterInputOfAnotherName", [](sim::World& w) { RenamePin(w, classes::CardSplitter, L"Input", L"In"); }, -3, 0},
    {"SourceOutputRefuses", [](sim::World& w) { Refuse(w, classes::PrimaryFileSource, L"Output"); }, -3, 0},
    {"NoStreamsNoAudio",
     [](sim::World& w) {
       // With no streams reported, the count depends on the step reached. Here the search for the
       // splitter's "Audio" fails before the card is asked, so it stays 0.
       SplitterCountsNoStreams(w);
       SplitterWithoutAudio(w);
     },
     -4, 0},
    {"NoStreamsCardWithoutAudioIn",
     [](sim::World& w) {
       // The splitter's audio is found but the card's "Audio In" is not, so the count is still 0
       // when the recipe gives up.
       SplitterCountsNoStreams(w);
       CardWithoutAudioIn(w);
     },
     -5, 0},
    {"NoStreamsCardAudioInRefuses",
     [](sim::World& w) {
       // "Audio In" exists this time, so the count has become 1 before the join is refused. The
       // three rows together pin down the exact place of that write.
       SplitterCountsNoStreams(w);
       CardAudioInRefuses(w);
     },
     -6, 1},
    {"AudioNamedAc3", SplitterAudioIsAc3, -4, 1},
    {"NoAudio", SplitterWithoutAudio, -4, 1},
    {"CardWithoutAudioIn", CardWithoutAudioIn, -5, 1},
    {"CardAudioInRefuses", CardAudioInRefuses, -6, 1},
    {"VideoNamedVideo0", SplitterVideoIsVideo0, -7, 1},
    {"VideoNamedById", SplitterVideoById, -7, 1},
    {"NoVideo", SplitterWithoutVideo, -7, 1},
    {"CardVideoInRefuses", CardVideoInRefuses, -8, 1},
    {"CardVideoInRefusesWithHostWindow", CardVideoInRefuses, -8, 1, true},
};

class MpegCardDirectCodes : public MpegCodes {};
// The mode is the same for the whole table; a row can vary just the world and the host window.
// Each row must also release its graph on close, however early the recipe stopped.
TEST_P(MpegCardDirectCodes, EndsWithTheStepsCodeAndCloseReleasesEverything) { Run(Mode::Card, VOD_MPEG_CARD_DIRECT); }
INSTANTIATE_TEST_SUITE_P(Steps, MpegCardDirectCodes, testing::ValuesIn(kDirectCodes), recipe_test::CaseName);

// The codes up to -8 follow the direct table. From -9 on they belong to the tee, the software
// decoder and the renderer, which are built only for a shown host window, so those rows carry the
// closing `true`. The same refusal shows the fork: "CardVideoInRefuses" gives -8 without a window
// and -10 with one.
const CodeCase kPreviewCodes[] = {
    {"DefaultWorld", NoChange, 0, 1, true},
    {"NoHostWindow", NoChange, 0, 1},
    {"NoFileSource", NoPrimarySource, -1, 0},
    {"LoadFails", [](sim::World& w) { FailLoad(w, classes::PrimaryFileSource); }, -1, 0},
    {"SourceWithoutFileSourceFilter",
     [](sim::World& w) { w.Filter(classes::PrimaryFileSource).file_source_load.reset(); }, -1, 0},
    {"NoSplitter", NoSplitter, -2, 0},
    {"NoGraphManager", NoGraphManager, -3, 0, true},
    {"SplitterInputIsMpeg2Stream", SplitterInputIsMpeg2Stream, 0, 1, true},
    {"SourceOutputRefuses", [](sim::World& w) { Refuse(w, classes::PrimaryFileSource, L"Output"); }, -3, 0},
    {"AudioNamedAc3", SplitterAudioIsAc3, 0, 1, true},
    {"NoAudio", SplitterWithoutAudio, -4, 1},
    {"CardWithoutAudioIn", CardWithoutAudioIn, -5, 1},
    {"CardAudioInRefuses", CardAudioInRefuses, -6, 1},
    {"NoStreamsNoAudio",
     [](sim::World& w) {
       // Same trio of rows as for the direct recipe, since the splitter and audio steps are shared
       // and have to leave the same counts.
       SplitterCountsNoStreams(w);
       SplitterWithoutAudio(w);
     },
     -4, 0},
    {"NoStreamsCardWithoutAudioIn",
     [](sim::World& w) {
       SplitterCountsNoStreams(w);
       CardWithoutAudioIn(w);
     },
     -5, 0},
    {"NoStreamsCardAudioInRefuses",
     [](sim::World& w) {
       SplitterCountsNoStreams(w);
       CardAudioInRefuses(w);
     },
     -6, 1},
    {"VideoNamedVideo0", SplitterVideoIsVideo0, 0, 1, true},
    {"VideoNamedById", SplitterVideoById, 0, 1, true},
    {"NoVideo", SplitterWithoutVideo, -7, 1, true},
    {"CardVideoInRefusesWithoutWindow", CardVideoInRefuses, -8, 1},
    {"NoTeeCardVideoInRefuses",
     [](sim::World& w) {
       // A window is wanted, but without a tee the recipe falls back to the direct join. Its
       // refusal therefore carries the direct code -8 and not -10.
       NoTees(w);
       CardVideoInRefuses(w);
     },
     -8, 1, true},
    {"NoTee", NoTees, 0, 1, true},
    {"FallbackTee", NoTee, 0, 1, true},
    {"TeeRefuses", TeeRefuses, -9, 1, true},
    {"CardVideoInRefusesBehindTheTee", CardVideoInRefuses, -10, 1, true},
    {"NoSoftwareDecoder",
     [](sim::World& w) {
       // All three candidates must be gone to get -11; with one left the preview is built.
       w.Remove(classes::ElecardVideoDecoder);
       w.Remove(classes::FallbackVideoDecoder1);
       w.Remove(classes::FallbackVideoDecoder2);
     },
     -11, 1, true},
    {"ThirdSoftwareDecoder",
     [](sim::World& w) {
       // Leaves the last candidate only, and that is enough for code 0. Candidates are replaced
       // when they cannot be created, not when they refuse: a refusing first decoder ends in -12.
       w.Remove(classes::ElecardVideoDecoder);
       w.Remove(classes::FallbackVideoDecoder1);
     },
     0, 1, true},
    {"DecoderRefuses", ElecardRefuses, -12, 1, true},
    {"NoRenderer",
     [](sim::World& w) {
       // Either renderer alone would do, so both are removed to reach -13.
       w.Remove(classes::VideoMixingRenderer);
       w.Remove(classes::VideoRenderer);
     },
     -13, 1, true},
    {"Vmr7RefusesAndNoVideoRenderer",
     [](sim::World& w) {
       // The mixing renderer can be created but turns down the join, which sends the recipe to the
       // Video Renderer. As that is missing, the result is -13 just as if neither were installed.
       Refuse(w, classes::VideoMixingRenderer, L"VMR Input0");
       w.Remove(classes::VideoRenderer);
     },
     -13, 1, true},
    {"VideoRendererRefuses",
     [](sim::World& w) {
       // With the first choice absent, the Video Renderer is the last resort, and its refusal
       // gives -14.
       w.Remove(classes::VideoMixingRenderer);
       VideoRendererRefuses(w);
     },
     -14, 1, true},
    {"VideoRendererWithoutIn",
     [](sim::World& w) {
       w.Remove(classes::VideoMixingRenderer);
       // The renderer is present but lacks the one input name the recipe asks for, which gives the
       // same -14 as a refusal.
       VideoRendererInputIsVmrInput0(w);
     },
     -14, 1, true},
};

class MpegCardPreviewCodes : public MpegCodes {};
// Runs with the same fixture as the direct mode; the window comes from the row, since this recipe
// builds its preview only on request.
TEST_P(MpegCardPreviewCodes, EndsWithTheStepsCodeAndCloseReleasesEverything) { Run(Mode::Card, VOD_MPEG_CARD_PREVIEW); }
INSTANTIATE_TEST_SUITE_P(Steps, MpegCardPreviewCodes, testing::ValuesIn(kPreviewCodes), recipe_test::CaseName);

// Codes down to -410 leave a count of 0, because the video reaches the card before the tracks are
// counted. Sound comes next and the preview last, so the preview failures -411 to -414 already
// show 1. Without a window the preview is skipped, and a missing preview decoder then does no
// harm.
const CodeCase kPcmCodes[] = {
    {"DefaultWorld", NoChange, 0, 1, true},
    {"NoHostWindow", NoChange, 0, 1},
    {"NoFileSource", NoSecondarySource, -1, 0},
    {"LoadFailureIsIgnored", [](sim::World& w) { FailLoad(w, classes::SecondaryFileSource); }, 0, 1, true},
    {"SourceWithoutFileSourceFilter",
     [](sim::World& w) { w.Filter(classes::SecondaryFileSource).file_source_load.reset(); }, 0, 1, true},
    {"NoDemultiplexer", NoDemux, -404, 0},
    {"DemultiplexerInputOfAnotherName", DemuxInputOfAnotherName, -405, 0},
    {"DemultiplexerInputIsMpeg2Stream", DemuxInputIsMpeg2Stream, 0, 1, true},
    {"SourceOutputRefuses", SecondarySourceRefuses, -406, 0},
    {"NoGraphManager", NoGraphManager, -406, 0, true},
    {"NoVideoOutput", DemuxWithoutVideo, -407, 0},
    {"NoTee", NoTee, -408, 0},
    {"TeeRefuses", TeeRefuses, -409, 0},
    {"CardVideoInRefuses", CardVideoInRefuses, -410, 0},
    {"TwoTracksWithoutSwitcher", TwoTracksWithoutSwitcher, -415, 2},
    {"TwoTracksSwitcherRefuses", TwoTracksSwitcherRefuses, -416, 2},
    {"TwoTracksSwitcherOutputIsOutput", TwoTracksSwitcherOutputIsOutput, 0, 2, true},
    {"TwoTracksSwitcherWithoutOutput", TwoTracksSwitcherWithoutOutput, -17, 2},
    {"NoSwapper", [](sim::World& w) { w.Remove(classes::PcmSwapper); }, -18, 1},
    {"SwapperRefuses", [](sim::World& w) { Refuse(w, classes::PcmSwapper, L"Input"); }, -17, 1},
    {"CardAudioInRefuses", CardAudioInRefuses, -417, 1},
    {"CardWithoutAudioIn", CardWithoutAudioIn, -417, 1},
    {"NoPreviewDecoder", NoElecard, -411, 1, true},
    {"NoPreviewDecoderWithoutWindow", NoElecard, 0, 1},
    {"PreviewDecoderRefuses", ElecardRefuses, -412, 1, true},
    {"NoPreviewRenderer", NoVideoRenderer, -413, 1, true},
    {"PreviewRendererRefuses", VideoRendererRefuses, -414, 1, true},
    {"PreviewRendererWithoutIn", VideoRendererInputIsVmrInput0, -414, 1, true},
    {"NoAudioNoPreview",
     [](sim::World& w) {
       // Both changes together prove that the recipe is finished once it finds no audio: if it
       // went on to the preview, the missing decoder would give -411 instead of 0.
       DemuxWithoutAudio(w);
       NoElecard(w);
     },
     0, 0, true},
};

class MpegCardPcmCodes : public MpegCodes {};
TEST_P(MpegCardPcmCodes, EndsWithTheStepsCodeAndCloseReleasesEverything) { Run(Mode::Card, VOD_MPEG_CARD_PCM); }
INSTANTIATE_TEST_SUITE_P(Steps, MpegCardPcmCodes, testing::ValuesIn(kPcmCodes), recipe_test::CaseName);

// Follows the PCM table as far as the switcher, where -415 and -416 are still errors. After that,
// sound is optional: a missing or refusing sound renderer, or a switcher without a usable output,
// ends in 0. The PCM chain's swapper and the card's "Audio In" play no part, so removing them
// changes nothing.
const CodeCase kDirectSoundCodes[] = {
    {"DefaultWorld", NoChange, 0, 1, true},
    {"NoFileSource", NoSecondarySource, -1, 0},
    {"LoadFailureIsIgnored", [](sim::World& w) { FailLoad(w, classes::SecondaryFileSource); }, 0, 1, true},
    {"NoDemultiplexer", NoDemux, -404, 0},
    {"DemultiplexerInputOfAnotherName", DemuxInputOfAnotherName, -405, 0},
    {"DemultiplexerInputIsMpeg2Stream", DemuxInputIsMpeg2Stream, 0, 1, true},
    {"SourceOutputRefuses", SecondarySourceRefuses, -406, 0},
    {"NoGraphManager", NoGraphManager, -406, 0, true},
    {"NoVideoOutput", DemuxWithoutVideo, -407, 0},
    {"NoTee", NoTee, -408, 0},
    {"TeeRefuses", TeeRefuses, -409, 0},
    {"CardVideoInRefuses", CardVideoInRefuses, -410, 0},
    {"TwoTracksWithoutSwitcher", TwoTracksWithoutSwitcher, -415, 2},
    {"TwoTracksSwitcherRefuses", TwoTracksSwitcherRefuses, -416, 2},
    {"TwoTracksSwitcherWithoutOutput", TwoTracksSwitcherWithoutOutput, 0, 2, true},
    {"NoDirectSoundRenderer", [](sim::World& w) { w.Remove(classes::DSoundRender); }, 0, 1, true},
    {"DirectSoundRendererRefuses",
     [](sim::World& w) { Refuse(w, classes::DSoundRender, L"Audio Input pin (rendered)"); }, 0, 1, true},
    {"NoSwapperNeeded", [](sim::World& w) { w.Remove(classes::PcmSwapper); }, 0, 1, true},
    {"CardAudioInIsNotUsed", CardWithoutAudioIn, 0, 1, true},
    {"NoPreviewDecoder", NoElecard, -411, 1, true},
    {"PreviewDecoderRefuses", ElecardRefuses, -412, 1, true},
    {"NoPreviewRenderer", NoVideoRenderer, -413, 1, true},
    {"PreviewRendererRefuses", VideoRendererRefuses, -414, 1, true},
    {"PreviewRendererWithoutIn", VideoRendererInputIsVmrInput0, -414, 1, true},
};

class MpegCardDirectSoundCodes : public MpegCodes {};
// The last of the four code tables. It shares its world changes with the PCM table, so a changed
// helper above affects the expectations of both.
TEST_P(MpegCardDirectSoundCodes, EndsWithTheStepsCodeAndCloseReleasesEverything) {
  Run(Mode::Card, VOD_MPEG_CARD_DIRECTSOUND);
}
INSTANTIATE_TEST_SUITE_P(Steps, MpegCardDirectSoundCodes, testing::ValuesIn(kDirectSoundCodes), recipe_test::CaseName);

// The card splitter fed from the file and feeding the card's audio: the part modes 1 and 2 share.
const std::vector<std::string> kSplitterToCard = {
    "CoCreateInstance Filter Graph Manager ctx=1 = S_OK",
    "CoCreateInstance PrimaryFileSource ctx=1 = S_OK",
    "\"PrimaryFileSource\".Load(\"<path>\") = S_OK",
    "CoCreateInstance CardSplitter ctx=1 = S_OK",
    "AddFilter \"PrimaryFileSource\" PrimaryFileSource",
    "AddFilter \"Track Switcher\" CardSplitter",
    "ConnectDirect \"PrimaryFileSource\".\"Output\" -> \"Track Switcher\".\"Input\" = S_OK",
    "AddFilter \"CardFilter\" CardFilter",
    "ConnectDirect \"Track Switcher\".\"Audio\" -> \"CardFilter\".\"Audio In\" = S_OK",
};
// Source, demultiplexer, card and tee with the video on the card: the part modes 3 and 4 share.
const std::vector<std::string> kDemuxVideoToCard = {
    "CoCreateInstance Filter Graph Manager ctx=1 = S_OK",
    "CoCreateInstance SecondaryFileSource ctx=1 = S_OK",
    "\"SecondaryFileSource\".Load(\"<path>\") = S_OK",
    "CoCreateInstance MainConceptDemux ctx=1 = S_OK",
    "AddFilter \"MPG_Source_0\" SecondaryFileSource",
    "AddFilter \"MainConcept_Demultiplexer\" MainConceptDemux",
    "ConnectDirect \"MPG_Source_0\".\"Output\" -> \"MainConcept_Demultiplexer\".\"Input\" = S_OK",
    "AddFilter \"Sigma_Designs_MPEG_2_hardware\" CardFilter",
    "CoCreateInstance Infinite Pin Tee ctx=1 = S_OK",
    "AddFilter \"VideoTee\" Infinite Pin Tee",
    "ConnectDirect \"MainConcept_Demultiplexer\".\"Video\" -> \"VideoTee\".\"Input\" = S_OK",
    "ConnectDirect \"VideoTee\".\"Output1\" -> \"Sigma_Designs_MPEG_2_hardware\".\"Video In\" = S_OK",
};
// The preview tail of modes 3 and 4. The decoder hangs on the tee's second output by a direct
// join, while the renderer is joined with `Connect`. The label "Vod_Video_VMRRender" is given to a
// plain Video Renderer here.
const std::vector<std::string> kDemuxPreview = {
    "CoCreateInstance ElecardVideoDecoder ctx=1 = S_OK",
    "AddFilter \"Elecard_Video_Decoder\" ElecardVideoDecoder",
    "ConnectDirect \"VideoTee\".\"Output2\" -> \"Elecard_Video_Decoder\".\"In\" = S_OK",
    "CoCreateInstance Video Renderer ctx=1 = S_OK",
    "AddFilter \"Vod_Video_VMRRender\" Video Renderer",
    "Connect \"Elecard_Video_Decoder\".\"Out\" -> \"Vod_Video_VMRRender\".\"In\" = S_OK",
};
// `first` is the output that goes to "Input 1". The PCM row passes "Audio 2" and "Audio 1", the
// DirectSound row the reverse. The `std::string` at the front of the joined lines is needed, as
// two plain literals or pointers cannot be added.
std::vector<std::string> TwoTracksInto(const char* first, const char* second) {
  return {
      "CoCreateInstance StreamSwitcher ctx=1 = S_OK",
      "AddFilter \"Track Switcher\" StreamSwitcher",
      std::string("Connect \"MainConcept_Demultiplexer\".\"") + first + "\" -> \"Track Switcher\".\"Input 1\" = S_OK",
      std::string("Connect \"MainConcept_Demultiplexer\".\"") + second + "\" -> \"Track Switcher\".\"Input 2\" = S_OK",
  };
}
// Gives the demultiplexer two audio outputs, which the expected lines name "Audio 1" and "Audio
// 2".
void TwoTracks(sim::World& w) { SetAudioOutputs(w, classes::MainConceptDemux, 2); }

// Each row calls a recipe function directly and lists the creations, loads, additions, joins and
// removals it must perform, in order. `Steps` strings the shared parts and the row's own lines
// together while the table is initialised. The shared vectors must therefore stay defined above
// it: objects in one source file are initialised from top to bottom, and a vector further down
// would still be empty.
const BuildCase kCardPaths[] = {
    {"DirectSplitterToCard", Mode::Card, vod::BuildMpegCardDirect,
     Steps({kSplitterToCard, {"ConnectDirect \"Track Switcher\".\"Video\" -> \"CardFilter\".\"Video In\" = S_OK"}}),
     NoChange, true},
    {"PreviewThroughTheTee",
     Mode::Card,
     vod::BuildMpegCardPreview,
     Steps({kSplitterToCard,
            {
                "CoCreateInstance Infinite Pin Tee ctx=1 = S_OK",
                "AddFilter \"Infinite Pin Tee\" Infinite Pin Tee",
                "ConnectDirect \"Track Switcher\".\"Video\" -> \"Infinite Pin Tee\".\"Input\" = S_OK",
                "ConnectDirect \"Infinite Pin Tee\".\"Output1\" -> \"CardFilter\".\"Video In\" = S_OK",
                "CoCreateInstance ElecardVideoDecoder ctx=1 = S_OK",
                "AddFilter \"ElecardVideoDecoder\" ElecardVideoDecoder",
                "ConnectDirect \"Infinite Pin Tee\".\"Output2\" -> \"ElecardVideoDecoder\".\"In\" = S_OK",
                "CoCreateInstance Video Mixing Renderer 7 ctx=1 = S_OK",
                "AddFilter \"Video Mixing Renderer 7\" Video Mixing Renderer 7",
                "Connect \"ElecardVideoDecoder\".\"Out\" -> \"Video Mixing Renderer 7\".\"VMR Input0\" = S_OK",
            }}),
     NoChange,
     true},
    {"PreviewSecondChoices",
     Mode::Card,
     vod::BuildMpegCardPreview,
     Steps({kSplitterToCard,
            {
                NotInstalled(classes::InfTee),
                "CoCreateInstance FallbackTee ctx=1 = S_OK",
                "AddFilter \"FallbackTee\" FallbackTee",
                "ConnectDirect \"Track Switcher\".\"Video\" -> \"FallbackTee\".\"Input\" = S_OK",
                "ConnectDirect \"FallbackTee\".\"Output1\" -> \"CardFilter\".\"Video In\" = S_OK",
                NotInstalled(classes::ElecardVideoDecoder),
                "CoCreateInstance FallbackVideoDecoder1 ctx=1 = S_OK",
                "AddFilter \"FallbackVideoDecoder1\" FallbackVideoDecoder1",
                "ConnectDirect \"FallbackTee\".\"Output2\" -> \"FallbackVideoDecoder1\".\"In\" = S_OK",
                "CoCreateInstance Video Mixing Renderer 7 ctx=1 = S_OK",
                "AddFilter \"Video Mixing Renderer 7\" Video Mixing Renderer 7",
                "Connect \"FallbackVideoDecoder1\".\"Out\" -> \"Video Mixing Renderer 7\".\"VMR Input0\" = 0x80040217",
                "RemoveFilter \"Video Mixing Renderer 7\"",
                "CoCreateInstance Video Renderer ctx=1 = S_OK",
                "AddFilter \"Video Renderer\" Video Renderer",
                "Connect \"FallbackVideoDecoder1\".\"Out\" -> \"Video Renderer\".\"In\" = S_OK",
            }}),
     [](sim::World& w) {
       // Three second choices in one row: the tee and the decoder fail at creation and leave just
       // a "not installed" line, while the mixing renderer is created, added, refused and then
       // removed.
       NoTee(w);
       NoElecard(w);
       Refuse(w, classes::VideoMixingRenderer, L"VMR Input0");
     },
     true},
    // Video Mixing Renderer 7 is asked for "VMR Input0" only: an "In" of its own is not taken.
    {"PreviewLastChoices",
     Mode::Card,
     vod::BuildMpegCardPreview,
     Steps({kSplitterToCard,
            {
                "CoCreateInstance Infinite Pin Tee ctx=1 = S_OK",
                "AddFilter \"Infinite Pin Tee\" Infinite Pin Tee",
                "ConnectDirect \"Track Switcher\".\"Video\" -> \"Infinite Pin Tee\".\"Input\" = S_OK",
                "ConnectDirect \"Infinite Pin Tee\".\"Output1\" -> \"CardFilter\".\"Video In\" = S_OK",
                NotInstalled(classes::ElecardVideoDecoder),
                NotInstalled(classes::FallbackVideoDecoder1),
                "CoCreateInstance FallbackVideoDecoder2 ctx=1 = S_OK",
                "AddFilter \"FallbackVideoDecoder2\" FallbackVideoDecoder2",
                "ConnectDirect \"Infinite Pin Tee\".\"Output2\" -> \"FallbackVideoDecoder2\".\"In\" = S_OK",
                "CoCreateInstance Video Mixing Renderer 7 ctx=1 = S_OK",
                "AddFilter \"Video Mixing Renderer 7\" Video Mixing Renderer 7",
                "RemoveFilter \"Video Mixing Renderer 7\"",
                "CoCreateInstance Video Renderer ctx=1 = S_OK",
                "AddFilter \"Video Renderer\" Video Renderer",
                "Connect \"FallbackVideoDecoder2\".\"Out\" -> \"Video Renderer\".\"In\" = S_OK",
            }}),
     [](sim::World& w) {
       NoElecard(w);
       w.Remove(classes::FallbackVideoDecoder1);
       // With its input renamed, the mixing renderer is added and removed with no `Connect` line
       // in between. The refusing renderer of the previous row does leave a failed `Connect`, so
       // the two lists differ in that line.
       RenamePin(w, classes::VideoMixingRenderer, L"VMR Input0", L"In");
     },
     true},
    {"PcmTwoTracksWithPreview",
     Mode::Card,
     vod::BuildMpegCardPcm,
     Steps({kDemuxVideoToCard, TwoTracksInto("Audio 2", "Audio 1"),
            {
                "CoCreateInstance PcmSwapper ctx=1 = S_OK",
                "AddFilter \"Sigma_Pcm_Swapper\" PcmSwapper",
                "Connect \"Track Switcher\".\"Out\" -> \"Sigma_Pcm_Swapper\".\"Input\" = S_OK",
                "ConnectDirect \"Sigma_Pcm_Swapper\".\"Output\" -> \"Sigma_Designs_MPEG_2_hardware\".\"Audio In\" = "
                "S_OK",
            },
            kDemuxPreview}),
     TwoTracks,
     true},
    {"PcmOneTrackNoWindow",
     Mode::Card,
     vod::BuildMpegCardPcm,
     Steps({kDemuxVideoToCard,
            {
                "CoCreateInstance PcmSwapper ctx=1 = S_OK",
                "AddFilter \"Sigma_Pcm_Swapper\" PcmSwapper",
                "Connect \"MainConcept_Demultiplexer\".\"Audio\" -> \"Sigma_Pcm_Swapper\".\"Input\" = S_OK",
                "ConnectDirect \"Sigma_Pcm_Swapper\".\"Output\" -> \"Sigma_Designs_MPEG_2_hardware\".\"Audio In\" = "
                "S_OK",
            }})},
    {"DirectSoundTwoTracksWithPreview",
     Mode::Card,
     vod::BuildMpegCardDirectSound,
     Steps({kDemuxVideoToCard, TwoTracksInto("Audio 1", "Audio 2"),
            {
                "CoCreateInstance DirectSound Renderer ctx=1 = S_OK",
                "AddFilter \"Default_DirectSound_Device\" DirectSound Renderer",
                "Connect \"Track Switcher\".\"Out\" -> \"Default_DirectSound_Device\".\"Audio Input pin (rendered)\" = "
                "S_OK",
            },
            kDemuxPreview}),
     TwoTracks,
     true},
    // Without a sound device the picture still reaches the card and the preview.
    {"DirectSoundWithoutSoundDevice", Mode::Card, vod::BuildMpegCardDirectSound,
     Steps({kDemuxVideoToCard, {NotInstalled(classes::DSoundRender)}, kDemuxPreview}),
     [](sim::World& w) { w.Remove(classes::DSoundRender); }, true},
};

class MpegCardPaths : public MpegBuildSteps {};
// Checks how the graph is built, where the tests further down check what it looks like afterwards.
TEST_P(MpegCardPaths, CreatesAddsAndConnectsInTheRecipesOrder) { Run(); }
INSTANTIATE_TEST_SUITE_P(Paths, MpegCardPaths, testing::ValuesIn(kCardPaths), RowName<BuildCase>);

class MpegCardTest : public MpegTest {
 protected:
  void StartCard() { Start(Mode::Card); }
  // Looked up by class because the label depends on the recipe: modes 1 and 2 add the card as
  // "CardFilter", modes 3 and 4 as "Sigma_Designs_MPEG_2_hardware". An empty result means that the
  // card is not in the graph.
  std::string CardName() const { return NameOfClass(Graph(), classes::CardFilter); }
};

TEST_F(MpegCardTest, DirectWithoutTheCardFilterStopsBeforeReplacingTheGraph) {
  // Soft mode leaves the engine without a card filter, which is the condition under test; the
  // assertion below confirms it.
  Start(Mode::Soft);
  ASSERT_FALSE(vod::EngineState.CardFilter);
  vod::BuildContext context = vod::EngineBuildContext(vod::EngineState);
  // Gives the engine a graph to lose. Without one, the later comparison could not show that the
  // recipe left it alone.
  vod::GraphPrologue(context);
  // Holding references keeps both old objects alive for the whole test. Otherwise a released
  // graph's address could be reused by a new one, and the pointer comparison would pass although
  // the graph had been replaced.
  const vod::ComPtr<IGraphBuilder> graph = vod::EngineState.Graph;
  const vod::ComPtr<IMediaControl> control = vod::EngineState.MediaControl;
  ASSERT_TRUE(graph);
  // Has to come after the prologue, whose own steps would otherwise show up in the empty list
  // expected below.
  platform::TheJournal().Clear();
  EXPECT_EQ(vod::BuildMpegCardDirect(context, MediaFile("movie.vob")), -2);
  EXPECT_EQ(vod::EngineState.Graph.Get(), graph.Get());
  EXPECT_EQ(vod::EngineState.MediaControl.Get(), control.Get());
  // No step at all may be recorded: the recipe has to notice the missing card before it creates
  // its new graph.
  EXPECT_EQ(BuildSteps(), std::vector<std::string>{});
}

TEST_F(MpegCardTest, PreviewWithoutAShownWindowBuildsTheDirectGraph) {
  StartCard();
  ASSERT_EQ(OpenMpeg(VOD_MPEG_CARD_DIRECT), 0);
  // Connections are listed by class, so the comparison looks at the wiring and not at the labels.
  // It is taken before the close, while the graph still exists.
  const std::vector<std::string> direct = ConnectionsByClass(Graph());
  // Two empty lists would compare equal, so the reference has to contain something.
  ASSERT_FALSE(direct.empty());
  CloseFileRm();

  SetVideoHandleRm(World().CreateHostWindow(640, 480));
  // First half of the condition: a window is set but watching is off.
  SetVideoWatchRm(0);
  ASSERT_EQ(OpenMpeg(VOD_MPEG_CARD_PREVIEW), 0);
  EXPECT_EQ(ConnectionsByClass(Graph()), direct);
  CloseFileRm();

  // Second half: watching is on but there is no window. Either one alone leaves the direct graph,
  // so a preview needs both.
  SetVideoHandleRm(nullptr);
  SetVideoWatchRm(1);
  ASSERT_EQ(OpenMpeg(VOD_MPEG_CARD_PREVIEW), 0);
  EXPECT_EQ(ConnectionsByClass(Graph()), direct);
  ExpectCloseReleasesEverything();
}

TEST_F(MpegCardTest, SplitterFeedsTheCardDirectly) {
  StartCard();
  ASSERT_EQ(OpenMpeg(VOD_MPEG_CARD_DIRECT), 0);
  const platform::GraphDescription graph = Graph();
  const std::string card = CardName();
  ASSERT_NE(card, "");
  EXPECT_TRUE(graph.HasConnection("Track Switcher", "Audio", card, "Audio In"));
  EXPECT_TRUE(graph.HasConnection("Track Switcher", "Video", card, "Video In"));
  // In this mode "Track Switcher" is the label of the card splitter itself, not of a stream
  // switcher.
  EXPECT_TRUE(graph.FindFilter("Track Switcher")->clsid == classes::CardSplitter);
  // Source, splitter and card. The exact number catches an extra filter that the connection checks
  // would miss.
  EXPECT_EQ(graph.filters.size(), 3u);
}

TEST_F(MpegCardTest, PreviewWithoutAnyTeeSendsTheVideoToTheCardOnly) {
  // The preview is wanted and a window is shown, so the missing tees are the sole reason for what
  // follows.
  NoTees(World());
  StartCard();
  WatchInHostWindow();
  ASSERT_EQ(OpenMpeg(VOD_MPEG_CARD_PREVIEW), 0);
  const platform::GraphDescription graph = Graph();
  EXPECT_TRUE(graph.HasConnection("Track Switcher", "Video", CardName(), "Video In"));
  // Neither the decoder nor either renderer may be left behind, since nothing would feed them.
  EXPECT_FALSE(graph.HasClass(classes::ElecardVideoDecoder));
  EXPECT_FALSE(graph.HasClass(classes::VideoRenderer));
  EXPECT_FALSE(graph.HasClass(classes::VideoMixingRenderer));
}

TEST_F(MpegCardTest, PreviewCopiesTheVideoThroughTheTee) {
  StartCard();
  WatchInHostWindow();
  ASSERT_EQ(OpenMpeg(VOD_MPEG_CARD_PREVIEW), 0);
  const platform::GraphDescription graph = Graph();
  // The names are fetched by class first and then used in the connection checks, so the test does
  // not depend on the labels this recipe picks.
  const std::string tee = NameOfClass(graph, classes::InfTee);
  const std::string decoder = NameOfClass(graph, classes::ElecardVideoDecoder);
  const std::string renderer = NameOfClass(graph, classes::VideoMixingRenderer);
  ASSERT_NE(tee, "");
  ASSERT_NE(decoder, "");
  ASSERT_NE(renderer, "");
  EXPECT_TRUE(graph.HasConnection("Track Switcher", "Video", tee, "Input"));
  EXPECT_TRUE(graph.HasConnection(tee, "Output1", CardName(), "Video In"));
  EXPECT_TRUE(graph.HasConnection(tee, "Output2", decoder, "In"));
  EXPECT_TRUE(graph.HasConnection(decoder, "Out", renderer, "VMR Input0"));
  // The Video Renderer is a second choice and must stay out once the mixing renderer has been
  // joined.
  EXPECT_FALSE(graph.HasClass(classes::VideoRenderer));
}

TEST_F(MpegCardTest, PreviewTakesTheVideoRendererWhenVmr7RefusesTheConnection) {
  Refuse(World(), classes::VideoMixingRenderer, L"VMR Input0");
  StartCard();
  WatchInHostWindow();
  ASSERT_EQ(OpenMpeg(VOD_MPEG_CARD_PREVIEW), 0);
  const platform::GraphDescription graph = Graph();
  // A refused renderer must be removed, not just passed over, so the count has to be 0 and not
  // merely lack a connection.
  EXPECT_EQ(graph.CountClass(classes::VideoMixingRenderer), 0);
  EXPECT_EQ(graph.CountClass(classes::VideoRenderer), 1);
  const std::string renderer = NameOfClass(graph, classes::VideoRenderer);
  // `PeerOf` answers in the form "filter.pin", hence the ".Out" added to the decoder's name.
  EXPECT_EQ(graph.PeerOf(renderer, "In"), NameOfClass(graph, classes::ElecardVideoDecoder) + ".Out");
  ExpectCloseReleasesEverything();
}

struct StreamCountCase {
  const char* name;
  std::optional<DWORD> reported;  // nullopt: the splitter offers no IAMStreamSelect
  // Expected from both splitter modes. It can differ from the reported number, as the first two
  // rows of the table show.
  std::int32_t tracks;
};
void PrintTo(const StreamCountCase& row, std::ostream* out) { *out << row.name; }

// Without the interface the recipe settles on 2. A report of 0 becomes 1 when the card's "Audio
// In" is found; 1 and 3 are taken as they are.
const StreamCountCase kStreamCounts[] = {
    {"NoStreamSelect", std::nullopt, 2}, {"CountZero", 0, 1}, {"CountOne", 1, 1}, {"CountThree", 3, 3}};

class MpegCardStreamCount : public MpegTest, public testing::WithParamInterface<StreamCountCase> {};

TEST_P(MpegCardStreamCount, TheSplittersStreamsAreTheTracks) {
  World().Filter(classes::CardSplitter).stream_select_count = GetParam().reported;
  Start(Mode::Card);
  // Both splitter modes are tried on one engine, with a close in between, because they count
  // streams in the same way.
  for (const int mpeg_mode : {VOD_MPEG_CARD_DIRECT, VOD_MPEG_CARD_PREVIEW}) {
    SCOPED_TRACE(mpeg_mode);
    // 9 is not expected by any row, so a recipe that failed to write the count would be caught. It
    // is set again on each pass because the first open overwrites it.
    vod::EngineState.AudioTrackCount = 9;
    ASSERT_EQ(OpenMpeg(mpeg_mode), 0);
    EXPECT_EQ(vod::EngineState.AudioTrackCount, GetParam().tracks);
    CloseFileRm();
  }
}

INSTANTIATE_TEST_SUITE_P(Splitters, MpegCardStreamCount, testing::ValuesIn(kStreamCounts), RowName<StreamCountCase>);

class MpegCardPreviews : public MpegTest, public testing::WithParamInterface<int> {};

TEST_P(MpegCardPreviews, PreviewFillsTheHostWindow) {
  Start(Mode::Card);
  // The size is chosen so that it can be recognised: the same 800 by 600 must come back in the
  // window position expected below.
  const HWND host = World().CreateHostWindow(800, 600);
  SetVideoHandleRm(host);
  SetVideoWatchRm(1);
  ASSERT_EQ(OpenMpeg(GetParam()), 0);
  // The journal writes the owner as a decimal number, so the handle is converted the same way
  // before comparing.
  const std::string owner = "put_Owner(" + std::to_string(reinterpret_cast<std::uintptr_t>(host)) + ")";
  const std::vector<std::string>& entries = platform::TheJournal().Entries();
  std::vector<std::string> window_calls;
  for (const std::string& entry : entries) {
    // Entries are visited in journal order, so the collected list keeps the order of the calls.
    // That order is part of the expectation.
    for (const char* call : {".put_Owner(", ".put_WindowStyle(", ".SetWindowPosition("}) {
      // The search text starts with the dot, and the + 1 skips it. What remains drops the name in
      // front, which lets one list serve the three modes although their renderers are labelled
      // differently.
      if (entry.find(call) != std::string::npos) window_calls.push_back(entry.substr(entry.find(call) + 1));
    }
  }
  // Exactly three calls: owner, style, then position. The picture starts at 0, 0 and takes the
  // host window's full size; a repeated or extra call of these kinds would fail the comparison.
  const std::vector<std::string> expected = {owner, "put_WindowStyle(0x46000000)", "SetWindowPosition(0, 0, 800, 600)"};
  EXPECT_EQ(window_calls, expected);
}

// Turns the mode into a test name, for example "Mode3" for 3. The mode numbers differ, so the
// names stay unique as GoogleTest requires.
std::string CardModeName(const testing::TestParamInfo<int>& info) { return "Mode" + std::to_string(info.param); }

// The direct mode is left out because it builds no preview and would make no window calls.
INSTANTIATE_TEST_SUITE_P(Modes, MpegCardPreviews,
                         testing::Values(VOD_MPEG_CARD_PREVIEW, VOD_MPEG_CARD_PCM, VOD_MPEG_CARD_DIRECTSOUND),
                         CardModeName);

TEST_F(MpegCardTest, NoRecipeAttachesASecondScreenWindow) {
  // Two monitors and a watched host window together: the second screen is available and a picture
  // is wanted, so its absence from the graph is the recipes' own doing.
  recipe_test::TwoMonitors(World());
  StartCard();
  WatchInHostWindow();
  for (const int mpeg_mode :
       {VOD_MPEG_CARD_DIRECT, VOD_MPEG_CARD_PREVIEW, VOD_MPEG_CARD_PCM, VOD_MPEG_CARD_DIRECTSOUND}) {
    SCOPED_TRACE(mpeg_mode);
    ASSERT_EQ(OpenMpeg(mpeg_mode), 0);
    EXPECT_FALSE(Graph().HasFilter("Second Video Window"));
    // Closes between the modes so that each graph is checked on its own.
    CloseFileRm();
  }
}

class MpegCardDemux : public MpegTest, public testing::WithParamInterface<int> {};

TEST_P(MpegCardDemux, WithoutAudioOnlyTheCardGetsTheVideo) {
  DemuxWithoutAudio(World());
  Start(Mode::Card);
  WatchInHostWindow();
  // A left-over value that the recipe has to overwrite. If it skipped the count when no audio is
  // found, the 4 would remain.
  vod::EngineState.AudioTrackCount = 4;
  ASSERT_EQ(OpenMpeg(GetParam()), 0);
  EXPECT_EQ(vod::EngineState.AudioTrackCount, 0);
  const platform::GraphDescription graph = Graph();
  EXPECT_TRUE(graph.HasConnection("MainConcept_Demultiplexer", "Video", "VideoTee", "Input"));
  EXPECT_TRUE(graph.HasConnection("VideoTee", "Output1", "Sigma_Designs_MPEG_2_hardware", "Video In"));
  // The window is watched, yet no preview is expected: without audio the recipe ends as soon as
  // the card has its picture.
  EXPECT_FALSE(graph.HasFilter("Elecard_Video_Decoder"));
  EXPECT_FALSE(graph.HasFilter("Vod_Video_VMRRender"));
  ExpectCloseReleasesEverything();
}

TEST_P(MpegCardDemux, WithoutAShownWindowTheTeesSecondOutputStaysUnused) {
  Start(Mode::Card);
  // The window is set but watching is not switched on, which is enough to leave the preview out.
  SetVideoHandleRm(World().CreateHostWindow(640, 480));
  ASSERT_EQ(OpenMpeg(GetParam()), 0);
  const platform::GraphDescription graph = Graph();
  EXPECT_TRUE(graph.HasConnection("VideoTee", "Output1", "Sigma_Designs_MPEG_2_hardware", "Video In"));
  // The tee is built regardless of the preview, so its second output exists and has to be
  // unconnected.
  EXPECT_EQ(graph.PeerOf("VideoTee", "Output2"), "");
  EXPECT_FALSE(graph.HasFilter("Elecard_Video_Decoder"));
}

TEST_P(MpegCardDemux, WatchWithoutAHostWindowBuildsNoPreview) {
  // A second monitor is present to show that watching without a host window does not send the
  // picture there either.
  recipe_test::TwoMonitors(World());
  Start(Mode::Card);
  SetVideoWatchRm(1);
  ASSERT_EQ(OpenMpeg(GetParam()), 0);
  const platform::GraphDescription graph = Graph();
  EXPECT_TRUE(graph.HasConnection("VideoTee", "Output1", "Sigma_Designs_MPEG_2_hardware", "Video In"));
  EXPECT_EQ(graph.PeerOf("VideoTee", "Output2"), "");
  EXPECT_FALSE(graph.HasFilter("Elecard_Video_Decoder"));
  EXPECT_FALSE(graph.HasFilter("Vod_Video_VMRRender"));
  EXPECT_FALSE(graph.HasFilter("Second Video Window"));
  ExpectCloseReleasesEverything();
}

TEST_P(MpegCardDemux, PreviewRunsFromTheTeesSecondOutput) {
  Start(Mode::Card);
  WatchInHostWindow();
  ASSERT_EQ(OpenMpeg(GetParam()), 0);
  const platform::GraphDescription graph = Graph();
  EXPECT_TRUE(graph.HasConnection("VideoTee", "Output2", "Elecard_Video_Decoder", "In"));
  EXPECT_TRUE(graph.HasConnection("Elecard_Video_Decoder", "Out", "Vod_Video_VMRRender", "In"));
  // The label suggests a mixing renderer, but the class must be the plain Video Renderer.
  EXPECT_TRUE(graph.FindFilter("Vod_Video_VMRRender")->clsid == classes::VideoRenderer);
  ExpectCloseReleasesEverything();
}

// The two modes that split the file with the demultiplexer; the shared labels in these tests apply
// to no other card mode.
INSTANTIATE_TEST_SUITE_P(Modes, MpegCardDemux, testing::Values(VOD_MPEG_CARD_PCM, VOD_MPEG_CARD_DIRECTSOUND),
                         CardModeName);

struct TrackOrderCase {
  const char* name;
  int mpeg_mode;
  // Listed by switcher input, so the first entry is the track behind the first input and not the
  // first track of the file.
  std::vector<std::string> feeds;  // the demultiplexer's output behind switcher inputs 1, 2, 3
};
void PrintTo(const TrackOrderCase& row, std::ostream* out) { *out << row.name; }

class MpegCardTrackOrder : public MpegTest, public testing::WithParamInterface<TrackOrderCase> {};

TEST_P(MpegCardTrackOrder, ThreeTracksFeedTheSwitcherInTheModesOrder) {
  SetAudioOutputs(World(), classes::MainConceptDemux, 3);
  // The input names come from the simulated switcher, so the test follows its pin list instead of
  // repeating the names.
  const std::vector<std::string> inputs = InputPinNames(World(), classes::StreamSwitcher);
  // Guards the indexing in the loop below, which reads three entries.
  ASSERT_GE(inputs.size(), 3u);
  Start(Mode::Card);
  ASSERT_EQ(OpenMpeg(GetParam().mpeg_mode), 0);
  const platform::GraphDescription graph = Graph();
  // Traced back to the demultiplexer rather than read from the direct neighbour, because an
  // intelligent join may put a decoder between a track and its input.
  std::vector<std::string> feeds;
  for (std::size_t i = 0; i < 3; ++i)
    feeds.push_back(OriginPin(graph, "Track Switcher", inputs[i], "MainConcept_Demultiplexer"));
  EXPECT_EQ(feeds, GetParam().feeds);
  EXPECT_EQ(vod::EngineState.AudioTrackCount, 3);
  EXPECT_TRUE(graph.FindFilter("Track Switcher")->clsid == classes::StreamSwitcher);
  ExpectCloseReleasesEverything();
}

// The modes number tracks in opposite directions. With three tracks, the first input carries
// "Audio 3" in the PCM mode and "Audio 1" in the DirectSound mode.
INSTANTIATE_TEST_SUITE_P(Modes, MpegCardTrackOrder,
                         testing::Values(TrackOrderCase{"Pcm", VOD_MPEG_CARD_PCM, {"Audio 3", "Audio 2", "Audio 1"}},
                                         TrackOrderCase{"DirectSound", VOD_MPEG_CARD_DIRECTSOUND,
                                                        {"Audio 1", "Audio 2", "Audio 3"}}),
                         RowName<TrackOrderCase>);

TEST_F(MpegCardTest, OneTrackReachesTheCardAsSwappedPcm) {
  StartCard();
  ASSERT_EQ(OpenMpeg(VOD_MPEG_CARD_PCM), 0);
  const platform::GraphDescription graph = Graph();
  // A single track goes to the swapper without a switcher, so no filter of that name exists
  // although the count is 1.
  EXPECT_FALSE(graph.HasFilter("Track Switcher"));
  EXPECT_EQ(OriginPin(graph, "Sigma_Pcm_Swapper", "Input", "MainConcept_Demultiplexer"), "Audio");
  // Read together with the line above: the sound starts at the demultiplexer's "Audio", but its
  // output is not the swapper's direct neighbour. Something was inserted on the way, which is why
  // the recipe joins these two with `Connect`.
  EXPECT_NE(graph.PeerOf("Sigma_Pcm_Swapper", "Input"), "MainConcept_Demultiplexer.Audio");
  EXPECT_TRUE(graph.HasConnection("Sigma_Pcm_Swapper", "Output", "Sigma_Designs_MPEG_2_hardware", "Audio In"));
  EXPECT_EQ(vod::EngineState.AudioTrackCount, 1);
}

TEST_F(MpegCardTest, DirectSoundTakesTheSoundAndTheCardOnlyThePicture) {
  StartCard();
  ASSERT_EQ(OpenMpeg(VOD_MPEG_CARD_DIRECTSOUND), 0);
  const platform::GraphDescription graph = Graph();
  // Again traced to its origin, so a decoder inserted in front of the sound device does not
  // matter.
  EXPECT_EQ(OriginPin(graph, "Default_DirectSound_Device", "Audio Input pin (rendered)", "MainConcept_Demultiplexer"),
            "Audio");
  // The card has the pin, but it must stay free: in this mode the sound goes to the computer's own
  // device.
  EXPECT_EQ(graph.PeerOf("Sigma_Designs_MPEG_2_hardware", "Audio In"), "");
  EXPECT_FALSE(graph.HasFilter("Sigma_Pcm_Swapper"));
  EXPECT_TRUE(graph.HasConnection("VideoTee", "Output1", "Sigma_Designs_MPEG_2_hardware", "Video In"));
}

}  // namespace
}  // namespace mpeg_test
