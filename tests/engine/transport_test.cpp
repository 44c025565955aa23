// Play, pause, stop, seeking, the volume table and the state the host polls, on the virtual clock.
#include <climits>
#include <cmath>

#include "engine_fixture.h"
#include "graph/catalogue.h"

namespace engine_test {
namespace {

using vod::EngineState;

class TransportTest : public EngineTest {
 protected:
  // Opens media of `length_ms` in Soft mode and starts the clock at 0.
  void OpenMediaOfLength(std::int32_t length_ms) {
    StartEngine(false);
    World().SetMediaDuration(length_ms * kUnitsPerMs);
    OpenMedia(".vob");
    ASSERT_EQ(GetMediaLengthRm(), length_ms);
  }
  void AdvanceMs(std::int64_t ms) { World().AdvanceTime(ms * kUnitsPerMs); }
};

// --- The state the host polls ------------------------------------------------------------------------------

enum class Transport { Play, Pause, Stop };

struct PollCase {
  const char* name;
  std::int32_t length_ms;
  std::int64_t played_ms;  // how long the graph ran before `then`
  Transport then;
  std::int32_t state;
  bool stopped_by_poll;
};
void PrintTo(const PollCase& c, std::ostream* out) { *out << c.name; }

class PollTest : public TransportTest, public testing::WithParamInterface<PollCase> {};

TEST_P(PollTest, ReportsTheStateAndStopsTheGraphWithinTheLastSecond) {
  const PollCase& c = GetParam();
  OpenMediaOfLength(c.length_ms);
  PlayFileRm();
  AdvanceMs(c.played_ms);
  if (c.then == Transport::Pause) PauseFileRm();
  Journal().Clear();

  EXPECT_EQ(GetMediaStateRm(), c.state);
  EXPECT_EQ(Journal().Contains("Stop"), c.stopped_by_poll);
  EXPECT_EQ(GetMediaStateRm(), c.state);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, PollTest,
    testing::Values(PollCase{"RunningBeforeTheMargin", 10'000, 8'999, Transport::Play, 1, false},
                    PollCase{"RunningAtTheMargin", 10'000, 9'000, Transport::Play, 4, true},
                    PollCase{"RunningAtTheEnd", 10'000, 12'000, Transport::Play, 4, true},
                    PollCase{"PausedNearTheEnd", 10'000, 9'500, Transport::Pause, 2, false},
                    PollCase{"RunningAtTheStart", 10'000, 0, Transport::Play, 1, false},
                    // Up to two seconds the margin is half the length; beyond, the full second.
                    PollCase{"ShortMediaRunningAtTheStart", 500, 0, Transport::Play, 1, false},
                    PollCase{"ShortMediaBeforeItsHalf", 500, 249, Transport::Play, 1, false},
                    PollCase{"ShortMediaAtItsHalf", 500, 250, Transport::Play, 4, true},
                    PollCase{"TwoSecondsBeforeTheMargin", 2'000, 999, Transport::Play, 1, false},
                    PollCase{"TwoSecondsAtTheMargin", 2'000, 1'000, Transport::Play, 4, true},
                    PollCase{"OverTwoSecondsBeforeTheFullMargin", 2'100, 1'099, Transport::Play, 1, false},
                    PollCase{"OverTwoSecondsAtTheFullMargin", 2'100, 1'100, Transport::Play, 4, true}),
    [](const testing::TestParamInfo<PollCase>& info) { return std::string(info.param.name); });

TEST_F(TransportTest, AGraphStoppedPastTheMarginIsFinishedAndOneStoppedBeforeItKeepsItsState) {
  OpenMediaOfLength(10'000);
  PlayFileRm();
  AdvanceMs(9'200);
  EngineState.MediaControl->Stop();
  EXPECT_EQ(GetMediaStateRm(), 4);

  StopFileRm();
  EXPECT_EQ(GetMediaStateRm(), 3);
  EXPECT_EQ(GetPositionRm(), 0);
}

// Half a second is shorter than the margin itself: its start must not be taken for its end.
TEST_F(TransportTest, MediaShorterThanTheMarginIsNotFinishedBeforeItHasPlayed) {
  OpenMediaOfLength(500);
  EXPECT_EQ(GetMediaStateRm(), 0);
  StopFileRm();
  EXPECT_EQ(GetMediaStateRm(), 3);

  PlayFileRm();
  AdvanceMs(100);
  Journal().Clear();
  EXPECT_EQ(GetMediaStateRm(), 1);
  EXPECT_FALSE(Journal().Contains("Stop"));
  AdvanceMs(200);
  EXPECT_EQ(GetMediaStateRm(), 4);
  EXPECT_TRUE(Journal().Contains("Stop"));

  StopFileRm();
  EXPECT_EQ(GetMediaStateRm(), 3);
}

TEST_F(TransportTest, AGraphRunOutsideTheExportsIsReportedPlayingAndOnePausedOutsideKeepsTheState) {
  OpenMediaOfLength(10'000);
  EngineState.MediaControl->Run();
  EXPECT_EQ(GetMediaStateRm(), 1);

  EngineState.MediaControl->Pause();
  AdvanceMs(9'500);
  EXPECT_EQ(GetMediaStateRm(), 1);
}

TEST_F(TransportTest, WithoutALengthThePollReportsTheStoredState) {
  OpenMediaOfLength(0);
  PlayFileRm();
  AdvanceMs(5'000);
  Journal().Clear();
  EXPECT_EQ(GetMediaStateRm(), 1);
  EXPECT_TRUE(Journal().Entries().empty());
}

TEST_F(TransportTest, ACycleMovesThroughTheStates) {
  OpenMediaOfLength(10'000);
  EXPECT_EQ(GetMediaStateRm(), 0);
  PlayFileRm();
  EXPECT_EQ(GetMediaStateRm(), 1);
  PauseFileRm();
  EXPECT_EQ(GetMediaStateRm(), 2);
  PlayFileRm();
  AdvanceMs(9'999);
  EXPECT_EQ(GetMediaStateRm(), 4);
  StopFileRm();
  EXPECT_EQ(GetMediaStateRm(), 3);
  CloseFileRm();
  EXPECT_EQ(GetMediaStateRm(), 5);
}

TEST_F(TransportTest, TransportWithNothingOpenChangesNothing) {
  StartEngine(false);
  Journal().Clear();
  EXPECT_EQ(PlayFileRm(), 0);
  EXPECT_EQ(PauseFileRm(), 0);
  EXPECT_EQ(StopFileRm(), 0);
  EXPECT_EQ(GetMediaStateRm(), 5);
  EXPECT_EQ(GetPositionRm(), 0);
  EXPECT_TRUE(Journal().Entries().empty());
}

TEST_F(TransportTest, ThePartialGraphOfAFailedOpenTakesTheTransportCalls) {
  OpenMediaOfLength(10'000);
  World().FailCreation(vod::clsid::MainConceptDemux);
  // A failed open leaves a partial graph whose control still takes the calls.
  ASSERT_EQ(OpenFileRm(MediaFile("partial.vob").c_str(), 1), -404);
  ASSERT_TRUE(EngineState.MediaControl);
  EXPECT_EQ(PlayFileRm(), 0);
  EXPECT_EQ(EngineState.MediaState, vod::MediaState::Playing);
  EXPECT_EQ(PauseFileRm(), 0);
  EXPECT_EQ(EngineState.MediaState, vod::MediaState::Paused);
}

// --- Position and seeking -----------------------------------------------------------------------------------

TEST_F(TransportTest, ThePositionIsTruncatedToWholeMilliseconds) {
  OpenMediaOfLength(10'000);
  PlayFileRm();
  World().AdvanceTime(12'345'678);
  EXPECT_EQ(GetPositionRm(), 1234);
}

TEST_F(TransportTest, SeekingSetsTheCurrentPositionOnlyAndResynchronises) {
  OpenMediaOfLength(10'000);
  struct Case {
    std::int32_t ms;
    const char* units;
  };
  for (const Case& c : {Case{1500, "15000000"}, Case{0, "0"}, Case{-5, "-50000"}, Case{INT_MAX, "21474836470000"}}) {
    SCOPED_TRACE(c.ms);
    Journal().Clear();
    EXPECT_EQ(SetPositionRm(c.ms), 0);
    EXPECT_EQ(Journal().Entries(), (std::vector<std::string>{"SetPositions " + std::string(c.units) + " 1 " +
                                                                 c.units + " 0",
                                                             "SyncUsingStreamOffset -1"}));
  }
  SetPositionRm(1500);
  EXPECT_EQ(GetPositionRm(), 1500);
}

TEST_F(TransportTest, SeekingSoundsTheShortToneWithoutStreamSynchronisation) {
  StartEngine(false);
  Journal().Clear();
  EXPECT_EQ(SetPositionRm(1500), 0);
  EXPECT_EQ(Journal().Entries(), std::vector<std::string>{"Beep(2000, 200)"});

  World().GraphManager().offers_graph_streams = false;
  OpenMedia(".vob");
  Journal().Clear();
  EXPECT_EQ(SetPositionRm(1500), 0);
  EXPECT_EQ(Journal().Entries(), (std::vector<std::string>{"SetPositions 15000000 1 15000000 0", "Beep(2000, 200)"}));
}

TEST_F(TransportTest, StopRewindsBeforeItStops) {
  OpenMediaOfLength(10'000);
  PlayFileRm();
  AdvanceMs(4'000);
  Journal().Clear();
  EXPECT_EQ(StopFileRm(), 0);
  EXPECT_EQ(Journal().Entries(), (std::vector<std::string>{"SetPositions 0 1 0 0", "SyncUsingStreamOffset -1", "Stop"}));
  EXPECT_EQ(GetMediaStateRm(), 3);
  EXPECT_EQ(GetPositionRm(), 0);
}

// --- Volume ---------------------------------------------------------------------------------------------------

// By volume 0 to 100, as the installation's mixer expects them.
const std::int32_t kAttenuationByVolume[101] = {
    -10000, -10000, -10000, -1698, -1522, -1397, -1301, -1221, -1154, -1096,  //
    -1045,  -958,   -920,   -886,  -853,  -823,  -795,  -769,  -744,  -721,   //
    -698,   -677,   -657,   -638,  -619,  -602,  -585,  -568,  -552,  -537,   //
    -522,   -508,   -494,   -481,  -468,  -455,  -443,  -431,  -420,  -408,   //
    -397,   -387,   -376,   -366,  -356,  -346,  -337,  -327,  -318,  -309,   //
    -301,   -292,   -283,   -275,  -267,  -259,  -251,  -244,  -236,  -229,   //
    -221,   -214,   -207,   -200,  -193,  -187,  -180,  -173,  -167,  -161,   //
    -154,   -148,   -142,   -136,  -130,  -124,  -119,  -113,  -107,  -102,   //
    -96,    -91,    -86,    -80,   -75,   -70,   -65,   -60,   -55,   -50,    //
    -45,    -40,    -36,    -31,   -26,   -22,   -17,   -13,   -8,    -4,     //
    0,
};

std::int32_t AttenuationRule(int volume) {
  if (volume <= 2) return -10000;
  const double fraction = (volume <= 10 ? volume - 1 : volume) / 100.0;
  return static_cast<std::int32_t>(std::trunc(1000.0 * std::log10(fraction)));
}

TEST_F(TransportTest, EveryVolumeReachesTheGraphAsItsAttenuation) {
  OpenMediaOfLength(10'000);
  for (int volume = 0; volume <= 100; ++volume) {
    SCOPED_TRACE(volume);
    ASSERT_EQ(kAttenuationByVolume[volume], AttenuationRule(volume));
    Journal().Clear();
    EXPECT_EQ(SetVolumeRm(volume), 0);
    EXPECT_EQ(EngineState.Volume, volume);
    EXPECT_EQ(Journal().Entries(), std::vector<std::string>{"\"Default_DirectSound_Device\".put_Volume(" +
                                                             std::to_string(kAttenuationByVolume[volume]) + ")"});
  }
}

TEST_F(TransportTest, AVolumeOutOfRangeIsIgnored) {
  OpenMediaOfLength(10'000);
  SetVolumeRm(37);
  for (const std::int32_t volume : {-1, 101, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(volume);
    Journal().Clear();
    EXPECT_EQ(SetVolumeRm(volume), 0);
    EXPECT_EQ(EngineState.Volume, 37);
    EXPECT_TRUE(Journal().Entries().empty());
  }
}

TEST_F(TransportTest, TheTrackCountOutlivesTheGraph) {
  StartEngine(false);
  World().Filter(vod::clsid::MainConceptDemux).pins.push_back(sim::OutputPin(L"Audio 2", {sim::types::kMpegAudio}));
  OpenMedia(".vob");
  EXPECT_EQ(GetAudioTrackRm(), 2);
  CloseFileRm();
  EXPECT_EQ(GetAudioTrackRm(), 2);
}

// --- The graph's own events, which the engine never reads but a host of the graph could ----------------

TEST_F(TransportTest, TheGraphSignalsCompletionOnceWhenARunReachesTheEnd) {
  OpenMediaOfLength(10000);
  vod::ComPtr<IMediaEvent> events;
  ASSERT_EQ(EngineState.Graph->QueryInterface(IID_IMediaEvent, events.PutVoid()), S_OK);
  LONG code = 0;
  LONG_PTR first = 0, second = 0;
  PlayFileRm();
  AdvanceMs(9999);
  EXPECT_EQ(events->GetEvent(&code, &first, &second, 0), E_ABORT) << "nothing before the end";
  AdvanceMs(1);
  ASSERT_EQ(events->GetEvent(&code, &first, &second, 0), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  EXPECT_EQ(events->GetEvent(&code, &first, &second, 0), E_ABORT) << "once per run";
  // A seek back and a new run reach the end again.
  SetPositionRm(0);
  AdvanceMs(10000);
  EXPECT_EQ(events->GetEvent(&code, &first, &second, 0), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
}

}  // namespace
}  // namespace engine_test
