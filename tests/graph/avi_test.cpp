// AVI and DivX graphs: the card with its optional software preview, and software decoding.
#include <tuple>

#include "recipe_harness.h"

namespace recipe_test {
namespace {

namespace classes = sim::classes;

// A decoder output that no video renderer takes, even through the decoders intelligent Connect adds.
void UnrenderableVideo(sim::World& w) {
  // The decoder's input is left alone, so the decoder still joins its upstream and the failure
  // comes one join later. In the card preview this change gives -414, while refusing the decoder's
  // "In" gives -412.
  Pin(w, classes::DivxVideoDecoder, L"Out").types = {sim::types::kAc3Audio};
}
// The same missing pin is a success in Card mode (0, picture only) and a failure in Soft mode
// (-17).
void NoAudioPin(sim::World& w) { RemovePin(w, classes::DivxSplitter, L"Audio 1"); }

// GoogleTest ties a parameter table to the fixture class, so Card and Soft each need a class of
// their own. With one shared class, each table would run in both modes.
class AviCardCodes : public RecipeCodes {};
TEST_P(AviCardCodes, OpenGivesTheFailingStepsCode) { Run(Mode::Card, "film.avi"); }
// The rows follow the order in which the graph is built: source, splitter, video pin, preview,
// card video, sound. Each failing row breaks one step and leaves the earlier ones intact, so the
// code names that step. The number after the code is 0 when the failure lies in source, splitter
// or video, and 1 when the video part was joined, even if sound then failed. A closing true asks
// for the preview: without the tee the result is -408 with it, and 0 without it.
const CodeCase kAviCardCases[] = {
    {"Built", NoChange, 0, 1},
    {"BuiltWithPreview", NoChange, 0, 1, true},
    {"NoFileSource", [](sim::World& w) { w.Remove(classes::PrimaryFileSource); }, -401, 0},
    {"UnloadableFile", [](sim::World& w) { FailLoad(w, classes::PrimaryFileSource); }, -403, 0},
    {"NoSplitter", [](sim::World& w) { w.Remove(classes::DivxSplitter); }, -404, 0},
    {"SplitterInputNamedStream",
     [](sim::World& w) { RenamePin(w, classes::DivxSplitter, L"Input", L"MPEG-2 Stream"); }, 0, 1},
    {"SplitterWithoutInput", [](sim::World& w) { RenamePin(w, classes::DivxSplitter, L"Input", L"Sink"); }, -405, 0},
    {"SplitterRefusesSource", [](sim::World& w) { Refuse(w, classes::DivxSplitter, L"Input"); }, -406, 0},
    {"NoVideoPin", [](sim::World& w) { RenamePin(w, classes::DivxSplitter, L"Video 0", L"Picture"); }, -407, 0},
    {"PreviewWithoutTee", [](sim::World& w) { w.Remove(classes::InfTee); }, -408, 0, true},
    {"PreviewTeeRefusesVideo", [](sim::World& w) { Refuse(w, classes::DivxSplitter, L"Video 0"); }, -409, 0, true},
    {"PreviewWithoutDecoder", [](sim::World& w) { w.Remove(classes::DivxVideoDecoder); }, -411, 0, true},
    {"PreviewDecoderRefusesTee", [](sim::World& w) { Refuse(w, classes::DivxVideoDecoder, L"In"); }, -412, 0, true},
    {"PreviewWithoutRenderer", RemoveVideoRenderers, -413, 0, true},
    {"PreviewRendererRefusesPicture", UnrenderableVideo, -414, 0, true},
    {"CardRefusesVideo", [](sim::World& w) { Refuse(w, classes::CardFilter, L"Video In"); }, -8, 0},
    {"WithoutPreviewTeeIsNotNeeded", [](sim::World& w) { w.Remove(classes::InfTee); }, 0, 1},
    {"WithoutSound", NoAudioPin, 0, 1},
    {"NoAudioDecoder", [](sim::World& w) { w.Remove(classes::AudioDecoderFilter); }, -503, 1},
    {"DecoderRefusesAudio", [](sim::World& w) { Refuse(w, classes::AudioDecoderFilter, L"In"); }, -504, 1},
    {"NoPcmSwapper", [](sim::World& w) { w.Remove(classes::PcmSwapper); }, -18, 1},
    {"SwapperRefusesDecoder", [](sim::World& w) { Refuse(w, classes::PcmSwapper, L"Input"); }, -17, 1},
    {"CardRefusesAudio", [](sim::World& w) { Refuse(w, classes::CardFilter, L"Audio In"); }, -417, 1},
};
// CaseName supplies the last part of each test's name. GoogleTest needs these to be unique within
// the table and made of letters, digits and underscores, which limits what a new row may be
// called.
INSTANTIATE_TEST_SUITE_P(AviCard, AviCardCodes, ::testing::ValuesIn(kAviCardCases), CaseName);

class AviSoftCodes : public RecipeCodes {};
TEST_P(AviSoftCodes, OpenGivesTheFailingStepsCode) { Run(Mode::Soft, "film.avi"); }
// The codes keep their Card meaning but the steps come in another order: here the decoder stands
// before the tee, so -411 and -412 are reached before -408 and -409. For the same reason -409 is
// provoked by refusing the decoder's "Out", where the Card table refuses the splitter's "Video 0".
// -413 and -414 need a host window, hence the closing true. A missing sound pin ends in -17, the
// same code as a missing audio renderer.
const CodeCase kAviSoftCases[] = {
    {"Built", NoChange, 0, 1},
    {"BuiltInHostWindow", NoChange, 0, 1, true},
    {"NoFileSource", [](sim::World& w) { w.Remove(classes::PrimaryFileSource); }, -401, 0},
    {"UnloadableFile", [](sim::World& w) { FailLoad(w, classes::PrimaryFileSource); }, -403, 0},
    {"NoSplitter", [](sim::World& w) { w.Remove(classes::DivxSplitter); }, -404, 0},
    {"SplitterWithoutInput", [](sim::World& w) { RenamePin(w, classes::DivxSplitter, L"Input", L"Sink"); }, -405, 0},
    {"SplitterRefusesSource", [](sim::World& w) { Refuse(w, classes::DivxSplitter, L"Input"); }, -406, 0},
    {"NoVideoPin", [](sim::World& w) { RenamePin(w, classes::DivxSplitter, L"Video 0", L"Picture"); }, -407, 0},
    {"NoVideoDecoder", [](sim::World& w) { w.Remove(classes::DivxVideoDecoder); }, -411, 0},
    {"DecoderRefusesVideo", [](sim::World& w) { Refuse(w, classes::DivxVideoDecoder, L"In"); }, -412, 0},
    {"NoTee", [](sim::World& w) { w.Remove(classes::InfTee); }, -408, 0},
    {"TeeRefusesDecoder", [](sim::World& w) { Refuse(w, classes::DivxVideoDecoder, L"Out"); }, -409, 0},
    {"HostWindowWithoutRenderer", RemoveVideoRenderers, -413, 0, true},
    {"HostWindowRefusesPicture", UnrenderableVideo, -414, 0, true},
    {"NoAudioDecoder", [](sim::World& w) { w.Remove(classes::AudioDecoderFilter); }, -503, 1},
    {"DecoderRefusesAudio", [](sim::World& w) { Refuse(w, classes::AudioDecoderFilter, L"In"); }, -504, 1},
    {"NoChannelSelector", [](sim::World& w) { w.Remove(classes::ChannelSelector); }, -505, 1},
    {"SelectorRefusesDecoder", [](sim::World& w) { Refuse(w, classes::ChannelSelector, L"In"); }, -506, 1},
    {"SelectorOutputNamedOutput", [](sim::World& w) { RenamePin(w, classes::ChannelSelector, L"Out", L"Output"); }, 0,
     1},
    {"SelectorWithoutOutput", [](sim::World& w) { RenamePin(w, classes::ChannelSelector, L"Out", L"Pass"); }, -507, 1},
    {"NoAudioRenderer", [](sim::World& w) { w.Remove(classes::DSoundRender); }, -17, 1},
    {"WithoutSound", NoAudioPin, -17, 1},
};
INSTANTIATE_TEST_SUITE_P(AviSoft, AviSoftCodes, ::testing::ValuesIn(kAviSoftCases), CaseName);

// Which of the splitter's pins a recipe takes when it offers several of the names it knows.
struct PinChoice {
  // Forms part of the test's name, so it has to be unique in the table and free of blanks and
  // punctuation.
  const char* name;
  bool video;                         // the video group, else the audio group
  std::vector<std::wstring> offered;  // in place of the default splitter's pin of the group
  // Narrow text, compared with the narrowed entries of `offered`. It must equal exactly one of
  // them, blanks included: "Audio  1" with two blanks is a different pin from "Audio 1".
  std::string used;
};
// GoogleTest finds this overload through the type's namespace and prints the row's name in failure
// messages in place of its raw bytes.
void PrintTo(const PinChoice& row, std::ostream* out) { *out << row.name; }
// Where two names are offered, the preferred one is listed last. A recipe that took the first pin
// it knows, and not the best name, would therefore fail: {"Video 1", "Video 0"} must give "Video
// 0".
const PinChoice kPinChoices[] = {
    {"Video0BeforeVideo1", true, {L"Video 1", L"Video 0"}, "Video 0"},
    {"Video1BeforeMain0", true, {L"Main 0", L"Video 1"}, "Video 1"},
    {"Main0Alone", true, {L"Main 0"}, "Main 0"},
    {"Audio1BeforeAudio0", false, {L"Audio 0", L"Audio 1"}, "Audio 1"},
    {"Audio1WithTwoBlanks", false, {L"Audio  1"}, "Audio  1"},
    {"TwoBlanksBeforeAudio0", false, {L"Audio 0", L"Audio  1"}, "Audio  1"},
    {"Audio0Alone", false, {L"Audio 0"}, "Audio 0"},
};

// RecipeTest is already a GoogleTest fixture, so only the parameter interface is added.
// TestWithParam would bring in a second copy of the Test base class.
class AviPinChoice : public RecipeTest, public ::testing::WithParamInterface<std::tuple<PinChoice, Mode>> {};

TEST_P(AviPinChoice, TakesThePreferredNameAndLeavesTheOthers) {
  const auto& [choice, mode] = GetParam();
  // Only the pins of the group under test are replaced. The other group keeps its default pin, so
  // the graph can still be completed and Open is expected to give 0.
  OfferInstead(World(), classes::DivxSplitter, choice.video ? L"Video 0" : L"Audio 1", choice.offered);
  Start(mode);
  ASSERT_EQ(Open("film.avi"), 0);
  const auto graph = Graph();
  for (const std::wstring& offered : choice.offered) {
    const std::string name = platform::Narrow(offered);
    // Both sides are booleans: a pin must be without a peer exactly when it is not the chosen one.
    // For Video0BeforeVideo1, "Video 1" must have an empty peer and "Video 0" a non-empty one.
    EXPECT_EQ(graph.PeerOf("DIVX_Splitter", name).empty(), name != choice.used) << name << "\n" << graph.Text();
  }
  ExpectCloseReleasesEverything();
}
INSTANTIATE_TEST_SUITE_P(, AviPinChoice,
                         ::testing::Combine(::testing::ValuesIn(kPinChoices),
                                            ::testing::Values(Mode::Soft, Mode::Card)),
                         [](const auto& info) {
                           // Combine runs each of the seven rows in both modes, 14 tests in all.
                           // The row's name alone would occur twice, so the mode's name is
                           // appended to keep the test names unique.
                           return std::string(std::get<0>(info.param).name) + ModeName(std::get<1>(info.param));
                         });

// Video is joined directly, sound intelligently up to the last link to the card. Two monitors: only the
// Soft graph has a second video window.
class AviLinks : public RecipeLinks {};
// The expected entries are compared as text, result included, so a changed order, a changed manner
// of joining or a respelled filter name breaks a row.
TEST_P(AviLinks, JoinThePinsInTheStepsOrderAndManner) { Run(); }
// ConnectDirect joins two pins with nothing between them, while Connect may insert further filters
// to make the types fit. The joins to the video windows are intelligent too, although the rest of
// the video path is direct. With the preview, the tee's Output1 branch is finished up to the
// window before Output2 is joined to the card. In the Soft row Output2 goes to the second window
// instead.
const LinkCase kAviLinks[] = {
    {"CardWithoutWatch",
     Mode::Card,
     "film.avi",
     {
         R"-(ConnectDirect "MPG_Source_0"."Output" -> "DIVX_Splitter"."Input" = S_OK)-",
         R"-(ConnectDirect "DIVX_Splitter"."Video 0" -> "FSigmaMpegDecoder"."Video In" = S_OK)-",
         R"-(Connect "DIVX_Splitter"."Audio 1" -> "DIVX_Audio_Decorder"."In" = S_OK)-",
         R"-(Connect "DIVX_Audio_Decorder"."Out" -> "Sigma_Pcm_Swapper"."Input" = S_OK)-",
         R"-(ConnectDirect "Sigma_Pcm_Swapper"."Output" -> "FSigmaMpegDecoder"."Audio In" = S_OK)-",
     },
     0, NoChange, false, true},
    {"CardWithPreview",
     Mode::Card,
     "film.avi",
     {
         R"-(ConnectDirect "MPG_Source_0"."Output" -> "DIVX_Splitter"."Input" = S_OK)-",
         R"-(ConnectDirect "DIVX_Splitter"."Video 0" -> "VideoTee"."Input" = S_OK)-",
         R"-(ConnectDirect "VideoTee"."Output1" -> "DIVX_Video_Decoder"."In" = S_OK)-",
         R"-(Connect "DIVX_Video_Decoder"."Out" -> "First Video Window"."VMR Input0" = S_OK)-",
         R"-(ConnectDirect "VideoTee"."Output2" -> "FSigmaMpegDecoder"."Video In" = S_OK)-",
         R"-(Connect "DIVX_Splitter"."Audio 1" -> "DIVX_Audio_Decorder"."In" = S_OK)-",
         R"-(Connect "DIVX_Audio_Decorder"."Out" -> "Sigma_Pcm_Swapper"."Input" = S_OK)-",
         R"-(ConnectDirect "Sigma_Pcm_Swapper"."Output" -> "FSigmaMpegDecoder"."Audio In" = S_OK)-",
     },
     0, NoChange, true, true},
    {"Soft",
     Mode::Soft,
     "film.avi",
     {
         R"-(ConnectDirect "MPG_Source_0"."Output" -> "DIVX_Splitter"."Input" = S_OK)-",
         R"-(ConnectDirect "DIVX_Splitter"."Video 0" -> "DIVX_Video_Decoder"."In" = S_OK)-",
         R"-(ConnectDirect "DIVX_Video_Decoder"."Out" -> "VideoTee"."Input" = S_OK)-",
         R"-(Connect "VideoTee"."Output1" -> "First Video Window"."VMR Input0" = S_OK)-",
         R"-(Connect "VideoTee"."Output2" -> "Second Video Window"."VMR Input0" = S_OK)-",
         R"-(Connect "DIVX_Splitter"."Audio 1" -> "DIVX_Audio_Decorder"."In" = S_OK)-",
         R"-(Connect "DIVX_Audio_Decorder"."Out" -> "Track Switcher"."In" = S_OK)-",
         R"-(Connect "Track Switcher"."Out" -> "Default_DirectSound_Device"."Audio Input pin (rendered)" = S_OK)-",
     },
     0, NoChange, true, true},
};
INSTANTIATE_TEST_SUITE_P(, AviLinks, ::testing::ValuesIn(kAviLinks), LinkCaseName);

// Adds nothing to RecipeTest; it only gives the single, unparameterised tests a suite name of
// their own.
class AviGraphs : public RecipeTest {};

// The card's picture alone: a host window without watch mode, or watch mode without a host window.
struct NoPreviewCase {
  const char* name;
  bool host_window;
  bool watch;
};
void PrintTo(const NoPreviewCase& row, std::ostream* out) { *out << row.name; }
// A preview needs both a host window and watch mode. Each row supplies one of the two, so neither
// alone may bring in the preview filters.
const NoPreviewCase kNoPreviewCases[] = {{"WatchOff", true, false}, {"WatchWithoutHostWindow", false, true}};

class AviCardWithoutPreview : public RecipeTest, public ::testing::WithParamInterface<NoPreviewCase> {};

TEST_P(AviCardWithoutPreview, FeedsTheSplittersVideoStraightToTheCard) {
  // With a second monitor present, the missing second video window checked below is a result of
  // Card mode and not of the monitor count.
  TwoMonitors(World());
  Start(Mode::Card);
  // The window and the watch flag are set before Open, because Open builds the graph from them. In
  // the row without a host window, no handle is set at all.
  if (GetParam().host_window) SetVideoHandleRm(World().CreateHostWindow(640, 480));
  SetVideoWatchRm(GetParam().watch ? 1 : 0);
  ASSERT_EQ(Open("film.avi"), 0);
  const auto graph = Graph();
  EXPECT_TRUE(graph.HasConnection("MPG_Source_0", "Output", "DIVX_Splitter", "Input")) << graph.Text();
  EXPECT_TRUE(graph.HasConnection("DIVX_Splitter", "Video 0", "FSigmaMpegDecoder", "Video In")) << graph.Text();
  EXPECT_TRUE(graph.HasConnection("DIVX_Splitter", "Audio 1", "DIVX_Audio_Decorder", "In")) << graph.Text();
  EXPECT_TRUE(graph.HasConnection("DIVX_Audio_Decorder", "Out", "Sigma_Pcm_Swapper", "Input")) << graph.Text();
  EXPECT_TRUE(graph.HasConnection("Sigma_Pcm_Swapper", "Output", "FSigmaMpegDecoder", "Audio In")) << graph.Text();
  // The card takes the splitter's video as it is, so nothing has to split or decode it. The tee,
  // the DivX decoder and both windows must be absent, not merely unconnected. HasFilter looks for
  // the name in the graph, HasClass for the filter's class.
  EXPECT_FALSE(graph.HasFilter("VideoTee"));
  EXPECT_FALSE(graph.HasClass(classes::DivxVideoDecoder));
  EXPECT_FALSE(graph.HasFilter("First Video Window"));
  EXPECT_FALSE(graph.HasFilter("Second Video Window"));
  EXPECT_FALSE(graph.HasFilter("Track Switcher"));
  ExpectCloseReleasesEverything();
}
INSTANTIATE_TEST_SUITE_P(, AviCardWithoutPreview, ::testing::ValuesIn(kNoPreviewCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AviGraphs, CardWithWatchSharesTheVideoBetweenPreviewAndCard) {
  Start(Mode::Card);
  WatchInHostWindow();
  ASSERT_EQ(Open("film.avi"), 0);
  const auto graph = Graph();
  EXPECT_TRUE(graph.HasConnection("DIVX_Splitter", "Video 0", "VideoTee", "Input")) << graph.Text();
  EXPECT_TRUE(graph.HasConnection("VideoTee", "Output1", "DIVX_Video_Decoder", "In")) << graph.Text();
  EXPECT_TRUE(graph.HasConnection("VideoTee", "Output2", "FSigmaMpegDecoder", "Video In")) << graph.Text();
  // PeerOf returns "filter.pin", and rfind with start 0 gives 0 only if the text begins with the
  // given words. "First Video Window.VMR Input0" passes, as would another input of that window;
  // the dot keeps out filters with a longer name.
  EXPECT_EQ(graph.PeerOf("DIVX_Video_Decoder", "Out").rfind("First Video Window.", 0), 0u) << graph.Text();
  ExpectCloseReleasesEverything();
}

TEST_F(AviGraphs, CardPreviewThatFailsStopsBeforeTheCardJoins) {
  // The decoder accepts its input but offers a picture type the window cannot take, so the preview
  // fails at its last join, after the tee and the decoder are already in the graph.
  UnrenderableVideo(World());
  Start(Mode::Card);
  WatchInHostWindow();
  ASSERT_EQ(Open("film.avi"), -414);
  const auto graph = Graph();
  // The card joins only after the preview is complete, so its absence shows that the build stopped
  // at the failing step. The partial graph is still there to be examined after the failed Open.
  EXPECT_FALSE(graph.HasClass(classes::CardFilter)) << graph.Text();
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_CLOSED);
  // The filters left by the failed build have to be released by closing, just as those of a
  // complete graph.
  ExpectCloseReleasesEverything();
}

TEST_F(AviGraphs, CardPlaysAFileWithoutSoundAsPictureOnly) {
  NoAudioPin(World());
  Start(Mode::Card);
  ASSERT_EQ(Open("film.avi"), 0);
  const auto graph = Graph();
  EXPECT_TRUE(graph.HasConnection("DIVX_Splitter", "Video 0", "FSigmaMpegDecoder", "Video In")) << graph.Text();
  // The card is known to be in the graph from the video join above, so the empty peer really means
  // an unconnected audio input.
  EXPECT_EQ(graph.PeerOf("FSigmaMpegDecoder", "Audio In"), "");
  EXPECT_FALSE(graph.HasClass(classes::AudioDecoderFilter));
  // The count is 1 although the splitter offers no audio pin, so it cannot be used to tell whether
  // a file has sound.
  EXPECT_EQ(vod::EngineState.AudioTrackCount, 1);
  ExpectCloseReleasesEverything();
}

TEST_F(AviGraphs, SoftLeavesAnUnconnectedRendererForAFileWithoutSound) {
  NoAudioPin(World());
  Start(Mode::Soft);
  ASSERT_EQ(Open("film.avi"), -17);
  const auto graph = Graph();
  // PeerOf is also empty for a filter that is not in the graph, so the renderer's presence is
  // established first. Otherwise the next check would pass without a renderer.
  ASSERT_TRUE(graph.HasFilter("Default_DirectSound_Device")) << graph.Text();
  EXPECT_EQ(graph.PeerOf("Default_DirectSound_Device", "Audio Input pin (rendered)"), "");
  // With no audio pin to start from, the channel selector is not added either; only the renderer
  // at the end of the chain is.
  EXPECT_FALSE(graph.HasFilter("Track Switcher"));
  EXPECT_EQ(vod::EngineState.AudioTrackCount, 1);
  ExpectCloseReleasesEverything();
}

TEST_F(AviGraphs, SoftDecodesBeforeTheTeeAndSelectsChannelsBeforeTheRenderer) {
  Start(Mode::Soft);
  ASSERT_EQ(Open("film.avi"), 0);
  const auto graph = Graph();
  // One decoder feeds the tee here, so both of its outputs carry a decoded picture. The Card
  // preview has the tee before the decoder, because the card wants the undecoded video.
  EXPECT_TRUE(graph.HasConnection("DIVX_Splitter", "Video 0", "DIVX_Video_Decoder", "In")) << graph.Text();
  EXPECT_TRUE(graph.HasConnection("DIVX_Video_Decoder", "Out", "VideoTee", "Input")) << graph.Text();
  EXPECT_TRUE(graph.HasConnection("DIVX_Splitter", "Audio 1", "DIVX_Audio_Decorder", "In")) << graph.Text();
  EXPECT_TRUE(graph.HasConnection("DIVX_Audio_Decorder", "Out", "Track Switcher", "In")) << graph.Text();
  EXPECT_TRUE(graph.HasConnection("Track Switcher", "Out", "Default_DirectSound_Device", "Audio Input pin (rendered)"))
      << graph.Text();
  // Ties the name used in the joins above to the class: "Track Switcher" has to be the channel
  // selector itself, not another filter under that name.
  EXPECT_EQ(NameOfClass(graph, classes::ChannelSelector), "Track Switcher");
  EXPECT_FALSE(graph.HasClass(classes::CardFilter));
  ExpectCloseReleasesEverything();
}

// The system clock becomes the reference clock after an AVI or DivX open in Card mode only.
struct ClockCase {
  const char* name;
  const char* file;
  Mode mode;
  bool system_clock;
};
void PrintTo(const ClockCase& row, std::ostream* out) { *out << row.name; }
// Each extension runs in both modes, so the table shows that the mode decides about the clock and
// the extension does not.
const ClockCase kClockCases[] = {
    {"AviCard", "film.avi", Mode::Card, true},
    {"DivxCard", "film.divx", Mode::Card, true},
    {"AviSoft", "film.avi", Mode::Soft, false},
    {"DivxSoft", "film.divx", Mode::Soft, false},
};

class AviClock : public RecipeTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(AviClock, SystemClockFollowsTheDriverMode) {
  const ClockCase& row = GetParam();
  Start(row.mode);
  // Cleared after Start and before Open, so that only calls made while opening are counted.
  platform::TheJournal().Clear();
  ASSERT_EQ(Open(row.file), 0);
  const auto sync = platform::TheJournal().Matching("SetSyncSource");
  if (row.system_clock) {
    // Exactly one call is required, and the check stops the test on failure because the next line
    // reads the first entry.
    ASSERT_EQ(sync.size(), 1u);
    EXPECT_TRUE(sync[0].ends_with(" = S_OK")) << sync[0];
  } else {
    // Comparing with an empty list, rather than testing for emptiness, makes a failure print the
    // unexpected calls.
    EXPECT_EQ(sync, std::vector<std::string>{});
  }
  ExpectCloseReleasesEverything();
}
INSTANTIATE_TEST_SUITE_P(, AviClock, ::testing::ValuesIn(kClockCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace recipe_test
