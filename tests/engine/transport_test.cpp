// Play, pause, stop, seeking, the volume table and the state the host polls, on the virtual clock.
#include <climits>
#include <cmath>

#include "engine_fixture.h"
#include "graph/catalogue.h"
#include "platform/com/runtime.h"
#include "platform/graph/com_object.h"
#include "platform/graph/filter_graph.h"
#include "platform/sim/classes.h"

namespace engine_test {
namespace {

using vod::EngineState;

// Tests below think in milliseconds, while the simulated world counts in units of which
// kUnitsPerMs make one: the seeking tests see 1500 ms as 15000000. Both helpers convert at this
// border, so a test that calls World() directly has to multiply for itself.
class TransportTest : public EngineTest {
 protected:
  // Opens media of `length_ms` in Soft mode and starts the clock at 0.
  void OpenMediaOfLength(std::int32_t length_ms) {
    StartEngine(false);
    // The duration has to be in place before the open, because a length read there is kept: a
    // later change goes unseen unless the open found 0.
    World().SetMediaDuration(length_ms * kUnitsPerMs);
    OpenMedia(".vob");
    // A failed ASSERT leaves just this helper, not the test that called it, so the test's own
    // checks still run afterwards.
    ASSERT_EQ(GetMediaLengthRm(), length_ms);
  }
  // Time moves by exactly this much and no real waiting is involved, which is why cases one
  // millisecond apart, such as 8,999 and 9,000, can be told apart.
  void AdvanceMs(std::int64_t ms) { World().AdvanceTime(ms * kUnitsPerMs); }
};

// --- The state the host polls ------------------------------------------------------------------------------

enum class Transport { Play, Pause, Stop };

// One row plays media of `length_ms` for `played_ms`, applies `then` and polls; the last two
// fields are what the poll must answer and do.
struct PollCase {
  const char* name;
  std::int32_t length_ms;
  std::int64_t played_ms;  // how long the graph ran before `then`
  Transport then;
  std::int32_t state;
  // True when the poll itself must stop the graph, which shows as "Stop" in the journal.
  bool stopped_by_poll;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const PollCase& c, std::ostream* out) { *out << c.name; }

class PollTest : public TransportTest, public testing::WithParamInterface<PollCase> {};

// Polls twice on purpose. The first poll may stop the graph, and the second must still give the
// same state for a graph that is then no longer running.
TEST_P(PollTest, ReportsTheStateAndStopsTheGraphWithinTheLastSecond) {
  const PollCase& c = GetParam();
  OpenMediaOfLength(c.length_ms);
  PlayFileRm();
  AdvanceMs(c.played_ms);
  if (c.then == Transport::Pause) PauseFileRm();
  // Cleared after the transport calls, so that a "Stop" found below can come from nothing but the
  // poll.
  Journal().Clear();

  EXPECT_EQ(GetMediaStateRm(), c.state);
  EXPECT_EQ(Journal().Contains("Stop"), c.stopped_by_poll);
  EXPECT_EQ(GetMediaStateRm(), c.state);
}

// The margin is the smaller of one second and half the length. 10,000 ms finishes from 9,000 and
// 500 ms from 250; at 2,000 both rules give 1,000. At 2,100 the full second gives 1,100, while
// half would give 1,050 and make the case at 1,099 Finished, so that pair shows where the rule
// changes.
INSTANTIATE_TEST_SUITE_P(
    Positions, PollTest,
    testing::Values(PollCase{"RunningBeforeTheMargin", 10'000, 8'999, Transport::Play, VOD_STATE_PLAYING, false},
                    PollCase{"RunningAtTheMargin", 10'000, 9'000, Transport::Play, VOD_STATE_FINISHED, true},
                    PollCase{"RunningAtTheEnd", 10'000, 12'000, Transport::Play, VOD_STATE_FINISHED, true},
                    PollCase{"PausedNearTheEnd", 10'000, 9'500, Transport::Pause, VOD_STATE_PAUSED, false},
                    PollCase{"RunningAtTheStart", 10'000, 0, Transport::Play, VOD_STATE_PLAYING, false},
                    // Up to two seconds the margin is half the length; beyond, the full second.
                    PollCase{"ShortMediaRunningAtTheStart", 500, 0, Transport::Play, VOD_STATE_PLAYING, false},
                    PollCase{"ShortMediaBeforeItsHalf", 500, 249, Transport::Play, VOD_STATE_PLAYING, false},
                    PollCase{"ShortMediaAtItsHalf", 500, 250, Transport::Play, VOD_STATE_FINISHED, true},
                    PollCase{"TwoSecondsBeforeTheMargin", 2'000, 999, Transport::Play, VOD_STATE_PLAYING, false},
                    PollCase{"TwoSecondsAtTheMargin", 2'000, 1'000, Transport::Play, VOD_STATE_FINISHED, true},
                    PollCase{"OverTwoSecondsBeforeTheFullMargin", 2'100, 1'099, Transport::Play, VOD_STATE_PLAYING,
                             false},
                    PollCase{"OverTwoSecondsAtTheFullMargin", 2'100, 1'100, Transport::Play, VOD_STATE_FINISHED, true}),
    [](const testing::TestParamInfo<PollCase>& info) { return std::string(info.param.name); });

TEST_F(TransportTest, AGraphStoppedPastTheMarginIsFinishedAndOneStoppedBeforeItKeepsItsState) {
  OpenMediaOfLength(10'000);
  PlayFileRm();
  AdvanceMs(9'200);
  // Stops the graph behind the engine's back: no export is called and the position stays at 9,200,
  // past the margin at 9,000. Finished therefore has to come from the position, not from the graph
  // still running.
  EngineState.MediaControl->Stop();
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_FINISHED);

  // The export rewinds as well as stops. At position 0 the graph is before the margin again, so
  // the stored Stopped is reported instead of Finished.
  StopFileRm();
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_STOPPED);
  EXPECT_EQ(GetPositionRm(), 0);
}

// Half a second is shorter than the margin itself: its start must not be taken for its end.
TEST_F(TransportTest, MediaShorterThanTheMarginIsNotFinishedBeforeItHasPlayed) {
  // With a fixed margin of one second the end zone would begin at -500 ms and position 0 would
  // already lie in it. Half the length puts it at 250 ms.
  OpenMediaOfLength(500);
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_READY);
  StopFileRm();
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_STOPPED);

  PlayFileRm();
  AdvanceMs(100);
  Journal().Clear();
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_PLAYING);
  EXPECT_FALSE(Journal().Contains("Stop"));
  // 100 and 200 make 300 ms, past the 250 at which this media counts as finished.
  AdvanceMs(200);
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_FINISHED);
  EXPECT_TRUE(Journal().Contains("Stop"));

  StopFileRm();
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_STOPPED);
}

// A length the open could not tell is asked of the graph at each poll until it tells one, and then counts
// as if the open had read it; a length the open read is never asked again.
TEST_F(TransportTest, ALengthUnknownAtTheOpenIsLearntFromTheGraphAndEndsTheMedia) {
  // A length of 0 stands for one the open could not tell.
  OpenMediaOfLength(0);
  PlayFileRm();
  AdvanceMs(3'000);
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_PLAYING);
  EXPECT_EQ(GetMediaLengthRm(), 0);
  World().SetMediaDuration(3'500 * kUnitsPerMs);
  Journal().Clear();
  // One poll both learns the length and applies it: 3,500 less the one-second margin is 2,500, and
  // the graph is already at 3,000.
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_FINISHED);
  EXPECT_TRUE(Journal().Contains("Stop"));
  EXPECT_EQ(GetMediaLengthRm(), 3'500);

  CloseFileRm();
  OpenMediaOfLength(10'000);
  // Changed after the open had read 10,000. Were the length asked for again, the margin would
  // begin at 1,000 and the poll at 5,000 would report Finished.
  World().SetMediaDuration(2'000 * kUnitsPerMs);
  PlayFileRm();
  AdvanceMs(5'000);
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_PLAYING);
  EXPECT_EQ(GetMediaLengthRm(), 10'000);
}

TEST_F(TransportTest, AGraphRunOutsideTheExportsIsReportedPlayingAndOnePausedOutsideKeepsTheState) {
  OpenMediaOfLength(10'000);
  // Running the graph through its own control skips PlayFileRm, so the stored state is still Ready
  // and the poll must look at the graph to answer Playing.
  EngineState.MediaControl->Run();
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_PLAYING);

  // A paused graph is not taken for a running one, so the poll falls back on the stored state.
  // That state is Playing because the poll above stored it; no export has touched it since the
  // open.
  EngineState.MediaControl->Pause();
  AdvanceMs(9'500);
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_PLAYING);
}

TEST_F(TransportTest, WithoutALengthThePollReportsTheStoredState) {
  OpenMediaOfLength(0);
  PlayFileRm();
  AdvanceMs(5'000);
  Journal().Clear();
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_PLAYING);
  // The poll sends the graph no command that the journal records, neither a stop nor a seek,
  // although 5,000 ms have been played.
  EXPECT_TRUE(Journal().Entries().empty());
}

TEST_F(TransportTest, ACycleMovesThroughTheStates) {
  OpenMediaOfLength(10'000);
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_READY);
  PlayFileRm();
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_PLAYING);
  PauseFileRm();
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_PAUSED);
  PlayFileRm();
  // The clock has not moved before this point, so the position is 9,999 and lies past the margin
  // at 9,000.
  AdvanceMs(9'999);
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_FINISHED);
  StopFileRm();
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_STOPPED);
  CloseFileRm();
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_CLOSED);
}

TEST_F(TransportTest, TransportWithNothingOpenChangesNothing) {
  StartEngine(false);
  // Starting the engine may leave entries of its own; clearing them makes the empty journal at the
  // end speak for the transport calls alone.
  Journal().Clear();
  // The exports answer 0 even with nothing to act on, so a host cannot tell from the result
  // whether anything happened.
  EXPECT_EQ(PlayFileRm(), 0);
  EXPECT_EQ(PauseFileRm(), 0);
  EXPECT_EQ(StopFileRm(), 0);
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_CLOSED);
  EXPECT_EQ(GetPositionRm(), 0);
  EXPECT_TRUE(Journal().Entries().empty());
}

TEST_F(TransportTest, ThePartialGraphOfAFailedOpenTakesTheTransportCalls) {
  OpenMediaOfLength(10'000);
  // Set after the first open, which needs to succeed; the failure then meets the second open, made
  // while the first media is still loaded.
  World().FailCreation(vod::clsid::MainConceptDemux);
  // A failed open leaves a partial graph whose control still takes the calls.
  ASSERT_EQ(OpenFileRm(MediaFile("partial.vob").c_str(), 1), -404);
  // Without a control the calls below would take the path for nothing open, which also answers 0,
  // so the state checks would prove nothing about a partial graph.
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
  // 12,345,678 units are 1,234.5678 ms; rounding to the nearest would give 1235.
  EXPECT_EQ(GetPositionRm(), 1234);
}

// The installation's graph manager with one change: IMediaSeeking::GetPositions fills in the
// positions as always and answers `answer`. Every other interface is the manager's own.
class GraphAnsweringPositionsWith final : public platform::ComObject<IGraphBuilder, IMediaSeeking> {
 public:
  // The wrapper needs its own reference to `inner`: the one held in Install is released as soon as
  // the creator returns.
  GraphAnsweringPositionsWith(IGraphBuilder* inner, HRESULT answer)
      : ComObject("graph answering positions"), inner_(inner), answer_(answer) {
    inner_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(seeking_.Put()));
  }

  // Registered under the graph manager's class, so that the next open builds on it.
  static void Install(HRESULT answer) {
    platform::com::ClassInfo info;
    info.name = L"Filter Graph Manager";
    // `answer` is captured by value because the creator runs at a later open, long after Install
    // has returned.
    info.create = [answer](REFIID riid, void** object) -> HRESULT {
      platform::Ref<IGraphBuilder> inner;
      IGraphBuilder* created = nullptr;
      // Makes the real manager directly rather than through the registered class, which by now
      // leads back to this creator and would recurse.
      const HRESULT hr = platform::CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&created));
      if (hr != S_OK) return hr;
      // Takes over the reference that came with `created` without adding another, so it is
      // released on every way out, including a failed CreateComObject.
      inner = platform::Ref<IGraphBuilder>::Adopt(created);
      return platform::CreateComObject<GraphAnsweringPositionsWith>(riid, object, inner.Get(), answer);
    };
    platform::com::Classes().Register(sim::classes::FilterGraph, std::move(info));
  }

  // Answers for the graph builder and seeking interfaces itself and leaves the rest to the inner
  // manager. An interface got from the inner manager knows nothing of this wrapper, so just
  // queries made on this object lead to the changed GetPositions.
  STDMETHOD(QueryInterface)(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    // The object has two interface bases at different addresses. COM wants one fixed pointer for
    // IUnknown, and the cast has to name the base, since a void pointer keeps no type to adjust it
    // later.
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IFilterGraph) ||
        IsEqualGUID(riid, IID_IGraphBuilder)) {
      *object = static_cast<IGraphBuilder*>(this);
    } else if (IsEqualGUID(riid, IID_IMediaSeeking)) {
      *object = static_cast<IMediaSeeking*>(this);
    } else {
      // Returns at once, as the inner manager has already counted the reference it hands out; the
      // AddRef below would count this object instead.
      return inner_->QueryInterface(riid, object);
    }
    AddRef();
    return S_OK;
  }

  STDMETHOD(GetPositions)(LONGLONG* current, LONGLONG* stop) override {
    const HRESULT hr = seeking_->GetPositions(current, stop);
    // A real failure passes through unchanged. Otherwise the caller gets true positions together
    // with `answer_`: for S_FALSE at 9,500 ms, `current` holds 95,000,000 units, so code that
    // looks at the value and not at the result is found out.
    return hr == S_OK ? answer_ : hr;
  }

  // IFilterGraph and IGraphBuilder, passed on.
  STDMETHOD(AddFilter)(IBaseFilter* f, LPCWSTR name) override { return inner_->AddFilter(f, name); }
  STDMETHOD(RemoveFilter)(IBaseFilter* f) override { return inner_->RemoveFilter(f); }
  STDMETHOD(EnumFilters)(IEnumFilters** e) override { return inner_->EnumFilters(e); }
  STDMETHOD(FindFilterByName)(LPCWSTR name, IBaseFilter** f) override { return inner_->FindFilterByName(name, f); }
  STDMETHOD(ConnectDirect)(IPin* out, IPin* in, const AM_MEDIA_TYPE* mt) override {
    return inner_->ConnectDirect(out, in, mt);
  }
  STDMETHOD(Reconnect)(IPin* pin) override { return inner_->Reconnect(pin); }
  STDMETHOD(Disconnect)(IPin* pin) override { return inner_->Disconnect(pin); }
  STDMETHOD(SetDefaultSyncSource)() override { return inner_->SetDefaultSyncSource(); }
  STDMETHOD(Connect)(IPin* out, IPin* in) override { return inner_->Connect(out, in); }
  STDMETHOD(Render)(IPin* out) override { return inner_->Render(out); }
  STDMETHOD(RenderFile)(LPCWSTR file, LPCWSTR list) override { return inner_->RenderFile(file, list); }
  STDMETHOD(AddSourceFilter)(LPCWSTR file, LPCWSTR name, IBaseFilter** f) override {
    return inner_->AddSourceFilter(file, name, f);
  }
  STDMETHOD(SetLogFile)(DWORD_PTR file) override { return inner_->SetLogFile(file); }
  STDMETHOD(Abort)() override { return inner_->Abort(); }
  STDMETHOD(ShouldOperationContinue)() override { return inner_->ShouldOperationContinue(); }

  // The rest of IMediaSeeking, passed on.
  STDMETHOD(GetCapabilities)(DWORD* caps) override { return seeking_->GetCapabilities(caps); }
  STDMETHOD(CheckCapabilities)(DWORD* caps) override { return seeking_->CheckCapabilities(caps); }
  STDMETHOD(IsFormatSupported)(const GUID* f) override { return seeking_->IsFormatSupported(f); }
  STDMETHOD(QueryPreferredFormat)(GUID* f) override { return seeking_->QueryPreferredFormat(f); }
  STDMETHOD(GetTimeFormat)(GUID* f) override { return seeking_->GetTimeFormat(f); }
  STDMETHOD(IsUsingTimeFormat)(const GUID* f) override { return seeking_->IsUsingTimeFormat(f); }
  STDMETHOD(SetTimeFormat)(const GUID* f) override { return seeking_->SetTimeFormat(f); }
  STDMETHOD(GetDuration)(LONGLONG* d) override { return seeking_->GetDuration(d); }
  STDMETHOD(GetStopPosition)(LONGLONG* s) override { return seeking_->GetStopPosition(s); }
  // Not affected by `answer_`: a position read here instead of through GetPositions would be the
  // true one in every case.
  STDMETHOD(GetCurrentPosition)(LONGLONG* c) override { return seeking_->GetCurrentPosition(c); }
  STDMETHOD(ConvertTimeFormat)(LONGLONG* target, const GUID* target_format, LONGLONG source,
                               const GUID* source_format) override {
    return seeking_->ConvertTimeFormat(target, target_format, source, source_format);
  }
  STDMETHOD(SetPositions)(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override {
    return seeking_->SetPositions(current, current_flags, stop, stop_flags);
  }
  STDMETHOD(GetAvailable)(LONGLONG* earliest, LONGLONG* latest) override {
    return seeking_->GetAvailable(earliest, latest);
  }
  STDMETHOD(SetRate)(double rate) override { return seeking_->SetRate(rate); }
  STDMETHOD(GetRate)(double* rate) override { return seeking_->GetRate(rate); }
  STDMETHOD(GetPreroll)(LONGLONG* preroll) override { return seeking_->GetPreroll(preroll); }

 protected:
  // QueryInterface above decides without asking here, so there is nothing to name.
  void* Interface(REFIID) override { return nullptr; }

 private:
  platform::Ref<IGraphBuilder> inner_;
  // The inner manager's seeking interface, not this object's own; calling through the latter would
  // make each method call itself.
  platform::Ref<IMediaSeeking> seeking_;
  HRESULT answer_;
};

struct PositionAnswerCase {
  const char* name;
  HRESULT answer;
  std::int32_t position_ms;  // what GetPositionRm reports at 9,500 ms
  std::int32_t state;        // what the poll then reports
};
void PrintTo(const PositionAnswerCase& c, std::ostream* out) { *out << c.name; }

class PositionAnswerTest : public TransportTest, public testing::WithParamInterface<PositionAnswerCase> {};

// Only S_OK counts as a position: any other answer, success code or not, reads as 0, which is never
// past the end margin, so a running graph stays Playing.
TEST_P(PositionAnswerTest, OnlyAnAnswerOfSOkGivesThePosition) {
  const PositionAnswerCase& c = GetParam();
  // Must come before the open, since the engine creates its graph there and keeps it.
  GraphAnsweringPositionsWith::Install(c.answer);
  OpenMediaOfLength(10'000);
  PlayFileRm();
  AdvanceMs(9'500);
  LONGLONG current = 0;
  LONGLONG stop = 0;
  // Shows that the engine holds the wrapper and that the position was filled in. A 0 from
  // GetPositionRm below is then due to the answer and not to a missing position.
  ASSERT_EQ(EngineState.MediaSeeking->GetPositions(&current, &stop), c.answer);
  ASSERT_EQ(current, 9'500 * kUnitsPerMs);

  EXPECT_EQ(GetPositionRm(), c.position_ms);
  EXPECT_EQ(GetMediaStateRm(), c.state);
}

// S_FALSE is the telling row: it passes SUCCEEDED, so an engine testing with that macro would read
// 9,500 and report Finished. With a position of 0 the poll stays short of the margin at 9,000.
INSTANTIATE_TEST_SUITE_P(Answers, PositionAnswerTest,
                         testing::Values(PositionAnswerCase{"SOk", S_OK, 9'500, VOD_STATE_FINISHED},
                                         PositionAnswerCase{"SFalse", S_FALSE, 0, VOD_STATE_PLAYING},
                                         PositionAnswerCase{"Failure", E_FAIL, 0, VOD_STATE_PLAYING}),
                         [](const testing::TestParamInfo<PositionAnswerCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(TransportTest, SeekingSetsTheCurrentPositionOnlyAndResynchronises) {
  OpenMediaOfLength(10'000);
  struct Case {
    std::int32_t ms;
    const char* units;
  };
  // The value goes through without clamping, even below 0 or past the end. INT_MAX times 10,000 is
  // 21,474,836,470,000, which needs the multiplication done in 64 bits.
  for (const Case& c : {Case{1500, "15000000"}, Case{0, "0"}, Case{-5, "-50000"}, Case{INT_MAX, "21474836470000"}}) {
    SCOPED_TRACE(c.ms);
    Journal().Clear();
    EXPECT_EQ(SetPositionRm(c.ms), 0);
    // The numbers after the positions are the flags of SetPositions: 1 is absolute positioning and
    // 0 is no positioning. The stop argument carries the same value as the current one, but its
    // flag leaves the stop position alone.
    EXPECT_EQ(Journal().Entries(), (std::vector<std::string>{"SetPositions " + std::string(c.units) + " 1 " +
                                                                 c.units + " 0",
                                                             "SyncUsingStreamOffset -1"}));
  }
  // The loop ended on INT_MAX, far past the media, so a position inside it is set before reading
  // back.
  SetPositionRm(1500);
  EXPECT_EQ(GetPositionRm(), 1500);
}

TEST_F(TransportTest, SeekingSoundsTheShortToneWithoutStreamSynchronisation) {
  StartEngine(false);
  Journal().Clear();
  EXPECT_EQ(SetPositionRm(1500), 0);
  // With nothing open there is no SetPositions either; the tone is the whole effect, and the
  // result is still 0.
  EXPECT_EQ(Journal().Entries(), std::vector<std::string>{"Beep(2000, 200)"});

  // Switched off before the open, so the graph built there lacks the interface. The seek itself
  // still happens and the tone replaces just the synchronisation.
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
  // Comparing the whole list fixes the order as well as the calls. The first two entries are what
  // SetPositionRm(0) leaves, and the stop has to follow them.
  EXPECT_EQ(Journal().Entries(), (std::vector<std::string>{"SetPositions 0 1 0 0", "SyncUsingStreamOffset -1", "Stop"}));
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_STOPPED);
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

// The curve worked out afresh, to hold the table against. Volume 50 gives 1000 * log10(0.5) =
// -301.03, which becomes -301; volume 100 gives 0.
std::int32_t AttenuationRule(int volume) {
  // These volumes get the lowest value instead of the curve, which would ask for the logarithm of
  // 0 at volume 1 and give -2000 at volume 2.
  if (volume <= 2) return -10000;
  // From 3 to 10 the curve lags one step: volume 10 counts as 0.09 and gives -1045, volume 11
  // counts as 0.11 and gives -958, so 0.10 is skipped.
  const double fraction = (volume <= 10 ? volume - 1 : volume) / 100.0;
  // Cut toward zero, not down: volume 3 gives -1698.97, which becomes -1698 and not -1699.
  return static_cast<std::int32_t>(std::trunc(1000.0 * std::log10(fraction)));
}

TEST_F(TransportTest, EveryVolumeReachesTheGraphAsItsAttenuation) {
  OpenMediaOfLength(10'000);
  for (int volume = 0; volume <= 100; ++volume) {
    SCOPED_TRACE(volume);
    // The table and the rule check each other before the engine is asked, so a slip in either is
    // not mistaken for a fault of the engine.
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
  // 37 lies inside the range, so clamping would show: -1 would turn it into 0 and 101 into 100.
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
  // Added before the open, which counts the tracks; together with the audio the demultiplexer
  // already offers this makes two.
  World().Filter(vod::clsid::MainConceptDemux).pins.push_back(sim::OutputPin(L"Audio 2", {sim::types::kMpegAudio}));
  OpenMedia(".vob");
  EXPECT_EQ(GetAudioTrackRm(), 2);
  CloseFileRm();
  // The count is left as it was by the close, so a host cannot read from it whether media is open.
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
  // No poll is made in this test: GetMediaStateRm past 9,000 ms would stop the graph, and the run
  // would not reach its end.
  AdvanceMs(9999);
  // With a timeout of 0 GetEvent does not wait, and E_ABORT means that the queue is empty.
  EXPECT_EQ(events->GetEvent(&code, &first, &second, 0), E_ABORT) << "nothing before the end";
  AdvanceMs(1);
  ASSERT_EQ(events->GetEvent(&code, &first, &second, 0), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
  EXPECT_EQ(events->GetEvent(&code, &first, &second, 0), E_ABORT) << "once per run";
  // A seek back and a new run reach the end again.
  SetPositionRm(0);
  // No second PlayFileRm is needed, because completion does not stop the graph; after the seek it
  // runs on from 0 and reaches 10,000 again.
  AdvanceMs(10000);
  EXPECT_EQ(events->GetEvent(&code, &first, &second, 0), S_OK);
  EXPECT_EQ(code, EC_COMPLETE);
}

}  // namespace
}  // namespace engine_test
