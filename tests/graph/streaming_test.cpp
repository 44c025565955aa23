// RealMedia and Windows Media graphs, and what every software video recipe does with the windows.
#include <tuple>

#include "recipe_harness.h"

namespace recipe_test {
namespace {

namespace classes = sim::classes;

// The splitter's pins are matched by their full names, stream number and kind together. Here the
// picture is stream 01 and the sound stream 00, which are also the streams the recipe prefers.
const std::wstring kRealVideo = L"Output 01 (Video Stream)";
const std::wstring kRealAudio = L"Output 00 (Audio Stream)";

class RealSoftCodes : public RecipeCodes {};
TEST_P(RealSoftCodes, OpenGivesTheFailingStepsCode) { Run(Mode::Soft, "clip.rm"); }
// The rows follow the build: source, splitter, picture, then sound. The codes do not fall in step
// with it, because the video decoder (-411, -412) comes before the tee (-408, -409).
// TeeRefusesDecoder sets the refusal on the decoder's output, the other end of the same link.
// HostWindowRefusesPicture gives that output an audio type instead: the link to the tee still
// succeeds, and the failure shows at the window with -414. A missing renderer and a missing sound
// pin both end in -17, so that code alone does not tell them apart.
const CodeCase kRealSoftCases[] = {
    {"Built", NoChange, 0, 1},
    {"BuiltInHostWindow", NoChange, 0, 1, true},
    {"NoFileSource", [](sim::World& w) { w.Remove(classes::PrimaryFileSource); }, -401, 0},
    {"UnloadableFile", [](sim::World& w) { FailLoad(w, classes::PrimaryFileSource); }, -403, 0},
    {"SourceWithoutFileSourceInterface",
     [](sim::World& w) { w.Filter(classes::PrimaryFileSource).file_source_load = std::nullopt; }, -403, 0},
    {"NoSplitter", [](sim::World& w) { w.Remove(classes::RealMediaSplitter); }, -404, 0},
    {"SplitterInputNamedStream",
     [](sim::World& w) { RenamePin(w, classes::RealMediaSplitter, L"Input", L"MPEG-2 Stream"); }, 0, 1},
    {"SplitterWithoutInput", [](sim::World& w) { RenamePin(w, classes::RealMediaSplitter, L"Input", L"Sink"); }, -405,
     0},
    {"SplitterRefusesSource", [](sim::World& w) { Refuse(w, classes::RealMediaSplitter, L"Input"); }, -406, 0},
    {"NoVideoPin", [](sim::World& w) { RenamePin(w, classes::RealMediaSplitter, kRealVideo, L"Output 01 (Data)"); },
     -407, 0},
    {"NoVideoDecoder", [](sim::World& w) { w.Remove(classes::RealVideoDecoder); }, -411, 0},
    {"DecoderRefusesVideo", [](sim::World& w) { Refuse(w, classes::RealVideoDecoder, L"In"); }, -412, 0},
    {"NoTee", [](sim::World& w) { w.Remove(classes::InfTee); }, -408, 0},
    {"TeeRefusesDecoder", [](sim::World& w) { Refuse(w, classes::RealVideoDecoder, L"Out"); }, -409, 0},
    {"HostWindowWithoutRenderer", RemoveVideoRenderers, -413, 0, true},
    {"HostWindowRefusesPicture",
     [](sim::World& w) { Pin(w, classes::RealVideoDecoder, L"Out").types = {sim::types::kAc3Audio}; }, -414, 0, true},
    {"NoAudioDecoder", [](sim::World& w) { w.Remove(classes::RealAudioDecoder); }, -503, 1},
    {"DecoderRefusesAudio", [](sim::World& w) { Refuse(w, classes::RealAudioDecoder, L"In"); }, -504, 1},
    {"NoChannelSelector", [](sim::World& w) { w.Remove(classes::ChannelSelector); }, -505, 1},
    {"SelectorRefusesDecoder", [](sim::World& w) { Refuse(w, classes::ChannelSelector, L"In"); }, -506, 1},
    {"SelectorWithoutOutput", [](sim::World& w) { RenamePin(w, classes::ChannelSelector, L"Out", L"Pass"); }, -507, 1},
    {"NoAudioRenderer", [](sim::World& w) { w.Remove(classes::DSoundRender); }, -17, 1},
    {"WithoutSound", [](sim::World& w) { RemovePin(w, classes::RealMediaSplitter, kRealAudio); }, -17, 1},
};
INSTANTIATE_TEST_SUITE_P(RealSoft, RealSoftCodes, ::testing::ValuesIn(kRealSoftCases), CaseName);

class WmvSoftCodes : public RecipeCodes {};
TEST_P(WmvSoftCodes, OpenGivesTheFailingStepsCode) { Run(Mode::Soft, "clip.wmv"); }
// Sound is built first here, so a failure from -503 to -507 comes before the tee is reached, and
// -511 and -512 mean that the sound chain was already complete. The tee has codes of its own in
// this recipe, while the host window shares -413 and -414 with RealMedia. WrapperRefusesAudio and
// TeeRefusesVideo set the refusal on the reader's output pins, the upstream end of the link.
const CodeCase kWmvSoftCases[] = {
    {"Built", NoChange, 0, 1},
    {"BuiltInHostWindow", NoChange, 0, 1, true},
    {"NoReader", [](sim::World& w) { w.Remove(classes::WMAsfReader); }, -501, 0},
    {"UnloadableFile", [](sim::World& w) { FailLoad(w, classes::WMAsfReader); }, -502, 0},
    {"ReaderWithoutFileSourceInterface",
     [](sim::World& w) { w.Filter(classes::WMAsfReader).file_source_load = std::nullopt; }, -502, 0},
    {"NoDmoWrapper", [](sim::World& w) { w.Remove(classes::DMOWrapperFilter); }, -503, 1},
    {"WrapperRefusesAudio", [](sim::World& w) { Refuse(w, classes::WMAsfReader, L"Raw Audio 0"); }, -504, 1},
    {"NoChannelSelector", [](sim::World& w) { w.Remove(classes::ChannelSelector); }, -505, 1},
    {"SelectorRefusesWrapper", [](sim::World& w) { Refuse(w, classes::ChannelSelector, L"In"); }, -506, 1},
    {"SelectorOutputNamedOutput", [](sim::World& w) { RenamePin(w, classes::ChannelSelector, L"Out", L"Output"); }, 0,
     1},
    {"SelectorWithoutOutput", [](sim::World& w) { RenamePin(w, classes::ChannelSelector, L"Out", L"Pass"); }, -507, 1},
    {"NoAudioRenderer", [](sim::World& w) { w.Remove(classes::DSoundRender); }, -17, 1},
    {"WithoutSound", [](sim::World& w) { RemovePin(w, classes::WMAsfReader, L"Raw Audio 0"); }, -17, 0},
    {"NoTee", [](sim::World& w) { w.Remove(classes::InfTee); }, -511, 1},
    {"TeeRefusesVideo", [](sim::World& w) { Refuse(w, classes::WMAsfReader, L"Raw Video 1"); }, -512, 1},
    {"HostWindowWithoutRenderer", RemoveVideoRenderers, -413, 1, true},
    {"HostWindowRefusesPicture",
     [](sim::World& w) { Pin(w, classes::WMAsfReader, L"Raw Video 1").types = {sim::types::kAc3Audio}; }, -414, 1,
     true},
    {"WithoutPictureNeedsNoTee",
     [](sim::World& w) {
       // Both changes are needed. Removing the tee alone gives -511, as the NoTee row shows; with
       // the picture pin gone as well the open succeeds, which proves that the tee is not asked
       // for when there is no picture.
       RemovePin(w, classes::WMAsfReader, L"Raw Video 1");
       w.Remove(classes::InfTee);
     },
     0, 1},
};
INSTANTIATE_TEST_SUITE_P(WmvSoft, WmvSoftCodes, ::testing::ValuesIn(kWmvSoftCases), CaseName);

// Which of the splitter's stream pins BuildRealSoft takes: video from stream 01 first, sound from 00.
struct StreamChoice {
  const char* name;
  // The splitter's usual pin, which the offered ones replace. The pin of the other kind stays, so
  // the rest of the graph can still be built and the open succeeds.
  std::wstring replaced;
  std::vector<std::wstring> offered;
  std::string used;
};
void PrintTo(const StreamChoice& row, std::ostream* out) { *out << row.name; }
// Each kind has two rows: one offers both streams with the preferred one last, so that taking the
// first match would fail, and one offers the second choice alone, which must then be used. The
// preferences are opposite, stream 01 for video and stream 00 for audio.
const StreamChoice kStreamChoices[] = {
    {"VideoFromStream01", kRealVideo, {L"Output 00 (Video Stream)", L"Output 01 (Video Stream)"},
     "Output 01 (Video Stream)"},
    {"VideoFromStream00Alone", kRealVideo, {L"Output 00 (Video Stream)"}, "Output 00 (Video Stream)"},
    {"AudioFromStream00", kRealAudio, {L"Output 01 (Audio Stream)", L"Output 00 (Audio Stream)"},
     "Output 00 (Audio Stream)"},
    {"AudioFromStream01Alone", kRealAudio, {L"Output 01 (Audio Stream)"}, "Output 01 (Audio Stream)"},
};

class RealStreamChoice : public RecipeTest, public ::testing::WithParamInterface<StreamChoice> {};

TEST_P(RealStreamChoice, TakesThePreferredStream) {
  const StreamChoice& choice = GetParam();
  OfferInstead(World(), classes::RealMediaSplitter, choice.replaced, choice.offered);
  Start(Mode::Soft);
  ASSERT_EQ(Open("clip.rm"), 0);
  const auto graph = Graph();
  for (const std::wstring& offered : choice.offered) {
    const std::string name = platform::Narrow(offered);
    // A pin must be unconnected exactly when it is not the expected one. For VideoFromStream01,
    // "Output 00 (Video Stream)" must have no peer and "Output 01 (Video Stream)" must have one.
    EXPECT_EQ(graph.PeerOf("RMVB_Splitter", name).empty(), name != choice.used) << name << "\n" << graph.Text();
  }
  ExpectCloseReleasesEverything();
}
// The prefix is left empty, so the tests are named after the fixture directly, as in
// RealStreamChoice.TakesThePreferredStream/VideoFromStream01.
INSTANTIATE_TEST_SUITE_P(, RealStreamChoice, ::testing::ValuesIn(kStreamChoices),
                         [](const auto& info) { return std::string(info.param.name); });

// Video is joined directly, sound intelligently. RealMedia builds its picture first, Windows Media its
// sound first; the Windows Media row has no window, so that no decoder is inserted in front of one.
class StreamingLinks : public RecipeLinks {};
TEST_P(StreamingLinks, JoinThePinsInTheStepsOrderAndManner) { Run(); }
// The raw strings use the delimiter - because pin names such as "Output 01 (Video Stream)" contain
// a closing parenthesis followed by a quote, which would end a plain raw string early.
// ConnectDirect joins two pins as they are, while Connect may put further filters between them.
// The Wmv row ends at the tee's input: with one monitor and no host window, neither output of the
// tee has anywhere to go.
const LinkCase kStreamingLinks[] = {
    {"Real",
     Mode::Soft,
     "clip.rm",
     {
         R"-(ConnectDirect "MPG_Source_0"."Output" -> "RMVB_Splitter"."Input" = S_OK)-",
         R"-(ConnectDirect "RMVB_Splitter"."Output 01 (Video Stream)" -> "RMVB_Video_Decoder"."In" = S_OK)-",
         R"-(ConnectDirect "RMVB_Video_Decoder"."Out" -> "VideoTee"."Input" = S_OK)-",
         R"-(Connect "VideoTee"."Output1" -> "First Video Window"."VMR Input0" = S_OK)-",
         R"-(Connect "VideoTee"."Output2" -> "Second Video Window"."VMR Input0" = S_OK)-",
         R"-(Connect "RMVB_Splitter"."Output 00 (Audio Stream)" -> "Real_Audio_Decorder"."In" = S_OK)-",
         R"-(Connect "Real_Audio_Decorder"."Out" -> "Track Switcher"."In" = S_OK)-",
         R"-(Connect "Track Switcher"."Out" -> "Default_DirectSound_Device"."Audio Input pin (rendered)" = S_OK)-",
     },
     0, NoChange, true, true},
    {"Wmv",
     Mode::Soft,
     "clip.wmv",
     {
         R"-(Connect "WMV_Source_0"."Raw Audio 0" -> "g_AudioDecoder"."in0" = S_OK)-",
         R"-(Connect "g_AudioDecoder"."out0" -> "Track Switcher"."In" = S_OK)-",
         R"-(Connect "Track Switcher"."Out" -> "Default_DirectSound_Device"."Audio Input pin (rendered)" = S_OK)-",
         R"-(ConnectDirect "WMV_Source_0"."Raw Video 1" -> "VideoTee"."Input" = S_OK)-",
     }},
};
INSTANTIATE_TEST_SUITE_P(, StreamingLinks, ::testing::ValuesIn(kStreamingLinks), LinkCaseName);

class StreamingGraphs : public RecipeTest {};

TEST_F(StreamingGraphs, RealDecodesBothStreamsBeforeTeeAndSelector) {
  Start(Mode::Soft);
  ASSERT_EQ(Open("clip.rm"), 0);
  const auto graph = Graph();
  EXPECT_TRUE(graph.HasConnection("MPG_Source_0", "Output", "RMVB_Splitter", "Input")) << graph.Text();
  EXPECT_TRUE(graph.HasConnection("RMVB_Splitter", "Output 01 (Video Stream)", "RMVB_Video_Decoder", "In"));
  EXPECT_TRUE(graph.HasConnection("RMVB_Video_Decoder", "Out", "VideoTee", "Input")) << graph.Text();
  EXPECT_TRUE(graph.HasConnection("RMVB_Splitter", "Output 00 (Audio Stream)", "Real_Audio_Decorder", "In"));
  EXPECT_TRUE(graph.HasConnection("Real_Audio_Decorder", "Out", "Track Switcher", "In")) << graph.Text();
  EXPECT_TRUE(graph.HasConnection("Track Switcher", "Out", "Default_DirectSound_Device", "Audio Input pin (rendered)"));
  // The name alone would not prove which filter this is, because the recipes also call the
  // StreamSwitcher of the multi-track stage "Track Switcher". The lookup by class settles it.
  EXPECT_EQ(NameOfClass(graph, classes::ChannelSelector), "Track Switcher");
  ExpectCloseReleasesEverything();
}

TEST_F(StreamingGraphs, RealWithoutSoundStandsItsPictureFirst) {
  // The world has to be changed before the open, since the recipe looks for the pin while it
  // builds.
  RemovePin(World(), classes::RealMediaSplitter, kRealAudio);
  Start(Mode::Soft);
  WatchInHostWindow();
  // The open reports the missing sound, but the graph built so far remains until the close and can
  // be inspected. The picture was finished before the sound was tried, so its window is already
  // connected.
  ASSERT_EQ(Open("clip.rm"), -17);
  const auto graph = Graph();
  EXPECT_EQ(WindowReachedFrom(graph, "VideoTee", "Output1"), "First Video Window") << graph.Text();
  EXPECT_EQ(graph.PeerOf("Default_DirectSound_Device", "Audio Input pin (rendered)"), "");
  // The count is 1 even though the splitter has no sound pin, so it cannot be read as proof that a
  // track was found.
  EXPECT_EQ(vod::EngineState.AudioTrackCount, 1);
  ExpectCloseReleasesEverything();
}

TEST_F(StreamingGraphs, WmvSoundGoesThroughTheWrapperSetUpForTheAudioDecoderObject) {
  Start(Mode::Soft);
  // Leaves just the calls of this open in the journal, so that the count of Init calls below is
  // exact.
  platform::TheJournal().Clear();
  ASSERT_EQ(Open("clip.wmv"), 0);
  const auto graph = Graph();
  EXPECT_EQ(NameOfClass(graph, classes::DMOWrapperFilter), "g_AudioDecoder");
  EXPECT_TRUE(graph.HasConnection("WMV_Source_0", "Raw Audio 0", "g_AudioDecoder", "in0")) << graph.Text();
  EXPECT_TRUE(graph.HasConnection("g_AudioDecoder", "out0", "Track Switcher", "In")) << graph.Text();
  EXPECT_TRUE(graph.HasConnection("Track Switcher", "Out", "Default_DirectSound_Device", "Audio Input pin (rendered)"));
  EXPECT_TRUE(graph.HasConnection("WMV_Source_0", "Raw Video 1", "VideoTee", "Input")) << graph.Text();
  // Set up before it joins the graph, so the journal names it by its class.
  const auto calls = platform::TheJournal().Matching("\"DMO Wrapper Filter\".Init(");
  // The wrapper is set up exactly once. This has to be an assertion, because the lines below read
  // calls[0], which does not exist in an empty list.
  ASSERT_EQ(calls.size(), 1u);
  // The wrapper is a general host for media objects, and Init tells it which object to load and in
  // which category. The two checks search the whole entry, so they prove that both identifiers
  // were passed but not in which order.
  EXPECT_NE(calls[0].find(platform::GuidText(classes::CWMADecMediaObject)), std::string::npos) << calls[0];
  EXPECT_NE(calls[0].find(platform::GuidText(classes::DMOCATEGORY_AUDIO_DECODER)), std::string::npos) << calls[0];
  ExpectCloseReleasesEverything();
}

TEST_F(StreamingGraphs, WmvWithoutPictureIsSoundOnly) {
  RemovePin(World(), classes::WMAsfReader, L"Raw Video 1");
  // With two monitors and a watched host window, a clip with a picture would get both windows.
  // That they are absent below is therefore due to the missing picture pin and not to the setup.
  TwoMonitors(World());
  Start(Mode::Soft);
  WatchInHostWindow();
  ASSERT_EQ(Open("clip.wmv"), 0);
  const auto graph = Graph();
  EXPECT_FALSE(graph.HasFilter("VideoTee")) << graph.Text();
  EXPECT_FALSE(graph.HasFilter("First Video Window"));
  EXPECT_FALSE(graph.HasFilter("Second Video Window"));
  EXPECT_TRUE(graph.HasConnection("Track Switcher", "Out", "Default_DirectSound_Device", "Audio Input pin (rendered)"));
  EXPECT_EQ(vod::EngineState.AudioTrackCount, 1);
  ExpectCloseReleasesEverything();
}

TEST_F(StreamingGraphs, WmvWithoutSoundFailsBeforeItsPicture) {
  RemovePin(World(), classes::WMAsfReader, L"Raw Audio 0");
  Start(Mode::Soft);
  WatchInHostWindow();
  // The same code as RealMedia without sound, but with the opposite result on screen: here the
  // sound comes first, so the build ends before the tee or a window exists, although a host window
  // is being watched.
  ASSERT_EQ(Open("clip.wmv"), -17);
  const auto graph = Graph();
  EXPECT_FALSE(graph.HasFilter("VideoTee")) << graph.Text();
  EXPECT_FALSE(graph.HasFilter("First Video Window"));
  EXPECT_FALSE(graph.HasClass(classes::DMOWrapperFilter));
  // The sound renderer is in the graph even though no sound pin was found, while the wrapper is
  // not. The renderer is therefore added before the step that fails, or regardless of it.
  EXPECT_TRUE(graph.HasFilter("Default_DirectSound_Device"));
  ExpectCloseReleasesEverything();
}

TEST_F(StreamingGraphs, WmvPictureIsDecodedOnceForEachWindow) {
  TwoMonitors(World());
  Start(Mode::Soft);
  WatchInHostWindow();
  ASSERT_EQ(Open("clip.wmv"), 0);
  const auto graph = Graph();
  EXPECT_EQ(WindowReachedFrom(graph, "VideoTee", "Output1"), "First Video Window") << graph.Text();
  EXPECT_EQ(WindowReachedFrom(graph, "VideoTee", "Output2"), "Second Video Window") << graph.Text();
  // The tee passes on the picture still compressed, so each branch to a window gets its own
  // decoder. WindowReachedFrom looks past these decoders, which is why the two checks above still
  // find the windows. RealMedia and its like decode before the tee instead.
  EXPECT_EQ(graph.CountClass(classes::IntermediateVideoDecoder), 2) << graph.Text();
  ExpectCloseReleasesEverything();
}

// In Card mode the card takes no part in the Windows Media, RealMedia and Matroska graphs.
struct SoftInCardCase {
  const char* name;
  const char* file;
  bool two_monitors;
};
void PrintTo(const SoftInCardCase& row, std::ostream* out) { *out << row.name; }
// The rows with one monitor and those with two differ in the second window and its form; the rest
// of the expected graph is the same.
const SoftInCardCase kSoftInCardCases[] = {
    {"Wmv", "clip.wmv", false},
    {"Real", "clip.rm", false},
    {"Rmvb", "clip.rmvb", false},
    {"Matroska", "clip.mkv", false},
    {"WmvOnTwoMonitors", "clip.wmv", true},
    {"RealOnTwoMonitors", "clip.rm", true},
    {"MatroskaOnTwoMonitors", "clip.mkv", true},
};

class SoftRecipesInCardMode : public RecipeTest, public ::testing::WithParamInterface<SoftInCardCase> {};

TEST_P(SoftRecipesInCardMode, BuildTheSoftwareGraphWithoutTheCard) {
  const SoftInCardCase& row = GetParam();
  if (row.two_monitors) TwoMonitors(World());
  Start(Mode::Card);
  ASSERT_EQ(Open(row.file), 0);
  const auto graph = Graph();
  // The mode alone does not bring the card into the graph. The checks that follow look for the
  // software chain in its place: tee, channel selector and a DirectSound renderer that something
  // feeds.
  EXPECT_FALSE(graph.HasClass(classes::CardFilter)) << graph.Text();
  EXPECT_TRUE(graph.HasFilter("VideoTee"));
  EXPECT_EQ(NameOfClass(graph, classes::ChannelSelector), "Track Switcher");
  EXPECT_NE(graph.PeerOf("Default_DirectSound_Device", "Audio Input pin (rendered)"), "");
  EXPECT_EQ(graph.HasFilter("Second Video Window"), row.two_monitors);
  // The first software recipe with video creates the second-screen form in Card mode.
  EXPECT_EQ(World().Forms().size(), row.two_monitors ? 1u : 0u);
  // The engine still holds its card filter after the open, so leaving the card out of this graph
  // does not mean giving it up.
  EXPECT_TRUE(vod::EngineState.CardFilter);
  ExpectCloseReleasesEverything();
}
INSTANTIATE_TEST_SUITE_P(, SoftRecipesInCardMode, ::testing::ValuesIn(kSoftInCardCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the tee's outputs go, for every recipe that decodes video in software.
struct WindowSetup {
  const char* name;
  bool host_window;
  bool watch;
  bool two_monitors;
  const char* output1;  // the window the tee's "Output1" reaches, "" for none
  const char* output2;
};
void PrintTo(const WindowSetup& row, std::ostream* out) { *out << row.name; }
// The host window, when there is one, takes the tee's "Output1" and the second monitor gets
// "Output2". Without a usable host window the second monitor's window moves up to "Output1" and
// "Output2" stays free. A usable host window needs both a handle and watch mode; either one alone
// gives the same result as neither.
const WindowSetup kWindowSetups[] = {
    {"NoWindowOneMonitor", false, false, false, "", ""},
    {"WatchOffOneMonitor", true, false, false, "", ""},
    {"HostWindowOneMonitor", true, true, false, "First Video Window", ""},
    {"NoWindowTwoMonitors", false, false, true, "Second Video Window", ""},
    {"WatchOffTwoMonitors", true, false, true, "Second Video Window", ""},
    {"HostWindowTwoMonitors", true, true, true, "First Video Window", "Second Video Window"},
    // Watch mode alone is not enough for the host window: without a handle there is none to fill.
    {"WatchWithoutWindowOneMonitor", false, true, false, "", ""},
    {"WatchWithoutWindowTwoMonitors", false, true, true, "Second Video Window", ""},
};
// One file for each recipe with software video. The extensions must differ, because they keep the
// test names below unique.
const char* const kSoftVideoFiles[] = {"movie.vob", "film.avi", "clip.rm", "clip.wmv", "clip.mkv"};

class VideoFanOut : public RecipeTest, public ::testing::WithParamInterface<std::tuple<WindowSetup, const char*>> {};

TEST_P(VideoFanOut, TeeOutputsFollowHostWindowAndMonitors) {
  const auto& [setup, file] = GetParam();
  if (setup.two_monitors) TwoMonitors(World());
  Start(Mode::Soft);
  // The handle is set just for the rows that have a window, but watch mode is set for all rows, so
  // that the rows with watch mode and no handle can be tested.
  if (setup.host_window) SetVideoHandleRm(World().CreateHostWindow(640, 480));
  SetVideoWatchRm(setup.watch ? 1 : 0);
  ASSERT_EQ(Open(file), 0);
  const auto graph = Graph();
  EXPECT_EQ(WindowReachedFrom(graph, "VideoTee", "Output1"), setup.output1) << graph.Text();
  EXPECT_EQ(WindowReachedFrom(graph, "VideoTee", "Output2"), setup.output2) << graph.Text();
  // The first window must exist exactly when a row expects "Output1" to reach it. The std::string
  // is needed: comparing two const char pointers with == would compare addresses and not text.
  EXPECT_EQ(graph.HasFilter("First Video Window"), std::string(setup.output1) == "First Video Window");
  // The second window depends on the monitors alone, whichever of the tee's outputs feeds it.
  EXPECT_EQ(graph.HasFilter("Second Video Window"), setup.two_monitors);
  ExpectCloseReleasesEverything();
}
// Combine pairs each of the 8 setups with each of the 5 files, which gives 40 tests.
INSTANTIATE_TEST_SUITE_P(, VideoFanOut,
                         ::testing::Combine(::testing::ValuesIn(kWindowSetups), ::testing::ValuesIn(kSoftVideoFiles)),
                         [](const auto& info) {
                           std::string file = std::get<1>(info.param);
                           // Keeps just the extension, since a test name may not contain a dot. In
                           // "movie.vob" the dot is at 5, so substr(6) gives "vob" and the test is
                           // called, for example, HostWindowOneMonitor_vob.
                           return std::string(std::get<0>(info.param).name) + "_" + file.substr(file.find('.') + 1);
                         });

}  // namespace
}  // namespace recipe_test
