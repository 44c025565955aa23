// SelectAudioChannelRm on the track and channel paths, its carry-over to the next PlayFileRm, and the
// card's picture settings.
#include "engine_fixture.h"
#include "graph/catalogue.h"

namespace engine_test {
namespace {

using vod::EngineState;
namespace clsid = vod::clsid;

class ControlsTest : public EngineTest {
 protected:
  // The demultiplexer of MPEG program streams gets a second audio output.
  void GiveMpegTwoTracks() {
    // Changes the installed filter's description, so it has to run before OpenMedia builds the
    // graph.
    World().Filter(clsid::MainConceptDemux).pins.push_back(sim::OutputPin(L"Audio 2", {sim::types::kMpegAudio}));
  }
  // A call on the card as the journal names it: by its graph name, or by its class outside a graph.
  std::string CardCall(const std::string& call) const {
    // The graph name is looked up at the time of the call, so the expected text must be built
    // after the file is opened.
    const std::string in_graph = GraphNameOf(clsid::CardFilter);
    return "\"" + (in_graph.empty() ? ClassLabel(clsid::CardFilter) : in_graph) + "\"." + call;
  }
  // Collects the calls method by method, in journal order within each method. The result therefore
  // does not show the order between calls of different methods.
  std::vector<std::string> DeviceCalls() const {
    std::vector<std::string> calls;
    for (const char* method : {".Enable(", ".SetAudioMode(", ".SetChannelMode(", "Reserved"})
      for (const std::string& entry : EntriesWith(method)) calls.push_back(entry);
    return calls;
  }
};

// --- Track selection -------------------------------------------------------------------------------------------

TEST_F(ControlsTest, ATrackInRangeIsEnabledAndRemembered) {
  StartEngine(false);
  GiveMpegTwoTracks();
  OpenMedia(".vob");
  ASSERT_EQ(GetAudioTrackRm(), 2);
  struct Step {
    std::int32_t track;
    std::vector<std::string> calls;
    std::int32_t remembered;
  };
  // With two tracks only 0 and 1 are in range. For 2 and -1 the call still returns 0, but nothing
  // is enabled and the remembered track stays 1.
  const Step steps[] = {
      {1, {"\"Track Switcher\".Enable(1, 1)"}, 1},
      {2, {}, 1},
      {-1, {}, 1},
      {0, {"\"Track Switcher\".Enable(0, 1)"}, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.track);
    Journal().Clear();
    EXPECT_EQ(SelectAudioChannelRm(step.track), 0);
    EXPECT_EQ(DeviceCalls(), step.calls);
    EXPECT_EQ(EngineState.AudioChannel, step.remembered);
  }
}

TEST_F(ControlsTest, TheTrackIsAppliedAgainAtEveryPlay) {
  StartEngine(false);
  GiveMpegTwoTracks();
  OpenMedia(".vob");
  SelectAudioChannelRm(1);
  StopFileRm();
  Journal().Clear();
  PlayFileRm();
  // The graph is started first and the track enabled afterwards.
  EXPECT_EQ(Journal().Entries().front(), "Run");
  EXPECT_EQ(DeviceCalls(), std::vector<std::string>{"\"Track Switcher\".Enable(1, 1)"});
}

TEST_F(ControlsTest, AfterATwoTrackFileTheCountStaysAndOnlyAFilterNamedTrackSwitcherIsAsked) {
  StartEngine(false);
  GiveMpegTwoTracks();
  OpenMedia(".vob");
  SelectAudioChannelRm(1);

  // The WAV graph keeps the count and has no "Track Switcher": nothing is selected or remembered.
  OpenMedia(".wav");
  // The count of 2 left from the .vob file keeps the next call on the track path, although this
  // graph has no tracks to switch.
  ASSERT_EQ(GetAudioTrackRm(), 2);
  Journal().Clear();
  SelectAudioChannelRm(0);
  EXPECT_TRUE(DeviceCalls().empty());
  EXPECT_EQ(EngineState.AudioChannel, 1);

  // In the MP3 graph the splitter carries the name; it selects only when it offers stream selection.
  OpenMedia(".mp3");
  ASSERT_EQ(GraphNameOf(clsid::MPEG1Splitter), "Track Switcher");
  Journal().Clear();
  SelectAudioChannelRm(0);
  EXPECT_TRUE(DeviceCalls().empty());
  EXPECT_EQ(EngineState.AudioChannel, 1);

  // The file is opened again after this change so that the graph is built with a splitter that
  // offers two streams.
  World().Filter(clsid::MPEG1Splitter).stream_select_count = 2;
  OpenMedia(".mp3");
  ASSERT_EQ(GetAudioTrackRm(), 2);
  Journal().Clear();
  SelectAudioChannelRm(0);
  EXPECT_EQ(DeviceCalls(), std::vector<std::string>{"\"Track Switcher\".Enable(0, 1)"});
  EXPECT_EQ(EngineState.AudioChannel, 0);
}

// --- Channel selection --------------------------------------------------------------------------------------

struct ChannelCase {
  std::int32_t channel;
  const char* selector_mode;  // what the channel selector is handed
  const char* card_mode;      // what the card is handed; nullptr: no call
};
// The codes 3 and -1 differ by output: the selector is handed 0, the same as for the right
// channel, while the card gets no call. Both codes are still remembered as given.
const ChannelCase kChannelCases[] = {
    {VOD_CHANNEL_BOTH, "1", "1"}, {VOD_CHANNEL_LEFT, "2", "2"}, {VOD_CHANNEL_RIGHT, "0", "0"},
    {3, "0", nullptr}, {-1, "0", nullptr},
};

// Names of parameterised tests may hold only letters, digits and underscores, so -1 becomes
// "ChannelMinus1".
std::string ChannelName(const ChannelCase& c) {
  return "Channel" + (c.channel < 0 ? "Minus" + std::to_string(-c.channel) : std::to_string(c.channel));
}
void PrintTo(const ChannelCase& c, std::ostream* out) { *out << ChannelName(c); }

class ChannelTest : public ControlsTest, public testing::WithParamInterface<ChannelCase> {};

TEST_P(ChannelTest, ReachesTheChannelSelectorInSoftMode) {
  const ChannelCase& c = GetParam();
  StartEngine(false);
  OpenMedia(".vob");
  // Fewer than two tracks is what sends the call to the channel path.
  ASSERT_EQ(GetAudioTrackRm(), 1);
  Journal().Clear();
  EXPECT_EQ(SelectAudioChannelRm(c.channel), 0);
  EXPECT_EQ(DeviceCalls(),
            std::vector<std::string>{"\"Track Switcher\".SetChannelMode(" + std::string(c.selector_mode) + ")"});
  EXPECT_EQ(EngineState.AudioChannel, c.channel);
}

// In card mode the same card call is expected for each of the three graphs, whatever filters they
// contain.
TEST_P(ChannelTest, ReachesTheCardInCardModeWhateverTheGraph) {
  const ChannelCase& c = GetParam();
  StartEngine(true);
  for (const char* extension : {".vob", ".wmv", ".mkv"}) {
    SCOPED_TRACE(extension);
    OpenMedia(extension);
    ASSERT_LT(GetAudioTrackRm(), 2);
    Journal().Clear();
    EXPECT_EQ(SelectAudioChannelRm(c.channel), 0);
    std::vector<std::string> expected;
    if (c.card_mode) expected.push_back(CardCall("SetAudioMode(" + std::string(c.card_mode) + ")"));
    EXPECT_EQ(DeviceCalls(), expected);
    EXPECT_EQ(EngineState.AudioChannel, c.channel);
  }
}

INSTANTIATE_TEST_SUITE_P(Codes, ChannelTest, testing::ValuesIn(kChannelCases),
                         [](const testing::TestParamInfo<ChannelCase>& info) { return ChannelName(info.param); });

// Card mode does not fall back: the graph has a channel selector under the expected name, yet it
// gets no call when the card lacks its audio mode. The choice is remembered all the same.
TEST_F(ControlsTest, ACardWithoutItsAudioModeLeavesTheGraphsSelectorAlone) {
  StartEngine(true);
  World().Filter(clsid::CardFilter).card_audio_mode = false;
  OpenMedia(".mkv");
  ASSERT_EQ(GraphNameOf(clsid::ChannelSelector), "Track Switcher");
  Journal().Clear();
  EXPECT_EQ(SelectAudioChannelRm(VOD_CHANNEL_LEFT), 0);
  EXPECT_TRUE(DeviceCalls().empty());
  EXPECT_EQ(EngineState.AudioChannel, VOD_CHANNEL_LEFT);
}

// The choice lives in EngineState rather than in a graph, so it survives the open and is applied
// at each play, not just the first.
TEST_F(ControlsTest, AChannelChosenWithNothingOpenIsAppliedAtTheNextPlay) {
  StartEngine(false);
  Journal().Clear();
  EXPECT_EQ(SelectAudioChannelRm(VOD_CHANNEL_LEFT), 0);
  EXPECT_TRUE(Journal().Entries().empty());
  EXPECT_EQ(EngineState.AudioChannel, VOD_CHANNEL_LEFT);

  OpenMedia(".vob");
  Journal().Clear();
  PlayFileRm();
  EXPECT_EQ(DeviceCalls(), std::vector<std::string>{"\"Track Switcher\".SetChannelMode(2)"});

  StopFileRm();
  Journal().Clear();
  PlayFileRm();
  EXPECT_EQ(DeviceCalls(), std::vector<std::string>{"\"Track Switcher\".SetChannelMode(2)"});
}

// Without any selection the first play already hands over mode 1, the same mode that
// VOD_CHANNEL_BOTH gives.
TEST_F(ControlsTest, AFreshEnginePlaysTheFirstChannelMode) {
  StartEngine(false);
  OpenMedia(".avi");
  Journal().Clear();
  PlayFileRm();
  EXPECT_EQ(DeviceCalls(), std::vector<std::string>{"\"Track Switcher\".SetChannelMode(1)"});
}

// On the channel path the choice is remembered even when no filter can take it. On the track path,
// the same kind of graph leaves the old value in place.
TEST_F(ControlsTest, AGraphWithoutAChannelSelectorStillRemembersTheChannel) {
  StartEngine(false);
  OpenMedia(".wav");
  Journal().Clear();
  SelectAudioChannelRm(VOD_CHANNEL_RIGHT);
  EXPECT_TRUE(DeviceCalls().empty());
  EXPECT_EQ(EngineState.AudioChannel, VOD_CHANNEL_RIGHT);
}

// --- Picture settings -----------------------------------------------------------------------------------------

TEST_F(ControlsTest, PictureSettingsGoToTheCardInOrderUnchanged) {
  StartEngine(true);
  struct Case {
    std::int32_t brightness, saturation, contrast;
  };
  for (const Case& c : {Case{10, 20, 30}, Case{-5, 0, 1 << 30}, Case{INT32_MIN, INT32_MAX, -1}}) {
    Journal().Clear();
    EXPECT_EQ(SetB_S_CRm(c.brightness, c.saturation, c.contrast), 0);
    EXPECT_EQ(Journal().Entries(), (std::vector<std::string>{
                                       CardCall("SetBrightness(" + std::to_string(c.brightness) + ")"),
                                       CardCall("SetSaturation(" + std::to_string(c.saturation) + ")"),
                                       CardCall("SetContrast(" + std::to_string(c.contrast) + ")"),
                                   }));
  }
}

TEST_F(ControlsTest, PictureSettingsNeedTheCardAndItsPictureInterface) {
  StartEngine(false);
  Journal().Clear();
  EXPECT_EQ(SetB_S_CRm(1, 2, 3), -1);
  EXPECT_TRUE(Journal().Entries().empty());

  // Installing the card and initialising again moves the running engine from soft to card mode.
  // The missing picture interface does not stop that; it shows only when the settings are made.
  World().InstallCard();
  World().Filter(clsid::CardFilter).card_picture = false;
  ASSERT_EQ(InitDriverRm(), VOD_INIT_CARD);
  Journal().Clear();
  EXPECT_EQ(SetB_S_CRm(1, 2, 3), -1);
  EXPECT_TRUE(Journal().Entries().empty());
}

}  // namespace
}  // namespace engine_test
