// The software MPEG graph, opened through the exports in Soft mode.
#include <gtest/gtest.h>

#include "mpeg_graph_support.h"

namespace mpeg_test {
namespace {

namespace classes = sim::classes;
using recipe_test::NameOfClass;
using recipe_test::NoChange;
using recipe_test::Refuse;
using recipe_test::RemovePin;
using recipe_test::RemoveVideoRenderers;
using recipe_test::RenamePin;

// A named function, so that kSoftPaths can take it as a whole world change and rows of kSoftCodes
// can call it before a change of their own.
void TwoTracks(sim::World& w) { SetAudioOutputs(w, classes::MainConceptDemux, 2); }

// Each row gives a name, the world change, the expected result, the AudioTrackCount left behind
// and whether a host window is watched. A row without a count leaves it unchecked. The counts show
// when the engine writes it: NoGraphManager fails at -406 with 0 still there, NoAudioDecoder at
// -417 with 1 already stored. A code can cover several causes: -17 stands for a missing
// DirectSound renderer, a refusing one and a switcher without a known output name.
const CodeCase kSoftCodes[] = {
    {"DefaultWorld", NoChange, 0, 1, true},
    {"NoFileSource", [](sim::World& w) { w.Remove(classes::PrimaryFileSource); }, -401},
    {"LoadFails", [](sim::World& w) { w.Filter(classes::PrimaryFileSource).file_source_load = E_FAIL; }, -403},
    {"SourceWithoutFileSourceFilter",
     [](sim::World& w) { w.Filter(classes::PrimaryFileSource).file_source_load.reset(); }, -403},
    {"NoDemultiplexer", [](sim::World& w) { w.Remove(classes::MainConceptDemux); }, -404},
    {"DemultiplexerInputOfAnotherName",
     [](sim::World& w) { RenamePin(w, classes::MainConceptDemux, L"Input", L"Stream In"); }, -405},
    {"SourceOutputRefuses", [](sim::World& w) { Refuse(w, classes::PrimaryFileSource, L"Output"); }, -406},
    // Without a graph manager nothing can be joined: the first connection fails.
    {"NoGraphManager", [](sim::World& w) { w.Remove(classes::FilterGraph); }, -406, 0, true},
    {"NoVideoOutput", [](sim::World& w) { RemovePin(w, classes::MainConceptDemux, L"Video"); }, -407},
    {"NoVideoDecoder", [](sim::World& w) { w.Remove(classes::ElecardVideoDecoder); }, -411},
    {"VideoDecoderRefuses", [](sim::World& w) { Refuse(w, classes::ElecardVideoDecoder, L"In"); }, -412},
    {"NoTee", [](sim::World& w) { w.Remove(classes::InfTee); }, -408},
    {"TeeRefuses", [](sim::World& w) { Refuse(w, classes::InfTee, L"Input"); }, -409},
    {"NoVideoRenderer", RemoveVideoRenderers, -413, std::nullopt, true},
    {"FirstWindowRefuses", [](sim::World& w) { Refuse(w, classes::VideoMixingRenderer9, L"VMR Input0"); }, -414,
     std::nullopt, true},
    {"NoVideoRendererWithoutHostWindow", RemoveVideoRenderers, 0},
    {"SecondWindowRefuses",
     [](sim::World& w) {
       // No window is watched in this row, so the second monitor brings up only the second window
       // and the refusal lands there. The open is still expected to return 0, whereas
       // FirstWindowRefuses above ends at -414.
       recipe_test::TwoMonitors(w);
       Refuse(w, classes::VideoMixingRenderer9, L"VMR Input0");
     },
     0},
    {"TwoTracksWithoutSwitcher",
     [](sim::World& w) {
       // Two outputs are what bring the StreamSwitcher in. With the single track of the default
       // world the ChannelSelector is used instead, and removing this class would change nothing.
       // The count of 2 is expected although the open fails, so it is stored before the missing
       // switcher stops the build.
       TwoTracks(w);
       w.Remove(classes::StreamSwitcher);
     },
     -415, 2},
    {"TwoTracksSwitcherRefuses",
     [](sim::World& w) {
       // Here the switcher is still installed and fails only when a track is joined to it, so the
       // code moves from -415 to -416.
       TwoTracks(w);
       RefuseInputs(w, classes::StreamSwitcher);
     },
     -416, 2},
    {"TwoTracksSwitcherOutputNamedOutput",
     [](sim::World& w) {
       TwoTracks(w);
       RenamePin(w, classes::StreamSwitcher, L"Out", L"Output");
     },
     0, 2},
    {"TwoTracksSwitcherWithoutOutputOfItsNames",
     [](sim::World& w) {
       // The switcher's output is accepted as Out or, in the row above, as Output. Mixed matches
       // neither and gives -17, while a ChannelSelector in the same state gives -2222.
       TwoTracks(w);
       RenamePin(w, classes::StreamSwitcher, L"Out", L"Mixed");
     },
     -17, 2},
    {"NoAudioDecoder", [](sim::World& w) { w.Remove(classes::AudioDecoderFilter); }, -417, 1},
    {"AudioDecoderRefuses", [](sim::World& w) { Refuse(w, classes::AudioDecoderFilter, L"In"); }, -418},
    {"NoChannelSelector", [](sim::World& w) { w.Remove(classes::ChannelSelector); }, -419},
    {"ChannelSelectorRefuses", [](sim::World& w) { Refuse(w, classes::ChannelSelector, L"In"); }, -420},
    {"SelectorOutputNamedOutput", [](sim::World& w) { RenamePin(w, classes::ChannelSelector, L"Out", L"Output"); }, 0},
    {"SelectorWithoutOutputOfItsNames", [](sim::World& w) { RenamePin(w, classes::ChannelSelector, L"Out", L"Mixed"); },
     -2222},
    {"NoDirectSoundRenderer", [](sim::World& w) { w.Remove(classes::DSoundRender); }, -17},
    {"DirectSoundRendererRefuses",
     [](sim::World& w) { Refuse(w, classes::DSoundRender, L"Audio Input pin (rendered)"); }, -17},
};

class MpegSoftCodes : public MpegCodes {};

// Soft mode decides the recipe. The dispatch tests expect BuildMpegSoft in that mode for output
// modes -1 to 5, so passing the card's direct mode does not lead to a card graph.
TEST_P(MpegSoftCodes, EndsWithTheStepsCodeAndCloseReleasesEverything) { Run(Mode::Soft, VOD_MPEG_CARD_DIRECT); }

// CaseName makes each row's name the tail of its test name, so names must be unique within the
// table and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Steps, MpegSoftCodes, testing::ValuesIn(kSoftCodes), recipe_test::CaseName);

// Source, demultiplexer, video decoder and tee: the part every soft graph shares.
const std::vector<std::string> kSoftVideoToTee = {
    "CoCreateInstance Filter Graph Manager ctx=1 = S_OK",
    "CoCreateInstance PrimaryFileSource ctx=1 = S_OK",
    "\"PrimaryFileSource\".Load(\"<path>\") = S_OK",
    "CoCreateInstance MainConceptDemux ctx=1 = S_OK",
    "AddFilter \"MPG_Source_0\" PrimaryFileSource",
    "AddFilter \"MainConcept_Demultiplexer\" MainConceptDemux",
    "ConnectDirect \"MPG_Source_0\".\"Output\" -> \"MainConcept_Demultiplexer\".\"Input\" = S_OK",
    "CoCreateInstance ElecardVideoDecoder ctx=1 = S_OK",
    "AddFilter \"Elecard_Video_Decoder\" ElecardVideoDecoder",
    "ConnectDirect \"MainConcept_Demultiplexer\".\"Video\" -> \"Elecard_Video_Decoder\".\"In\" = S_OK",
    "CoCreateInstance Infinite Pin Tee ctx=1 = S_OK",
    "AddFilter \"VideoTee\" Infinite Pin Tee",
    "ConnectDirect \"Elecard_Video_Decoder\".\"Out\" -> \"VideoTee\".\"Input\" = S_OK",
};
// This tail fits both kinds of track switcher, because StreamSwitcher and ChannelSelector are each
// added under the name Track Switcher and both offer Out. The two step lists must stay above
// kSoftPaths: globals of one source file are initialised in order of definition, and the table
// reads them while it is built.
const std::vector<std::string> kSoundToDirectSound = {
    "CoCreateInstance DirectSound Renderer ctx=1 = S_OK",
    "AddFilter \"Default_DirectSound_Device\" DirectSound Renderer",
    "Connect \"Track Switcher\".\"Out\" -> \"Default_DirectSound_Device\".\"Audio Input pin (rendered)\" = S_OK",
};

// Each row lists its steps in order: the shared video part, then the windows, then the sound. Tee
// outputs are handed out in turn, so the second window takes Output2 when the first exists and
// Output1 when it is alone. Tracks go in backwards, Audio 2 on Input 1 and Audio 1 on Input 2.
// Without an audio pin the list stops after the window.
const BuildCase kSoftPaths[] = {
    {"TwoTracksBothWindows",
     Mode::Soft,
     vod::BuildMpegSoft,
     Steps({kSoftVideoToTee,
            {
                "CoCreateInstance Video Mixing Renderer 9 ctx=1 = S_OK",
                "AddFilter \"First Video Window\" Video Mixing Renderer 9",
                "Connect \"VideoTee\".\"Output1\" -> \"First Video Window\".\"VMR Input0\" = S_OK",
                "CoCreateInstance Video Mixing Renderer 9 ctx=1 = S_OK",
                "AddFilter \"Second Video Window\" Video Mixing Renderer 9",
                "Connect \"VideoTee\".\"Output2\" -> \"Second Video Window\".\"VMR Input0\" = S_OK",
                "CoCreateInstance StreamSwitcher ctx=1 = S_OK",
                "AddFilter \"Track Switcher\" StreamSwitcher",
                "Connect \"MainConcept_Demultiplexer\".\"Audio 2\" -> \"Track Switcher\".\"Input 1\" = S_OK",
                "Connect \"MainConcept_Demultiplexer\".\"Audio 1\" -> \"Track Switcher\".\"Input 2\" = S_OK",
            },
            kSoundToDirectSound}),
     TwoTracks,
     true,
     true},
    {"OneTrackNoWindows",
     Mode::Soft,
     vod::BuildMpegSoft,
     Steps({kSoftVideoToTee,
            {
                "CoCreateInstance AudioDecoderFilter ctx=1 = S_OK",
                "AddFilter \"AudioDecoder\" AudioDecoderFilter",
                "Connect \"MainConcept_Demultiplexer\".\"Audio\" -> \"AudioDecoder\".\"In\" = S_OK",
                "CoCreateInstance ChannelSelector ctx=1 = S_OK",
                "AddFilter \"Track Switcher\" ChannelSelector",
                "Connect \"AudioDecoder\".\"Out\" -> \"Track Switcher\".\"In\" = S_OK",
            },
            kSoundToDirectSound})},
    {"NoAudioSecondScreenOnly",
     Mode::Soft,
     vod::BuildMpegSoft,
     Steps({kSoftVideoToTee,
            {
                "CoCreateInstance Video Mixing Renderer 9 ctx=1 = S_OK",
                "AddFilter \"Second Video Window\" Video Mixing Renderer 9",
                "Connect \"VideoTee\".\"Output1\" -> \"Second Video Window\".\"VMR Input0\" = S_OK",
            }}),
     [](sim::World& w) { RemovePin(w, classes::MainConceptDemux, L"Audio"); },
     false,
     true},
};

class MpegSoftPaths : public MpegBuildSteps {};
TEST_P(MpegSoftPaths, CreatesAddsAndConnectsInTheRecipesOrder) { Run(); }
INSTANTIATE_TEST_SUITE_P(Paths, MpegSoftPaths, testing::ValuesIn(kSoftPaths), RowName<BuildCase>);

class MpegSoftTest : public MpegTest {};

// The number of outputs is both the setup and the expected AudioTrackCount. The class has to be
// compared as well, because the one-track and the two-track filter are both called Track Switcher.
struct TrackCase {
  const char* name;
  int outputs;
  CLSID track_switcher;  // GUID_NULL: no filter of that name
};
void PrintTo(const TrackCase& row, std::ostream* out) { *out << row.name; }

const TrackCase kTrackCases[] = {
    {"NoAudio", 0, GUID_NULL}, {"OneTrack", 1, classes::ChannelSelector}, {"TwoTracks", 2, classes::StreamSwitcher}};

class MpegSoftTracks : public MpegTest, public testing::WithParamInterface<TrackCase> {};

TEST_P(MpegSoftTracks, AudioTrackCountAndTrackSwitcherFollowTheAudioOutputs) {
  const TrackCase& c = GetParam();
  if (c.outputs == 0) {
    RemovePin(World(), classes::MainConceptDemux, L"Audio");
  } else {
    SetAudioOutputs(World(), classes::MainConceptDemux, c.outputs);
  }
  Start(Mode::Soft);
  // No row expects 7, so a stale value cannot pass. It is set after Start, which leaves the count
  // at 0; without it the NoAudio row would pass even if the open never wrote the count.
  vod::EngineState.AudioTrackCount = 7;
  ASSERT_EQ(OpenMpeg(VOD_MPEG_CARD_DIRECT), 0);
  EXPECT_EQ(vod::EngineState.AudioTrackCount, c.outputs);
  const platform::GraphDescription graph = Graph();
  const platform::FilterDescription* switcher = graph.FindFilter("Track Switcher");
  if (c.track_switcher == GUID_NULL) {
    EXPECT_EQ(switcher, nullptr);
    EXPECT_FALSE(graph.HasFilter("Default_DirectSound_Device"));
    // Losing the sound must not cost the picture: the video chain is still built as far as the
    // tee.
    EXPECT_TRUE(graph.HasConnection("Elecard_Video_Decoder", "Out", "VideoTee", "Input"));
  } else {
    ASSERT_NE(switcher, nullptr);
    EXPECT_TRUE(switcher->clsid == c.track_switcher);
    EXPECT_NE(graph.PeerOf("Default_DirectSound_Device", "Audio Input pin (rendered)"), "");
  }
  ExpectCloseReleasesEverything();
}

INSTANTIATE_TEST_SUITE_P(Outputs, MpegSoftTracks, testing::ValuesIn(kTrackCases), RowName<TrackCase>);

TEST_F(MpegSoftTest, OneTrackRunsThroughTheAudioDecoderAndTheChannelSelector) {
  Start(Mode::Soft);
  ASSERT_EQ(OpenMpeg(VOD_MPEG_CARD_DIRECT), 0);
  const platform::GraphDescription graph = Graph();
  EXPECT_EQ(OriginPin(graph, "AudioDecoder", "In", "MainConcept_Demultiplexer"), "Audio");
  EXPECT_EQ(OriginPin(graph, "Track Switcher", "In", "AudioDecoder"), "Out");
  EXPECT_EQ(OriginPin(graph, "Default_DirectSound_Device", "Audio Input pin (rendered)", "Track Switcher"), "Out");
  // Checked by class, since the name Track Switcher is in the graph either way.
  EXPECT_FALSE(graph.HasClass(classes::StreamSwitcher));
}

// Input i, counted from zero, gets track 3 - i: the first input gets Audio 3, the second Audio 2
// and the third Audio 1.
TEST_F(MpegSoftTest, ThreeTracksFeedTheSwitcherLastOutputFirst) {
  SetAudioOutputs(World(), classes::MainConceptDemux, 3);
  const std::vector<std::string> inputs = InputPinNames(World(), classes::StreamSwitcher);
  // Indexes 0 to 2 are read below, so fewer inputs must stop the test before an out-of-range
  // access.
  ASSERT_GE(inputs.size(), 3u);
  Start(Mode::Soft);
  ASSERT_EQ(OpenMpeg(VOD_MPEG_CARD_DIRECT), 0);
  const platform::GraphDescription graph = Graph();
  EXPECT_EQ(OriginPin(graph, "Track Switcher", inputs[0], "MainConcept_Demultiplexer"), "Audio 3");
  EXPECT_EQ(OriginPin(graph, "Track Switcher", inputs[1], "MainConcept_Demultiplexer"), "Audio 2");
  EXPECT_EQ(OriginPin(graph, "Track Switcher", inputs[2], "MainConcept_Demultiplexer"), "Audio 1");
  EXPECT_EQ(vod::EngineState.AudioTrackCount, 3);
  // Several tracks go straight from the demultiplexer to the switcher; the separate decoder
  // belongs to the one-track path.
  EXPECT_FALSE(graph.HasFilter("AudioDecoder"));
  ExpectCloseReleasesEverything();
}

// A second accepted name for the demultiplexer's input. A name that is not accepted, such as
// Stream In in kSoftCodes, ends at -405.
TEST_F(MpegSoftTest, AcceptsAnMpeg2StreamInput) {
  RenamePin(World(), classes::MainConceptDemux, L"Input", L"MPEG-2 Stream");
  Start(Mode::Soft);
  ASSERT_EQ(OpenMpeg(VOD_MPEG_CARD_DIRECT), 0);
  EXPECT_TRUE(Graph().HasConnection("MPG_Source_0", "Output", "MainConcept_Demultiplexer", "MPEG-2 Stream"));
}

struct WindowCase {
  const char* name;
  bool host_window;
  bool watch;
  bool two_monitors;
  const char* first_window_feed;   // "" when there is no first window
  const char* second_window_feed;  // "" when there is no second window
};
void PrintTo(const WindowCase& row, std::ostream* out) { *out << row.name; }

// The first window needs a host window with watch on; the second needs only a second monitor.
// Three flags would give eight rows, but the two with watch on and no host window are left out,
// because the test applies the watch flag only when there is a host window.
const WindowCase kWindowCases[] = {
    {"NoWindowOneMonitor", false, false, false, "", ""},
    {"WatchOffOneMonitor", true, false, false, "", ""},
    {"NoWindowTwoMonitors", false, false, true, "", "VideoTee.Output1"},
    {"WatchOffTwoMonitors", true, false, true, "", "VideoTee.Output1"},
    {"WindowOneMonitor", true, true, false, "VideoTee.Output1", ""},
    {"WindowTwoMonitors", true, true, true, "VideoTee.Output1", "VideoTee.Output2"},
};

class MpegSoftWindows : public MpegTest, public testing::WithParamInterface<WindowCase> {};

TEST_P(MpegSoftWindows, TheWindowsTakeTheTeeOutputsInTurn) {
  const WindowCase& c = GetParam();
  const std::string first_feed = c.first_window_feed;
  const std::string second_feed = c.second_window_feed;
  if (c.two_monitors) recipe_test::TwoMonitors(World());
  Start(Mode::Soft);
  if (c.host_window) {
    WatchInHostWindow();
    // WatchInHostWindow has just switched watch on, so a row with watch off must switch it off
    // afterwards. In the opposite order that row would run with watch on.
    SetVideoWatchRm(c.watch ? 1 : 0);
  }
  ASSERT_EQ(OpenMpeg(VOD_MPEG_CARD_DIRECT), 0);
  const platform::GraphDescription graph = Graph();
  EXPECT_EQ(graph.HasFilter("First Video Window"), !first_feed.empty());
  EXPECT_EQ(graph.HasFilter("Second Video Window"), !second_feed.empty());
  // PeerOf is expected to give an empty string for a filter that is not in the graph, so rows
  // without a window are compared here too.
  EXPECT_EQ(graph.PeerOf("First Video Window", "VMR Input0"), first_feed);
  EXPECT_EQ(graph.PeerOf("Second Video Window", "VMR Input0"), second_feed);
  // A lone window takes Output1 whichever it is, so that output is free only when there is no
  // window at all.
  const bool tee_output1_used = !first_feed.empty() || !second_feed.empty();
  EXPECT_EQ(graph.PeerOf("VideoTee", "Output1").empty(), !tee_output1_used);
  EXPECT_NE(graph.PeerOf("Default_DirectSound_Device", "Audio Input pin (rendered)"), "");
  ExpectCloseReleasesEverything();
}

INSTANTIATE_TEST_SUITE_P(Screens, MpegSoftWindows, testing::ValuesIn(kWindowCases), RowName<WindowCase>);

TEST_F(MpegSoftTest, AFailingFirstWindowStopsBeforeTheSecondWindowAndTheSound) {
  recipe_test::TwoMonitors(World());
  SetAudioOutputs(World(), classes::MainConceptDemux, 2);
  Refuse(World(), classes::VideoMixingRenderer9, L"VMR Input0");
  Start(Mode::Soft);
  WatchInHostWindow();
  // A marker that differs from this world's two tracks. It must still be there afterwards, because
  // the open stops before the audio step that would write 2.
  vod::EngineState.AudioTrackCount = 5;
  EXPECT_EQ(OpenMpeg(VOD_MPEG_CARD_DIRECT), -414);
  const platform::GraphDescription graph = Graph();
  // The filter is added before it is connected, so it remains in the graph after the refusal until
  // the file is closed.
  EXPECT_TRUE(graph.HasFilter("First Video Window"));
  EXPECT_FALSE(graph.HasFilter("Second Video Window"));
  EXPECT_FALSE(graph.HasFilter("Track Switcher"));
  EXPECT_FALSE(graph.HasFilter("Default_DirectSound_Device"));
  EXPECT_EQ(vod::EngineState.AudioTrackCount, 5);
  ExpectCloseReleasesEverything();
}

}  // namespace
}  // namespace mpeg_test
