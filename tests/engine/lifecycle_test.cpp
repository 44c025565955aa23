// InitDriverRm, FreeDriverRm, the exports before initialisation, and the library's load and unload.
#include <cstdlib>
#include <thread>

#include "engine_fixture.h"
#include "graph/catalogue.h"
#include "library/load_hooks.h"
#include "os/os.h"
#include "platform/com/live_objects.h"
#include "platform/com/runtime.h"
#include "platform/graph/base_filter.h"
#include "video/video_win.h"

namespace engine_test {
namespace {

using vod::EngineState;

// RECT holds edges, not sizes: the second monitor begins where the first ends and is 3200 - 1920 =
// 1280 wide and 1024 high.
const RECT kFirstMonitor{0, 0, 1920, 1080};
const RECT kSecondMonitor{1920, 0, 3200, 1024};

class LifecycleTest : public EngineTest {};

// One row of the mode table: the world to set up (card, monitors) and what InitDriverRm must
// return, with the number of windows it must leave open.
struct InitCase {
  bool card;
  int monitors;
  std::int32_t result;
  std::size_t forms;
};

// The name is built from card and monitors alone, so a second row with the same pair would clash,
// as googletest needs distinct names within a suite. {true, 2} gives "CardTwoMonitors".
std::string InitName(const InitCase& c) {
  return std::string(c.card ? "Card" : "Soft") + (c.monitors == 1 ? "OneMonitor" : "TwoMonitors");
}
// Googletest finds this by argument lookup and prints the name in failure messages instead of the
// raw bytes of the struct.
void PrintTo(const InitCase& c, std::ostream* out) { *out << InitName(c); }

class InitModeTest : public EngineTest, public testing::WithParamInterface<InitCase> {};

TEST_P(InitModeTest, ChoosesTheModeByTheCardAndShowsTheSecondScreenOnlyInSoftMode) {
  const InitCase& c = GetParam();
  // The card and the monitors must be in place before InitDriverRm, because the mode is chosen
  // during that call.
  if (c.card) World().InstallCard();
  World().SetMonitors(c.monitors == 1 ? std::vector<RECT>{kFirstMonitor}
                                      : std::vector<RECT>{kFirstMonitor, kSecondMonitor});

  EXPECT_EQ(InitDriverRm(), c.result);
  EXPECT_EQ(EngineState.DriverMode, c.card ? vod::DriverMode::Card : vod::DriverMode::Soft);
  EXPECT_EQ(static_cast<bool>(EngineState.CardFilter), c.card);
  // The creation is attempted in both modes, and its outcome decides the mode. ctx=3 is
  // CLSCTX_INPROC_SERVER (1) plus CLSCTX_INPROC_HANDLER (2); 0x80040154 is the COM error for a
  // class that is not registered.
  EXPECT_TRUE(Journal().Contains("CoCreateInstance " + ClassLabel(vod::clsid::CardFilter) + " ctx=3 = " +
                                 (c.card ? "S_OK" : "0x80040154")));
  // A wrong count has to stop the test here, since Forms()[0] below would otherwise index an empty
  // list.
  ASSERT_EQ(World().Forms().size(), c.forms);
  if (c.forms) {
    EXPECT_TRUE(World().Forms()[0].visible);
  }
}

INSTANTIATE_TEST_SUITE_P(CardAndMonitors, InitModeTest,
                         testing::Values(InitCase{false, 1, VOD_INIT_SOFT, 0}, InitCase{false, 2, VOD_INIT_SOFT, 1},
                                         InitCase{true, 1, VOD_INIT_CARD, 0}, InitCase{true, 2, VOD_INIT_CARD, 0}),
                         [](const testing::TestParamInfo<InitCase>& info) { return InitName(info.param); });

// The fields are first set to values that differ from the defaults, so a field that InitDriverRm
// resets can be told from one it leaves alone. Initialising again over an open graph neither
// closes it nor drops its interfaces, although the state then reads closed.
TEST_F(LifecycleTest, InitSetsTheDefaultsAndKeepsTheGraphTheOutputModeAndTheKind) {
  StartEngine(false);
  OpenMedia(".mkv");
  // A plain pointer without a reference of its own; it is used just to compare identity after the
  // second init.
  IGraphBuilder* graph = EngineState.Graph.Get();
  EngineState.VideoWatch = true;
  EngineState.VideoHandle = World().CreateHostWindow(10, 10);
  EngineState.AudioTrackCount = 3;
  EngineState.Volume = 7;
  EngineState.AudioChannel = VOD_CHANNEL_RIGHT;
  EngineState.MediaState = vod::MediaState::Playing;
  EngineState.MpegOutputMode = VOD_MPEG_CARD_DIRECTSOUND;

  EXPECT_EQ(InitDriverRm(), VOD_INIT_SOFT);
  EXPECT_FALSE(EngineState.VideoWatch);
  EXPECT_EQ(EngineState.VideoHandle, nullptr);
  EXPECT_EQ(EngineState.AudioTrackCount, 0);
  EXPECT_EQ(EngineState.Volume, 100);
  EXPECT_EQ(EngineState.MediaLength, 0);
  EXPECT_EQ(EngineState.AudioChannel, VOD_CHANNEL_BOTH);
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_CLOSED);
  EXPECT_EQ(EngineState.Graph.Get(), graph);
  EXPECT_TRUE(EngineState.MediaControl);
  EXPECT_TRUE(EngineState.MediaSeeking);
  EXPECT_EQ(EngineState.MpegOutputMode, VOD_MPEG_CARD_DIRECTSOUND);
  EXPECT_EQ(EngineState.CurrentKind, vod::MediaKind::Mkv);
}

TEST_F(LifecycleTest, InitOnAMultithreadedApartmentFailsAndTouchesNothing) {
  // With a card available, the empty slot and the absent CoCreateInstance entry show that init
  // gave up before trying the card, not that there was no card to find.
  World().InstallCard();
  EngineState.MediaState = vod::MediaState::Playing;
  EngineState.Volume = 42;
  std::int32_t result = 0;
  // An apartment belongs to a thread, so the multithreaded one is entered and left on a thread of
  // its own, and the fixture's thread keeps its own. The join makes result readable before the
  // checks.
  std::thread host([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    result = InitDriverRm();
    CoUninitialize();
  });
  host.join();

  EXPECT_EQ(result, VOD_INIT_COM_FAILED);
  EXPECT_EQ(EngineState.MediaState, vod::MediaState::Playing);
  EXPECT_EQ(EngineState.Volume, 42);
  EXPECT_FALSE(EngineState.CardFilter);
  EXPECT_EQ(EngineState.DriverMode, vod::DriverMode::Soft);
  EXPECT_TRUE(EntriesWith("CoCreateInstance").empty());
}

TEST_F(LifecycleTest, ExportsBeforeAnyInitWorkOnZeroFields) {
  // A zeroed state field reads as ready, not closed. The play, pause and stop calls succeed
  // without a graph and leave it so; it turns to closed once FreeDriverRm has run.
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_READY);
  EXPECT_EQ(GetAudioTrackRm(), 0);
  EXPECT_EQ(GetMediaLengthRm(), 0);
  EXPECT_EQ(GetPositionRm(), 0);
  EXPECT_EQ(PlayFileRm(), 0);
  EXPECT_EQ(PauseFileRm(), 0);
  EXPECT_EQ(StopFileRm(), 0);
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_READY);
  EXPECT_EQ(SetB_S_CRm(1, 2, 3), -1);
  EXPECT_EQ(SetVolumeRm(30), 0);
  EXPECT_EQ(EngineState.Volume, 30);
  EXPECT_EQ(FreeDriverRm(), 0);
  // Without an earlier successful init there is no apartment to leave, so freeing must not
  // unbalance the thread's COM count.
  EXPECT_TRUE(Journal().Matching("CoUninitialize").empty());
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_CLOSED);
}

class FreeModeTest : public EngineTest, public testing::WithParamInterface<bool> {};

TEST_P(FreeModeTest, LeavesTheApartmentOnlyInCardMode) {
  const bool card = GetParam();
  StartEngine(card);
  OpenMedia(".vob");
  // Read after the start, so the depth includes what the engine entered itself.
  const int depth = platform::com::ApartmentDepth();

  EXPECT_EQ(FreeDriverRm(), 0);
  // The second call must change nothing: over both calls there is one CoUninitialize with a card
  // and none without. A second one would take the thread out of an apartment it entered elsewhere.
  EXPECT_EQ(FreeDriverRm(), 0);
  EXPECT_EQ(Journal().Matching("CoUninitialize").size(), card ? 1u : 0u);
  EXPECT_EQ(platform::com::ApartmentDepth(), card ? depth - 1 : depth);
  EXPECT_EQ(EngineState.DriverMode, vod::DriverMode::Soft);
  EXPECT_FALSE(EngineState.CardFilter);
  EXPECT_FALSE(EngineState.Graph);
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_CLOSED);
  EXPECT_EQ(GetMediaLengthRm(), 0);
}

INSTANTIATE_TEST_SUITE_P(CardOrSoft, FreeModeTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Card" : "Soft"; });

// Only S_OK counts: a card whose creation answers S_FALSE is given back and the engine runs without it.
TEST_F(LifecycleTest, ACardCreationAnsweringSFalseLeavesSoftModeAndAnEmptySlot) {
  World().InstallCard();
  // S_FALSE passes the SUCCEEDED macro, so a check made with that macro would take the card here.
  World().FailCreation(vod::clsid::CardFilter, S_FALSE);
  const std::size_t before = platform::LiveObjectCount();
  EXPECT_EQ(InitDriverRm(), VOD_INIT_SOFT);
  EXPECT_EQ(EngineState.DriverMode, vod::DriverMode::Soft);
  EXPECT_FALSE(EngineState.CardFilter);
  // The engine and the second screen are both given up before counting, so an object still alive
  // would point to the refused card.
  FreeDriverRm();
  vod::DiscardSecondScreen();
  EXPECT_EQ(platform::LiveObjectCount(), before);
}

TEST_F(LifecycleTest, FreeReleasesEverythingItHeld) {
  // Counted before the engine starts, so the card and the engine's other objects must be gone too,
  // not just the opened graph.
  const std::size_t before = platform::LiveObjectCount();
  StartEngine(true);
  OpenMedia(".avi");
  EXPECT_EQ(FreeDriverRm(), 0);
  EXPECT_EQ(platform::LiveObjectCount(), before) << testing::PrintToString(platform::LiveObjectKinds());
}

const char kAc3Key[] = "Software\\AC3Filter\\preset\\Default\\";
const char kDspKey[] = "SOFTWARE\\DSP-worx\\DC-DSP Filter\\";

struct PresetValue {
  const char* key;
  const char* name;
  std::uint32_t value;
};
// Both load tests walk this table, and its six rows match the six RegSetValue calls counted below.
const PresetValue kPresets[] = {
    {kAc3Key, "format", 2},   {kAc3Key, "mask", 5},
    {kAc3Key, "auto_gain", 1}, {kAc3Key, "formats", 30204},
    {kDspKey, "EnableStreamSwitching", 1}, {kDspKey, "ShowTrayIcon", 0},
};

TEST_F(LifecycleTest, LoadWritesTheSixPresetsOverWhateverWasStored) {
  // A different value is stored first, so finding the preset afterwards proves an overwrite. The
  // key is closed again before the load runs.
  auto key = vod::os::Current().OpenCurrentUserKey(kAc3Key);
  ASSERT_TRUE(key);
  key->WriteDword("formats", 1);
  key.reset();

  vod::OnLibraryLoad();
  for (const PresetValue& preset : kPresets) {
    SCOPED_TRACE(preset.name);
    EXPECT_EQ(World().RegistryValue(preset.key, preset.name), preset.value);
  }
  // The same number as in the table: 0x75FC is 30204.
  EXPECT_EQ(World().RegistryValue(kAc3Key, "formats"), 0x75FCu);

  // A second load writes all six again, even though the stored values already match.
  Journal().Clear();
  vod::OnLibraryLoad();
  EXPECT_EQ(Journal().Matching("RegSetValue").size(), 6u);
}

class LockedKeyTest : public EngineTest, public testing::WithParamInterface<const char*> {};

TEST_P(LockedKeyTest, IsPassedOverAndTheOtherKeyIsStillWritten) {
  const std::string locked = GetParam();
  World().LockRegistryKey(locked);
  vod::OnLibraryLoad();
  for (const PresetValue& preset : kPresets) {
    SCOPED_TRACE(preset.name);
    // One side is a std::string, so this compares the text and not the pointers.
    if (preset.key == locked)
      EXPECT_FALSE(World().RegistryValue(preset.key, preset.name).has_value());
    else
      EXPECT_EQ(World().RegistryValue(preset.key, preset.name), preset.value);
  }
}

INSTANTIATE_TEST_SUITE_P(EachKey, LockedKeyTest, testing::Values(kAc3Key, kDspKey),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == kAc3Key ? "DecoderPresetKey" : "DspFilterKey";
                         });

TEST_F(LifecycleTest, UnloadReleasesTheFourSlotsWithoutStoppingOrLeavingTheApartment) {
  const std::size_t before = platform::LiveObjectCount();
  StartEngine(true);
  OpenMedia(".vob");
  PlayFileRm();
  // Clearing after the start of playback leaves just the unload's own calls in the journal, which
  // the checks for Stop and CoUninitialize rely on.
  Journal().Clear();

  vod::OnLibraryUnload();
  EXPECT_FALSE(EngineState.Graph);
  EXPECT_FALSE(EngineState.MediaControl);
  EXPECT_FALSE(EngineState.MediaSeeking);
  EXPECT_FALSE(EngineState.CardFilter);
  EXPECT_FALSE(Journal().Contains("Stop"));
  EXPECT_TRUE(Journal().Matching("CoUninitialize").empty());
  EXPECT_EQ(platform::LiveObjectCount(), before) << testing::PrintToString(platform::LiveObjectKinds());
}

// Any code other than 0 would do, as the test expects the process to end with 0.
constexpr int kReleasedAtExit = 3;

// A filter whose last release ends the process with a code of its own.
class ExitsWhenReleased : public platform::BaseFilter {
 public:
  ExitsWhenReleased() : BaseFilter(GUID{}, L"ExitsWhenReleased") {}
  // _Exit ends the process at once, without running further exit handlers. It can therefore
  // replace the exit code even while std::exit is already under way.
  ~ExitsWhenReleased() override { std::_Exit(kReleasedAtExit); }
};

using LifecycleDeathTest = EngineTest;

// The platform's own objects may be destroyed first when the process ends; a slot released after them
// would reach into freed memory.
TEST_F(LifecycleDeathTest, TheProcessEndsWithoutReleasingTheSlots) {
  // The statement runs in a child process. Release gives up the reference that came with new, so
  // the slot is the last holder; if std::exit released the slot, the destructor would turn the
  // expected 0 into 3.
  EXPECT_EXIT(
      {
        auto* filter = new ExitsWhenReleased;
        EngineState.CardFilter = vod::ComPtr<IBaseFilter>(filter);
        filter->Release();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace engine_test
