// The blocks every recipe shares, driven directly on a graph made by the graph prologue.
#include "graph/building_blocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mpeg_graph_support.h"
#include "video/video_win.h"

namespace mpeg_test {
namespace {

namespace classes = sim::classes;
namespace types = sim::types;
using recipe_test::NoChange;
using recipe_test::Refuse;
using recipe_test::WorldChange;

// A filter of the tests' own: its pins are whatever a case needs.
constexpr CLSID kTestFilter = {0x7E57F11E, 0x0001, 0x4B1D, {0x8A, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};

// The journal is compared as text, so the handle has to be written as it appears there, as a plain
// decimal number.
std::string HandleText(HWND window) { return std::to_string(reinterpret_cast<std::uintptr_t>(window)); }

// The single media type decides what the pin can be joined to: the renderer tests depend on it,
// while the tests of pins by kind look at the name and the direction.
sim::PinSpec Output(const wchar_t* name, platform::MediaType type) { return {name, PINDIR_OUTPUT, {type}}; }
sim::PinSpec Input(const wchar_t* name) { return {name, PINDIR_INPUT, {types::kPcm}}; }

// The upstream of the renderer blocks: decoded picture and sound, and sound still compressed.
std::vector<sim::PinSpec> UpstreamPins() {
  return {Output(L"Picture", types::kRgb32), Output(L"Sound", types::kPcm),
          Output(L"Compressed Sound", types::kMpegAudio)};
}

// A test first calls StartWithUpstream, or Start alone if it needs no graph, then one of the
// blocks, and leaves the cleaning up to TearDown. The filter, its pins and the engine are used
// through their real interfaces, with the simulated world behind them.
class BlocksTest : public recipe_test::RecipeTest {
 protected:
  // Installs the test filter with `pins` and creates one.
  vod::ComPtr<IBaseFilter> MakeTestFilter(std::vector<sim::PinSpec> pins) {
    sim::FilterSpec filter_spec;
    filter_spec.class_name = L"Test Filter";
    filter_spec.pins = std::move(pins);
    // Each call installs its pins under the same class identifier, so the next filter created gets
    // the new set. Filters made earlier keep theirs, which the tests that make several filters
    // depend on.
    World().Install(kTestFilter, filter_spec);
    vod::ComPtr<IBaseFilter> filter;
    // An ASSERT cannot be used in a function that returns a value. If creation fails, the test is
    // marked as failed and the returned pointer is null.
    EXPECT_TRUE(vod::CreateFilter(kTestFilter, filter));
    return filter;
  }

  // The engine in Soft mode with a new graph holding the upstream filter as "Upstream".
  void StartWithUpstream() {
    Start(recipe_test::Mode::Soft);
    vod::BuildContext context = vod::EngineBuildContext(vod::EngineState);
    // The prologue makes the graph, so it has to run after Start and before any filter is added.
    vod::GraphPrologue(context);
    upstream_ = MakeTestFilter(UpstreamPins());
    // Tests look for this name in the graph's description and in the journal's connections, so it
    // must stay the same as in their expected texts.
    vod::AddFilter(context, upstream_.Get(), L"Upstream");
  }

  vod::ComPtr<IPin> UpstreamPin(const wchar_t* name) { return vod::FindPin(upstream_.Get(), {name}); }

  // Whatever a block added, built or left half connected goes with the graph.
  void TearDown() override {
    // The fixture's own reference goes first. While it is held, the upstream filter would outlive
    // the close, and the check on released objects could not hold.
    upstream_ = nullptr;
    ExpectCloseReleasesEverything();
    RecipeTest::TearDown();
  }

  // Stays null in tests that do not call StartWithUpstream; UpstreamPin is of use only after that
  // call.
  vod::ComPtr<IBaseFilter> upstream_;
};

// Video Mixing Renderer 9 with an input "In" besides its "VMR Input0".
void OfferInToo(sim::World& w) {
  // The extra pin is appended, so it comes after "VMR Input0" in the filter's order. A block that
  // connects to "In" has therefore chosen by name and not by position.
  w.Filter(classes::VideoMixingRenderer9).pins.push_back(sim::InputPin(L"In", {types::kRgb32}));
}

// The journal's connections and the calls on `filter`'s own interfaces, in order; a connection is
// written without its result.
std::vector<std::string> ConnectionsAndCallsOn(const std::string& filter) {
  std::vector<std::string> entries;
  for (const std::string& entry : platform::TheJournal().Entries()) {
    // The blank after the word keeps out the entries that begin with "ConnectDirect".
    if (entry.starts_with("Connect ")) {
      // Everything from " = " on is dropped, so one expected text serves both a successful and a
      // refused connection. An entry without a result is kept whole, since find then returns npos.
      entries.push_back(entry.substr(0, entry.find(" = ")));
    } else if (entry.starts_with("\"" + filter + "\".")) {
      // The quotes and the dot make the name match in full; calls on other filters are passed
      // over.
      entries.push_back(entry);
    }
  }
  return entries;
}

struct FirstWindowCase {
  const char* name;
  // Applied to the world before the engine starts, so the block meets the changed set of renderers
  // from the outset.
  WorldChange change;
  std::int32_t expected;
  CLSID renderer;   // the class of "First Video Window"; GUID_NULL when none was added
  const char* pin;  // its input pin, connected to "Upstream"."Picture" when the result is 0
};
void PrintTo(const FirstWindowCase& row, std::ostream* out) { *out << row.name; }

// The first three rows walk down the order of choice: renderer 9, then 7, then the plain one. A
// class that is missing and one that fails to be created both lead on to the next. A refused
// connection does not: RendererRefuses stays with renderer 9 and gives -414, although two other
// classes are available.
const FirstWindowCase kFirstWindowCases[] = {
    {"VideoMixingRenderer9", NoChange, 0, classes::VideoMixingRenderer9, "VMR Input0"},
    {"VideoMixingRenderer7", [](sim::World& w) { w.Remove(classes::VideoMixingRenderer9); }, 0,
     classes::VideoMixingRenderer, "VMR Input0"},
    {"VideoRenderer",
     [](sim::World& w) {
       w.Remove(classes::VideoMixingRenderer9);
       w.FailCreation(classes::VideoMixingRenderer);
     },
     0, classes::VideoRenderer, "In"},
    {"NoRenderer", recipe_test::RemoveVideoRenderers, -413, GUID_NULL, ""},
    {"RendererRefuses", [](sim::World& w) { Refuse(w, classes::VideoMixingRenderer9, L"VMR Input0"); }, -414,
     classes::VideoMixingRenderer9, "VMR Input0"},
    {"InBeforeVmrInput0", OfferInToo, 0, classes::VideoMixingRenderer9, "In"},
};

class FirstVideoWindow : public BlocksTest, public testing::WithParamInterface<FirstWindowCase> {};

TEST_P(FirstVideoWindow, TakesTheFirstRendererThatCanBeCreated) {
  const FirstWindowCase& c = GetParam();
  c.change(World());
  StartWithUpstream();
  const HWND host = World().CreateHostWindow(640, 480);
  vod::BuildContext context = vod::EngineBuildContext(vod::EngineState);
  // The temporary pin pointer lives until the end of the whole expression, so the raw pointer
  // stays valid during the call.
  EXPECT_EQ(vod::AddFirstVideoWindow(context, host, UpstreamPin(L"Picture").Get()), c.expected);
  // The owner, style and position are set only after a successful connection, so a failing block
  // must leave no call on the window's interfaces.
  if (c.expected != 0) {
    EXPECT_TRUE(platform::TheJournal().Matching("\"First Video Window\".").empty());
  }
  const platform::GraphDescription graph = Graph();
  const platform::FilterDescription* renderer = graph.FindFilter("First Video Window");
  // Only the row without any renderer expects no filter. It returns here because the checks below
  // read the renderer's class.
  if (c.renderer == GUID_NULL) {
    EXPECT_EQ(renderer, nullptr);
    return;
  }
  ASSERT_NE(renderer, nullptr);
  EXPECT_TRUE(renderer->clsid == c.renderer);
  // Holds in both directions: connected when the block gives 0, and present but unconnected after
  // -414.
  EXPECT_EQ(graph.HasConnection("Upstream", "Picture", "First Video Window", c.pin), c.expected == 0);
}

INSTANTIATE_TEST_SUITE_P(Renderers, FirstVideoWindow, testing::ValuesIn(kFirstWindowCases), RowName<FirstWindowCase>);

class FirstVideoWindowSize : public BlocksTest, public testing::WithParamInterface<bool> {};

TEST_P(FirstVideoWindowSize, FillsTheHostWindowOnlyInWatchMode) {
  const bool watch = GetParam();
  StartWithUpstream();
  const HWND host = World().CreateHostWindow(640, 480);
  // Watch mode is set straight in the engine's state before the block runs, since the block takes
  // the window's size from it.
  vod::EngineState.VideoWatch = watch;
  platform::TheJournal().Clear();
  vod::BuildContext context = vod::EngineBuildContext(vod::EngineState);
  ASSERT_EQ(vod::AddFirstVideoWindow(context, host, UpstreamPin(L"Picture").Get()), 0);
  // Windowed as created, and placed only once it is connected.
  const std::vector<std::string> expected = {
      "Connect \"Upstream\".\"Picture\" -> \"First Video Window\".\"VMR Input0\"",
      "\"First Video Window\".put_Owner(" + HandleText(host) + ")",
      "\"First Video Window\".put_WindowStyle(0x46000000)",
      std::string("\"First Video Window\".SetWindowPosition") + (watch ? "(0, 0, 640, 480)" : "(0, 0, 0, 0)")};
  // The whole list is compared, so an extra call or another order fails as well. With a 640 by 480
  // host the last entry is (0, 0, 640, 480) in watch mode. Without it the window is still owned
  // and connected, but has the size (0, 0, 0, 0).
  EXPECT_EQ(ConnectionsAndCallsOn("First Video Window"), expected);
}

INSTANTIATE_TEST_SUITE_P(Watch, FirstVideoWindowSize, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

struct SecondWindowCase {
  const char* name;
  WorldChange change;
  std::int32_t expected;
  CLSID renderer;
  // When false, the test expects no calls on the renderer's own interfaces, only the connection.
  bool windowless;  // set up as VMR 9's windowless renderer on the form
  const char* pin;  // the renderer's input that the block connects to "Upstream"."Picture"
};
void PrintTo(const SecondWindowCase& row, std::ostream* out) { *out << row.name; }

// Here the plain renderer follows directly after renderer 9. The NoRenderer row removes just those
// two and leaves renderer 7 available, so -421 shows that it is not tried.
const SecondWindowCase kSecondWindowCases[] = {
    {"VideoMixingRenderer9", NoChange, 0, classes::VideoMixingRenderer9, true, "VMR Input0"},
    {"VideoRenderer", [](sim::World& w) { w.Remove(classes::VideoMixingRenderer9); }, 0, classes::VideoRenderer, false,
     "In"},
    // Video Mixing Renderer 7 is not a second choice here.
    {"NoRenderer",
     [](sim::World& w) {
       w.Remove(classes::VideoMixingRenderer9);
       w.Remove(classes::VideoRenderer);
     },
     -421, GUID_NULL, false, ""},
    {"RendererRefuses", [](sim::World& w) { Refuse(w, classes::VideoMixingRenderer9, L"VMR Input0"); }, -422,
     classes::VideoMixingRenderer9, true, "VMR Input0"},
    {"InBeforeVmrInput0", OfferInToo, 0, classes::VideoMixingRenderer9, true, "In"},
};

class SecondVideoWindow : public BlocksTest, public testing::WithParamInterface<SecondWindowCase> {};

TEST_P(SecondVideoWindow, IsWindowlessOnTheFormBeforeItConnects) {
  const SecondWindowCase& c = GetParam();
  c.change(World());
  recipe_test::TwoMonitors(World());
  StartWithUpstream();
  // The form has to exist before the block runs: its window becomes the clipping window and its
  // client area the picture's position. Without it the rest of the test has no meaning, so a
  // failure stops here.
  ASSERT_TRUE(vod::ShowSecondScreen());
  // Drops what starting the engine and showing the form have written, leaving the block's own
  // entries for the comparison at the end.
  platform::TheJournal().Clear();
  vod::ComPtr<IPin> picture = UpstreamPin(L"Picture");
  vod::BuildContext context = vod::EngineBuildContext(vod::EngineState);
  EXPECT_EQ(vod::AddSecondVideoWindow(context, picture), c.expected);

  const platform::GraphDescription graph = Graph();
  const platform::FilterDescription* renderer = graph.FindFilter("Second Video Window");
  if (c.renderer == GUID_NULL) {
    EXPECT_EQ(renderer, nullptr);
    return;
  }
  ASSERT_NE(renderer, nullptr);
  EXPECT_TRUE(renderer->clsid == c.renderer);
  // The upstream pin must have a peer exactly when the block gives 0. After -422 the renderer is
  // in the graph, but the picture pin is free.
  EXPECT_EQ(graph.PeerOf("Upstream", "Picture").empty(), c.expected != 0);

  // Windowless on the form, the picture over its whole client area, all before the connection.
  const RECT client = vod::SecondScreenClientRect();
  // The form covers the second monitor of 1280 by 1024. These two checks explain a later mismatch,
  // because the expected position uses the same numbers.
  EXPECT_EQ(client.right, 1280);
  EXPECT_EQ(client.bottom, 1024);
  std::vector<std::string> expected;
  // A Video Mixing Renderer 9 has to be told its rendering mode before its pins are connected, so
  // these three entries must come ahead of the connection. The NULL source rectangle means the
  // whole picture.
  if (c.windowless) {
    expected = {"\"Second Video Window\".SetRenderingMode(2)",
                "\"Second Video Window\".SetVideoClippingWindow(" + HandleText(vod::SecondScreenWindow()) + ")",
                "\"Second Video Window\".SetVideoPosition(NULL, {0, 0, 1280, 1024})"};
  }
  // Expected in the refused row too: the attempt is in the journal, and its result has been cut
  // off.
  expected.push_back(std::string("Connect \"Upstream\".\"Picture\" -> \"Second Video Window\".\"") + c.pin + "\"");
  EXPECT_EQ(ConnectionsAndCallsOn("Second Video Window"), expected);
}

INSTANTIATE_TEST_SUITE_P(Renderers, SecondVideoWindow, testing::ValuesIn(kSecondWindowCases),
                         RowName<SecondWindowCase>);

struct AudioRendererCase {
  const char* name;
  WorldChange change;
  // A null pointer here stands for a recipe that has no sound pin to offer.
  const wchar_t* upstream_pin;
  std::int32_t expected;
  // Read only when the expected result is 0; the failing rows leave it false.
  bool direct;  // the renderer's input is connected straight to the upstream pin
};
void PrintTo(const AudioRendererCase& row, std::ostream* out) { *out << row.name; }

// Unlike the video blocks, this one has a single code: a missing renderer, a failed creation, a
// refusal and a null upstream pin all give -17.
const AudioRendererCase kAudioRendererCases[] = {
    {"Pcm", NoChange, L"Sound", 0, true},
    {"CompressedThroughAConverter", NoChange, L"Compressed Sound", 0, false},
    {"NoRenderer", [](sim::World& w) { w.Remove(classes::DSoundRender); }, L"Sound", -17, false},
    {"RendererCannotBeCreated", [](sim::World& w) { w.FailCreation(classes::DSoundRender, E_OUTOFMEMORY); }, L"Sound",
     -17, false},
    {"RendererRefuses", [](sim::World& w) { Refuse(w, classes::DSoundRender, L"Audio Input pin (rendered)"); },
     L"Sound", -17, false},
    {"NothingUpstream", NoChange, nullptr, -17, false},
};

class AudioRenderer : public BlocksTest, public testing::WithParamInterface<AudioRendererCase> {};

TEST_P(AudioRenderer, ConnectsIntelligentlyToTheDirectSoundDevice) {
  const AudioRendererCase& c = GetParam();
  c.change(World());
  StartWithUpstream();
  // Remains null for the row with nothing upstream, so the block receives a null pin.
  vod::ComPtr<IPin> upstream;
  if (c.upstream_pin) upstream = UpstreamPin(c.upstream_pin);
  vod::BuildContext context = vod::EngineBuildContext(vod::EngineState);
  EXPECT_EQ(vod::AddAudioRenderer(context, upstream.Get()), c.expected);
  const platform::GraphDescription graph = Graph();
  const std::string feed = graph.PeerOf("Default_DirectSound_Device", "Audio Input pin (rendered)");
  if (c.expected != 0) {
    // The peer is empty both when the renderer is absent and when it is present but unconnected,
    // so one check covers the failing rows.
    EXPECT_EQ(feed, "");
    return;
  }
  if (c.direct) {
    EXPECT_EQ(feed, "Upstream.Sound");
  } else {
    EXPECT_NE(feed, "");
    // A converter now stands between the two, so the direct peer is not the upstream filter.
    // OriginPin follows the chain back to "Upstream", where it must arrive at "Compressed Sound"
    // and not at the PCM pin.
    EXPECT_EQ(OriginPin(graph, "Default_DirectSound_Device", "Audio Input pin (rendered)", "Upstream"),
              platform::Narrow(c.upstream_pin));
  }
}

INSTANTIATE_TEST_SUITE_P(Upstreams, AudioRenderer, testing::ValuesIn(kAudioRendererCases), RowName<AudioRendererCase>);

// Pins by kind on a demultiplexer with Video, Audio 1 (AC3), Audio 2 (PCM), on a filter whose
// names mix cases and kinds between input pins, and on one whose names reach the name's length limit.
struct PinKindCase {
  const char* name;
  std::vector<sim::PinSpec> (*pins)();
  vod::PinDirection direction;
  vod::PinKind kind;
  // Counts from 1 among the pins that match; 0 finds nothing, as does a number beyond the last
  // match.
  int n;
  std::string expected;  // "" for no pin
};
void PrintTo(const PinKindCase& row, std::ostream* out) { *out << row.name; }

std::vector<sim::PinSpec> DemuxPins() {
  // The first sound pin's name holds both "Audio" and "AC3" but counts once, so the second audio
  // output is "Audio 2 (PCM)".
  return {Input(L"Input"), Output(L"Video", types::kMpeg2Video), Output(L"Audio 1 (AC3)", types::kAc3Audio),
          Output(L"Audio 2 (PCM)", types::kPcm)};
}

std::vector<sim::PinSpec> MixedPins() {
  // Input and output pins alternate, so a count that included the wrong direction would give
  // another pin. "Audio/Video" counts for both kinds: as video it is followed by "video 2", as
  // audio by "dolby ac3". "Subtitles" carries a video type but counts as neither, since the name
  // decides and not the type.
  return {Input(L"Left"),
          Output(L"Audio/Video", types::kMpeg2Video),
          Input(L"Right"),
          Output(L"dolby ac3", types::kAc3Audio),
          Input(L"Centre"),
          Output(L"Subtitles", types::kMpeg2Video),
          Output(L"video 2", types::kMpeg2Video)};
}

// A pin's name holds 127 characters and its terminator: "Video" ends on the last one, "Audio" past it.
std::vector<sim::PinSpec> LongNamePins() {
  // The first name is 122 + 5 = 127 characters and fits whole. The second is 123 + 5 = 128, so its
  // last letter is lost, "Audi" is left at the end, and no audio pin is found.
  return {Output((std::wstring(122, L'x') + L"Video").c_str(), types::kMpeg2Video),
          Output((std::wstring(123, L'x') + L"Audio").c_str(), types::kMpegAudio)};
}

// For inputs the kind has no effect: the third input is "Centre" when video is asked for, and the
// second is "Right" when audio is. The case of the letters does not matter for outputs either.
const PinKindCase kPinKindCases[] = {
    {"SecondAudioOutput", DemuxPins, vod::PinDirection::Output, vod::PinKind::Audio, 2, "Audio 2 (PCM)"},
    {"FirstAudioOutput", DemuxPins, vod::PinDirection::Output, vod::PinKind::Audio, 1, "Audio 1 (AC3)"},
    {"NoThirdAudioOutput", DemuxPins, vod::PinDirection::Output, vod::PinKind::Audio, 3, ""},
    {"FirstVideoOutput", DemuxPins, vod::PinDirection::Output, vod::PinKind::Video, 1, "Video"},
    {"NoSecondVideoOutput", DemuxPins, vod::PinDirection::Output, vod::PinKind::Video, 2, ""},
    {"IndexZeroFindsNothing", DemuxPins, vod::PinDirection::Output, vod::PinKind::Video, 0, ""},
    {"AudioVideoIsVideo", MixedPins, vod::PinDirection::Output, vod::PinKind::Video, 1, "Audio/Video"},
    {"LowerCaseVideo", MixedPins, vod::PinDirection::Output, vod::PinKind::Video, 2, "video 2"},
    {"AudioVideoIsAudio", MixedPins, vod::PinDirection::Output, vod::PinKind::Audio, 1, "Audio/Video"},
    {"LowerCaseAc3IsAudio", MixedPins, vod::PinDirection::Output, vod::PinKind::Audio, 2, "dolby ac3"},
    {"ThirdInputWhateverItsName", MixedPins, vod::PinDirection::Input, vod::PinKind::Video, 3, "Centre"},
    {"InputsIgnoreTheKind", MixedPins, vod::PinDirection::Input, vod::PinKind::Audio, 2, "Right"},
    {"NoFourthInput", MixedPins, vod::PinDirection::Input, vod::PinKind::Audio, 4, ""},
    {"WordWithinTheNamesLength", LongNamePins, vod::PinDirection::Output, vod::PinKind::Video, 1,
     std::string(122, 'x') + "Video"},
    {"WordPastTheNamesLength", LongNamePins, vod::PinDirection::Output, vod::PinKind::Audio, 1, ""},
};

class PinsByKind : public BlocksTest, public testing::WithParamInterface<PinKindCase> {};

TEST_P(PinsByKind, FindsTheNthCountingPinInTheFiltersOrder) {
  const PinKindCase& c = GetParam();
  Start(recipe_test::Mode::Soft);
  vod::ComPtr<IBaseFilter> filter = MakeTestFilter(c.pins());
  vod::ComPtr<IPin> pin = vod::FindPin(MakeTestFilter(DemuxPins()).Get(), {L"Input"});  // the out slot starts held
  ASSERT_TRUE(pin);
  vod::FindPinByKind(filter.Get(), c.direction, c.kind, c.n, pin);
  // The slot held another filter's pin before the call, so an empty slot shows that a search
  // without a match clears it and does not leave the old pin behind.
  if (c.expected.empty()) {
    EXPECT_FALSE(pin);
    return;
  }
  ASSERT_TRUE(pin);
  PIN_INFO info{};
  ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
  // QueryPinInfo returns the filter with a reference added for the caller. It has to be released
  // here, or the filter would outlive the test.
  if (info.pFilter) info.pFilter->Release();
  EXPECT_EQ(platform::Narrow(info.achName), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Pins, PinsByKind, testing::ValuesIn(kPinKindCases), RowName<PinKindCase>);

TEST_F(BlocksTest, CountAudioPinsCountsAudioOutputsOnly) {
  Start(recipe_test::Mode::Soft);
  // Two each for the first two filters: the mixed one counts "Audio/Video" and "dolby ac3". In the
  // third, "Audio In" has the right word but is an input, so the count is 0. A null filter also
  // gives 0.
  EXPECT_EQ(vod::CountAudioPins(MakeTestFilter(DemuxPins()).Get()), 2);
  EXPECT_EQ(vod::CountAudioPins(MakeTestFilter(MixedPins()).Get()), 2);
  EXPECT_EQ(vod::CountAudioPins(MakeTestFilter({Input(L"Audio In"), Output(L"Video", types::kRgb32)}).Get()), 0);
  EXPECT_EQ(vod::CountAudioPins(nullptr), 0);
}

TEST_F(BlocksTest, PrologueReplacesTheGraphAndItsControls) {
  Start(recipe_test::Mode::Soft);
  vod::BuildContext context = vod::EngineBuildContext(vod::EngineState);
  vod::GraphPrologue(context);
  // Holding the first graph keeps its memory in use, so the second cannot be given the same
  // address and the comparison of pointers below is meaningful.
  vod::ComPtr<IGraphBuilder> first = vod::EngineState.Graph;
  ASSERT_TRUE(first);
  vod::GraphPrologue(context);
  ASSERT_TRUE(vod::EngineState.Graph);
  EXPECT_NE(vod::EngineState.Graph.Get(), first.Get());
  ASSERT_TRUE(vod::EngineState.MediaControl);
  ASSERT_TRUE(vod::EngineState.MediaSeeking);
  vod::ComPtr<IMediaControl> control;
  // Asking the new graph for its control interface must give the pointer the engine holds. A
  // control left over from the first graph would differ.
  ASSERT_EQ(vod::EngineState.Graph.As(IID_IMediaControl, control), S_OK);
  EXPECT_EQ(control.Get(), vod::EngineState.MediaControl.Get());
}

}  // namespace
}  // namespace mpeg_test
