// OpenFileRm and CloseFileRm: bad paths, the recipe dispatch, the system clock rule, duration and volume
// after an open, and taking a graph down while sparing the card.
#include <filesystem>
#include <fstream>

#include "engine/open_close.h"
#include "engine_fixture.h"
#include "graph/catalogue.h"
#include "platform/com/live_objects.h"
#include "platform/com/runtime.h"
#include "platform/graph/describe.h"

namespace engine_test {
namespace {

using vod::EngineState;
namespace clsid = vod::clsid;

class OpenCloseTest : public EngineTest {
 protected:
  // Describes the graph as it stands at the moment of the call, so a test that changes the graph
  // has to ask again.
  platform::GraphDescription Graph() const { return platform::DescribeGraph(EngineState.Graph.Get()); }
  // The graph's reference clock as the opens left it: the system clock, or no call at all.
  std::vector<std::string> ClockCalls() const { return Journal().Matching("SetSyncSource"); }
  // The whole expected list, not one entry to look for: comparing with it also rejects a second
  // SetSyncSource call, another clock or a failed result.
  static std::vector<std::string> SystemClockInstalled() {
    return {"SetSyncSource " + ClassLabel(clsid::SystemClock) + " = S_OK"};
  }
};

// --- Paths that name no readable media -----------------------------------------------------------------

enum class BadPath { Missing, Null, Directory, Unreadable, TooLong };

class BadPathTest : public OpenCloseTest, public testing::WithParamInterface<BadPath> {
 protected:
  // Creates on disk whatever the case needs and returns its path. Null yields an empty string
  // here, and the test passes a null pointer in its place.
  std::string PathFor(BadPath kind) {
    switch (kind) {
      case BadPath::Missing:
        return Folder() + "/absent.vob";
      case BadPath::Directory: {
        // The folder carries a media extension, so a check of the name alone would let it through.
        const std::string directory = Folder() + "/folder.vob";
        std::filesystem::create_directory(directory);
        return directory;
      }
      case BadPath::Unreadable: {
        const std::string path = MediaFile("locked.vob");
        World().MakeUnreadable(path);
        return path;
      }
      case BadPath::TooLong:
        // A single path component of 9000 letters, far beyond the 255 that common file systems
        // accept for one name.
        return Folder() + "/" + std::string(9000, 'a') + ".vob";
      case BadPath::Null:
        break;
    }
    return "";
  }
};

TEST_P(BadPathTest, GivesMinus100AndLeavesThePlayingMediaPlaying) {
  StartEngine(false);
  OpenMedia(".vob");
  PlayFileRm();
  // The pointer, the length and the state are what a refused open has to leave as they were. The
  // path is prepared before the journal is cleared, so the entries that follow belong to the
  // refused open.
  IGraphBuilder* playing = EngineState.Graph.Get();
  const std::int32_t length = GetMediaLengthRm();
  const std::string path = PathFor(GetParam());
  Journal().Clear();

  // The mode passed differs from the stored one, so the check on MpegOutputMode below would notice
  // a mode saved before the path was examined.
  EXPECT_EQ(OpenFileRm(GetParam() == BadPath::Null ? nullptr : path.c_str(), VOD_MPEG_CARD_PCM), VOD_NO_SUCH_FILE);
  EXPECT_EQ(EngineState.Graph.Get(), playing);
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_PLAYING);
  EXPECT_EQ(GetMediaLengthRm(), length);
  EXPECT_EQ(EngineState.MpegOutputMode, VOD_MPEG_CARD_DIRECT);
  EXPECT_FALSE(Journal().Contains("Stop"));
  // No object is created at all, so the path is turned down before any work on a new graph begins.
  EXPECT_TRUE(EntriesWith("CoCreateInstance").empty());
}

std::string BadPathName(const testing::TestParamInfo<BadPath>& info) {
  switch (info.param) {
    case BadPath::Missing: return "Missing";
    case BadPath::Null: return "Null";
    case BadPath::Directory: return "Directory";
    case BadPath::Unreadable: return "Unreadable";
    case BadPath::TooLong: return "TooLong";
  }
  return "Unknown";
}
// The index 0 is a filler, as BadPathName reads just the parameter.
void PrintTo(BadPath value, std::ostream* out) { *out << BadPathName(testing::TestParamInfo<BadPath>(value, 0)); }

INSTANTIATE_TEST_SUITE_P(Paths, BadPathTest,
                         testing::Values(BadPath::Missing, BadPath::Null, BadPath::Directory, BadPath::Unreadable,
                                         BadPath::TooLong),
                         BadPathName);

// Files that exist and can be read open whatever their content; what is too short to recognise is an
// MPEG program stream.
TEST_F(OpenCloseTest, ShortFilesAndUnusualNamesOpenAsTheirKind) {
  StartEngine(false);
  std::string deep = Folder();
  // Each level adds a slash and 200 letters, so 18 levels give 18 * 201 = 3618 characters on top
  // of the folder's own path. The length comes from depth, because one name of that size would be
  // refused by the file system.
  for (int level = 0; level < 18; ++level) {
    deep += "/" + std::string(200, static_cast<char>('a' + level));
    std::filesystem::create_directory(deep);
  }
  struct Case {
    std::string path;
    vod::MediaKind kind;
  };
  // The two .mkv files stand on either side of the limit: with 31 bytes the extension is
  // disregarded and the kind is Other, with 32 bytes it is Mkv. The fourth name holds bytes that
  // are not valid UTF-8.
  const Case cases[] = {
      {MediaFile("empty", 0), vod::MediaKind::Other},
      {MediaFile("short.mkv", 31), vod::MediaKind::Other},
      {MediaFile("whole.mkv", 32), vod::MediaKind::Mkv},
      {MediaFile("\xff\xfe\x80 bytes.vob"), vod::MediaKind::Vob},
      {deep + "/deep.mpg", vod::MediaKind::Mpg},
  };
  // This file lies below the nested folders, so it is written here by hand. It holds 64 zero
  // bytes, enough to pass the length limit, and is still expected to open as Mpg.
  std::ofstream(cases[4].path, std::ios::binary) << std::string(64, '\0');
  ASSERT_GT(cases[4].path.size(), 3500u);

  for (const Case& c : cases) {
    // The trace keeps 40 characters after the common folder, otherwise the deep path would flood a
    // failure message.
    SCOPED_TRACE(c.path.substr(Folder().size(), 40));
    Journal().Clear();
    EXPECT_EQ(OpenFileRm(c.path.c_str(), 1), 0);
    EXPECT_EQ(EngineState.CurrentKind, c.kind);
    EXPECT_EQ(GetMediaStateRm(), VOD_STATE_READY);
    // The path must reach the source filter byte for byte, neither shortened nor converted, and be
    // loaded just once.
    EXPECT_EQ(EntriesWith(".Load(\"" + c.path + "\") = S_OK").size(), 1u);
  }
}

// --- The dispatch table ----------------------------------------------------------------------------------

struct DispatchCase {
  // Begins with the dot, which DispatchName skips when it builds the test name.
  const char* extension;
  bool card;
  std::int32_t mode;
  vod::MediaKind kind;
  // Classes that must be in the graph after the open. Together with the absent list they tell one
  // recipe from another, without describing the whole graph.
  std::vector<CLSID> present;
  std::vector<CLSID> absent;
};

// A minus sign is not allowed in a test name, so it is spelled out: {".dat", true, -1} becomes
// "dat_card_mode_minus1" and {".mpg", true, 5} becomes "mpg_card_mode5".
std::string DispatchName(const testing::TestParamInfo<DispatchCase>& info) {
  const DispatchCase& c = info.param;
  return std::string(c.extension + 1) + (c.card ? "_card_mode" : "_soft_mode") +
         (c.mode < 0 ? "_minus" + std::to_string(-c.mode) : std::to_string(c.mode));
}

void PrintTo(const DispatchCase& c, std::ostream* out) {
  *out << DispatchName(testing::TestParamInfo<DispatchCase>(c, 0));
}

class DispatchTest : public OpenCloseTest, public testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchTest, RunsTheRecipeOfKindAndMode) {
  const DispatchCase& c = GetParam();
  StartEngine(c.card);
  // The host window is set before the open, so the recipe builds its graph with video being
  // watched.
  WatchInHostWindow();

  // A failed open may leave a partial graph behind, so the test stops here instead of judging
  // classes in it.
  ASSERT_EQ(OpenFileRm(MediaFile(std::string("media") + c.extension).c_str(), c.mode), 0);
  EXPECT_EQ(EngineState.CurrentKind, c.kind);
  const platform::GraphDescription graph = Graph();
  for (const CLSID& present : c.present) EXPECT_TRUE(graph.HasClass(present)) << ClassLabel(present);
  for (const CLSID& absent : c.absent) EXPECT_FALSE(graph.HasClass(absent)) << ClassLabel(absent);
}

// Each recipe is recognised by the filters only it puts into the graph.
const DispatchCase kDispatchCases[] = {
    // MPEG program streams: in Soft mode always the software recipe, whatever the mode.
    {".vob", false, VOD_MPEG_CARD_DIRECT, vod::MediaKind::Vob,
     {clsid::PrimaryFileSource, clsid::MainConceptDemux, clsid::ElecardVideoDecoder},
     {clsid::CardSplitter, clsid::CardFilter, clsid::SecondaryFileSource}},
    {".mpg", false, VOD_MPEG_CARD_PCM, vod::MediaKind::Mpg, {clsid::MainConceptDemux, clsid::ElecardVideoDecoder},
     {clsid::CardSplitter, clsid::CardFilter, clsid::PcmSwapper}},
    {".dat", false, VOD_MPEG_CARD_DIRECTSOUND, vod::MediaKind::Dat,
     {clsid::MainConceptDemux, clsid::ElecardVideoDecoder}, {clsid::CardFilter, clsid::SecondaryFileSource}},
    {".bin", false, VOD_MPEG_CARD_PREVIEW, vod::MediaKind::Other, {clsid::MainConceptDemux, clsid::ElecardVideoDecoder},
     {clsid::CardSplitter, clsid::CardFilter}},
    // On the card, by output mode; anything outside the four modes runs VOD_MPEG_CARD_DIRECT.
    {".vob", true, VOD_MPEG_CARD_DIRECT, vod::MediaKind::Vob, {clsid::CardSplitter, clsid::CardFilter},
     {clsid::InfTee, clsid::ElecardVideoDecoder, clsid::MainConceptDemux}},
    {".vob", true, 0, vod::MediaKind::Vob, {clsid::CardSplitter, clsid::CardFilter},
     {clsid::InfTee, clsid::ElecardVideoDecoder, clsid::MainConceptDemux}},
    {".mpg", true, 5, vod::MediaKind::Mpg, {clsid::CardSplitter, clsid::CardFilter},
     {clsid::InfTee, clsid::ElecardVideoDecoder, clsid::MainConceptDemux}},
    {".dat", true, -1, vod::MediaKind::Dat, {clsid::CardSplitter, clsid::CardFilter},
     {clsid::InfTee, clsid::ElecardVideoDecoder, clsid::MainConceptDemux}},
    {".mpg", true, VOD_MPEG_CARD_PREVIEW, vod::MediaKind::Mpg, {clsid::CardSplitter, clsid::CardFilter, clsid::InfTee},
     {clsid::MainConceptDemux}},
    {".vob", true, VOD_MPEG_CARD_PCM, vod::MediaKind::Vob,
     {clsid::SecondaryFileSource, clsid::MainConceptDemux, clsid::CardFilter, clsid::PcmSwapper},
     {clsid::CardSplitter, clsid::DSoundRender}},
    {".bin", true, VOD_MPEG_CARD_DIRECTSOUND, vod::MediaKind::Other,
     {clsid::SecondaryFileSource, clsid::MainConceptDemux, clsid::CardFilter, clsid::DSoundRender},
     {clsid::CardSplitter, clsid::PcmSwapper}},
    // Windows Media, RealMedia and Matroska play in software in both modes; the card stays out.
    {".wmv", false, 1, vod::MediaKind::Wmv, {clsid::WMAsfReader}, {clsid::CardFilter}},
    {".wmv", true, 1, vod::MediaKind::Wmv, {clsid::WMAsfReader}, {clsid::CardFilter}},
    {".rm", false, 1, vod::MediaKind::Rm, {clsid::RealMediaSplitter}, {clsid::CardFilter}},
    {".rmvb", true, 1, vod::MediaKind::Rm, {clsid::RealMediaSplitter}, {clsid::CardFilter}},
    {".mkv", false, 1, vod::MediaKind::Mkv, {clsid::MatroskaSource}, {clsid::CardFilter}},
    {".mkv", true, 1, vod::MediaKind::Mkv, {clsid::MatroskaSource}, {clsid::CardFilter}},
    // AVI and DivX, WAV and MP3: the card recipes put the card into the graph, the software ones do not.
    {".avi", true, 1, vod::MediaKind::Avi, {clsid::DivxSplitter, clsid::CardFilter}, {clsid::ChannelSelector}},
    {".divx", true, 1, vod::MediaKind::Divx, {clsid::DivxSplitter, clsid::CardFilter}, {clsid::ChannelSelector}},
    {".avi", false, 1, vod::MediaKind::Avi, {clsid::DivxSplitter, clsid::DivxVideoDecoder, clsid::ChannelSelector},
     {clsid::CardFilter}},
    {".divx", false, 1, vod::MediaKind::Divx, {clsid::DivxSplitter, clsid::DivxVideoDecoder, clsid::ChannelSelector},
     {clsid::CardFilter}},
    {".wav", true, 1, vod::MediaKind::Wav, {clsid::WAVEParser, clsid::PcmSwapper, clsid::CardFilter}, {}},
    {".wav", false, 1, vod::MediaKind::Wav, {clsid::WAVEParser}, {clsid::PcmSwapper, clsid::CardFilter}},
    {".mp3", true, 1, vod::MediaKind::Mp3, {clsid::MPEG1Splitter, clsid::PcmSwapper, clsid::CardFilter}, {}},
    {".mp3", false, 1, vod::MediaKind::Mp3, {clsid::MPEG1Splitter}, {clsid::PcmSwapper, clsid::CardFilter}},
};

// LeakAuditTest runs over the same table. A new row must therefore open with result 0 in both
// tests and give a name that no other row has.
INSTANTIATE_TEST_SUITE_P(KindsAndModes, DispatchTest, testing::ValuesIn(kDispatchCases), DispatchName);

// The steps share one engine, so their order matters: .vob stores -1, .avi passes 3 but leaves -1,
// .mpg stores 5, .mkv passes 2 but leaves 5, and .dat stores 0. Values outside the four modes are
// kept as given and not corrected to the mode that actually runs.
TEST_F(OpenCloseTest, TheOutputModeIsStoredAsPassedAndOnlyByMpegOpens) {
  StartEngine(true);
  struct Step {
    const char* extension;
    std::int32_t mode;
    std::int32_t stored;
  };
  const Step steps[] = {{".vob", -1, -1}, {".avi", 3, -1}, {".mpg", 5, 5}, {".mkv", 2, 5}, {".dat", 0, 0}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.extension);
    OpenMedia(step.extension, step.mode);
    EXPECT_EQ(EngineState.MpegOutputMode, step.stored);
  }
}

// --- The system clock --------------------------------------------------------------------------------------

struct ClockStep {
  // One open within a sequence; clock tells whether this open must install the system clock.
  const char* extension;
  std::int32_t mode;
  bool clock;
};
// A run of opens on one engine. They cannot be split into separate tests, because a later open is
// judged by the output mode an earlier one stored.
struct ClockSequence {
  const char* name;
  bool card;
  std::vector<ClockStep> opens;
};
void PrintTo(const ClockSequence& c, std::ostream* out) { *out << c.name; }

class SystemClockTest : public OpenCloseTest, public testing::WithParamInterface<ClockSequence> {};

// In SoftMode3ThenOthers the .mpg stores the PCM mode, so the .mp3 and .avi after it get the clock
// whatever mode they pass. The .vob then stores the direct mode, and the last .mp3 gets no clock
// although it passes VOD_MPEG_CARD_DIRECTSOUND. In CardVideo the .avi and .divx get the clock
// without such a stored mode, while in Soft mode the same kinds do not.
TEST_P(SystemClockTest, FollowsTheStoredOutputModeAndCardVideo) {
  StartEngine(GetParam().card);
  for (const ClockStep& step : GetParam().opens) {
    SCOPED_TRACE(testing::Message() << step.extension << " mode " << step.mode);
    Journal().Clear();
    OpenMedia(step.extension, step.mode);
    // An empty list means that SetSyncSource was not called at all, which is stricter than saying
    // that no system clock was set.
    EXPECT_EQ(ClockCalls(), step.clock ? SystemClockInstalled() : std::vector<std::string>{});
    // The tone is the sign of a clock that could not be installed, so silence belongs to both
    // outcomes here.
    EXPECT_TRUE(Journal().Matching("Beep").empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, SystemClockTest,
    testing::Values(
        ClockSequence{"SoftMode3ThenOthers",
                      false,
                      {{".mpg", VOD_MPEG_CARD_PCM, true},
                       {".mp3", VOD_MPEG_CARD_DIRECT, true},
                       {".avi", VOD_MPEG_CARD_PREVIEW, true},
                       {".vob", VOD_MPEG_CARD_DIRECT, false},
                       {".mp3", VOD_MPEG_CARD_DIRECTSOUND, false}}},
        ClockSequence{"CardMode4ThenMp3",
                      true,
                      {{".vob", VOD_MPEG_CARD_DIRECTSOUND, true},
                       {".mp3", VOD_MPEG_CARD_DIRECT, true},
                       {".wav", VOD_MPEG_CARD_DIRECT, true}}},
        ClockSequence{"CardModesWithoutClock",
                      true,
                      {{".vob", 0, false},
                       {".mpg", 5, false},
                       {".dat", -1, false},
                       {".vob", VOD_MPEG_CARD_DIRECT, false},
                       {".vob", VOD_MPEG_CARD_PREVIEW, false},
                       {".mkv", VOD_MPEG_CARD_DIRECT, false}}},
        ClockSequence{"CardVideo", true, {{".avi", 1, true}, {".divx", 1, true}, {".wmv", 1, false}}},
        ClockSequence{"SoftVideo", false, {{".avi", 1, false}, {".divx", 1, false}}}),
    [](const testing::TestParamInfo<ClockSequence>& info) { return std::string(info.param.name); });

// The points at which installing the clock can break: creating it, getting the graph's media
// filter, and setting it with an error or with a success code other than S_OK.
enum class ClockFault { NoClockClass, NoMediaFilter, SyncSourceFails, SyncSourceFalse };

class ClockFaultTest : public OpenCloseTest, public testing::WithParamInterface<ClockFault> {};

TEST_P(ClockFaultTest, SoundsTheLongToneAndStillSucceeds) {
  StartEngine(false);
  // The faults are put in place after the engine has started and before the open, so they bear on
  // the open alone.
  switch (GetParam()) {
    case ClockFault::NoClockClass:
      World().Remove(clsid::SystemClock);
      break;
    case ClockFault::NoMediaFilter:
      World().GraphManager().offers_media_filter = false;
      break;
    case ClockFault::SyncSourceFails:
      World().GraphManager().set_sync_source_result = E_FAIL;
      break;
    case ClockFault::SyncSourceFalse:
      // S_FALSE passes the SUCCEEDED macro, yet the tone must sound for it as well: nothing but
      // S_OK counts as installed.
      World().GraphManager().set_sync_source_result = S_FALSE;
      break;
  }
  Journal().Clear();
  // The PCM output mode is used because it calls for the clock even in Soft mode; with
  // VOD_MPEG_CARD_DIRECT the clock would not be attempted and no fault would show.
  EXPECT_EQ(OpenFileRm(MediaFile("clock.vob").c_str(), VOD_MPEG_CARD_PCM), 0);
  // The Windows Beep function takes hertz and milliseconds, so this is one second at 2000 Hz.
  // Comparing the full list also rules out a second tone.
  EXPECT_EQ(Journal().Matching("Beep"), std::vector<std::string>{"Beep(2000, 1000)"});
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_READY);
}

std::string ClockFaultName(const testing::TestParamInfo<ClockFault>& info) {
  switch (info.param) {
    case ClockFault::NoClockClass: return "NoClockClass";
    case ClockFault::NoMediaFilter: return "NoMediaFilter";
    case ClockFault::SyncSourceFails: return "SyncSourceFails";
    case ClockFault::SyncSourceFalse: return "SyncSourceFalse";
  }
  return "Unknown";
}
// As with the bad paths, the index is a filler that the naming function does not read.
void PrintTo(ClockFault value, std::ostream* out) { *out << ClockFaultName(testing::TestParamInfo<ClockFault>(value, 0)); }

INSTANTIATE_TEST_SUITE_P(Faults, ClockFaultTest,
                         testing::Values(ClockFault::NoClockClass, ClockFault::NoMediaFilter,
                                         ClockFault::SyncSourceFails, ClockFault::SyncSourceFalse),
                         ClockFaultName);

// --- After a successful open -------------------------------------------------------------------------------

TEST_F(OpenCloseTest, TheLengthIsTheDurationInWholeMillisecondsKeptTo32Bits) {
  StartEngine(false);
  struct Case {
    REFERENCE_TIME duration;
    std::int32_t length;
  };
  // Durations are in units of 100 ns, 10,000 to the millisecond, and the division drops the rest:
  // 29,999,999 gives 2999 and 9,999 gives 0. The last row is 2^32 + 5 milliseconds, of which the
  // low 32 bits leave 5.
  const Case cases[] = {
      {29'999'999, 2999}, {10'000, 1}, {9'999, 0}, {0, 0}, {((REFERENCE_TIME{1} << 32) + 5) * kUnitsPerMs, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    World().SetMediaDuration(c.duration);
    OpenMedia(".mkv");
    EXPECT_EQ(GetMediaLengthRm(), c.length);
  }
}

TEST_F(OpenCloseTest, TheVolumeLastSetReachesTheNewGraph) {
  StartEngine(false);
  struct Case {
    std::int32_t volume;
    const char* attenuation;
  };
  // Attenuation is in hundredths of a decibel, from 0 for full volume down to -10000 for silence.
  // The middle value fits 1000 * log10(50 / 100) = -301.03, cut to -301.
  for (const Case& c : {Case{100, "0"}, Case{0, "-10000"}, Case{50, "-301"}}) {
    SCOPED_TRACE(c.volume);
    SetVolumeRm(c.volume);
    // Cleared after SetVolumeRm, which may itself act on the graph of the previous round. The one
    // put_Volume entry must come from the open.
    Journal().Clear();
    OpenMedia(".vob");
    EXPECT_EQ(EntriesWith(".put_Volume("),
              std::vector<std::string>{"\"Default_DirectSound_Device\".put_Volume(" + std::string(c.attenuation) + ")"});
    EXPECT_EQ(EngineState.Volume, c.volume);
  }
}

// --- Failures ------------------------------------------------------------------------------------------------

TEST_F(OpenCloseTest, AFailedRecipeClosesThePreviousMediaAndKeepsItsPartialGraph) {
  StartEngine(false);
  OpenMedia(".vob");
  PlayFileRm();
  // The failure is set after the first open has succeeded, so it strikes the second recipe
  // halfway, when the demultiplexer is already in the graph and the video decoder is still to
  // come.
  World().FailCreation(clsid::ElecardVideoDecoder);

  // Unlike a bad path, which leaves the old media playing, a readable file closes it before the
  // recipe runs. When the recipe fails there is nothing to go back to, hence the closed state and
  // the length of 0.
  EXPECT_EQ(OpenFileRm(MediaFile("second.vob").c_str(), 1), -411);
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_CLOSED);
  EXPECT_EQ(GetMediaLengthRm(), 0);
  // The graph slot stays filled after the failure, with what was built so far, until the close
  // below empties it. A caller cannot take the closed state as proof of an empty slot.
  ASSERT_TRUE(EngineState.Graph);
  EXPECT_TRUE(Graph().HasClass(clsid::MainConceptDemux));
  EXPECT_FALSE(Graph().HasClass(clsid::ElecardVideoDecoder));

  EXPECT_EQ(CloseFileRm(), 0);
  EXPECT_FALSE(EngineState.Graph);
}

TEST_F(OpenCloseTest, ACardThatCannotBeCreatedAgainLeavesTheEngineInSoftMode) {
  StartEngine(true);
  OpenMedia(".vob");
  // The start and the first open had a working card. The next open asks for a fresh one, fails to
  // get it and goes on in the same call with the software recipe, so the open itself succeeds.
  World().FailCreation(clsid::CardFilter);

  OpenMedia(".vob");
  EXPECT_EQ(EngineState.DriverMode, vod::DriverMode::Soft);
  EXPECT_FALSE(EngineState.CardFilter);
  EXPECT_TRUE(Graph().HasClass(clsid::MainConceptDemux));
  EXPECT_FALSE(Graph().HasClass(clsid::CardSplitter));

  // Only InitDriverRm brings the card back.
  World().InstallCard();
  // The card can be created again by now, but an open in Soft mode does not look for it.
  OpenMedia(".vob");
  EXPECT_EQ(EngineState.DriverMode, vod::DriverMode::Soft);
  EXPECT_EQ(InitDriverRm(), VOD_INIT_CARD);
}

TEST_F(OpenCloseTest, EveryCardOpenCreatesAFreshCard) {
  StartEngine(true);
  const std::string creation = "CoCreateInstance " + ClassLabel(clsid::CardFilter) + " ctx=3 = S_OK";
  // The .mkv recipe keeps the card out of its graph, and the card is still created anew for it:
  // the replacement belongs to opening in Card mode, not to the recipe.
  for (const char* extension : {".vob", ".mkv", ".mp3"}) {
    SCOPED_TRACE(extension);
    Journal().Clear();
    OpenMedia(extension);
    EXPECT_EQ(Journal().Matching(creation).size(), 1u);
    EXPECT_EQ(EngineState.DriverMode, vod::DriverMode::Card);
  }
}

// --- Closing --------------------------------------------------------------------------------------------------

class LeakAuditTest : public OpenCloseTest, public testing::WithParamInterface<DispatchCase> {};

// Two baselines are used. After the close the count must be back at with_card, where the started
// engine may keep its card; after FreeDriverRm it must be back at before, with the card gone too.
TEST_P(LeakAuditTest, CloseLeavesOnlyTheCardAlive) {
  const DispatchCase& c = GetParam();
  const std::size_t before = platform::LiveObjectCount();
  StartEngine(c.card);
  const std::size_t with_card = platform::LiveObjectCount();
  // The host window and the second monitor come after both counts, so objects that exist on their
  // account must also be gone once the media is closed.
  WatchInHostWindow();
  World().SetMonitors({{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}});
  ASSERT_EQ(OpenFileRm(MediaFile(std::string("media") + c.extension).c_str(), c.mode), 0);
  PlayFileRm();

  EXPECT_EQ(CloseFileRm(), 0);
  EXPECT_EQ(platform::LiveObjectCount(), with_card) << testing::PrintToString(platform::LiveObjectKinds());
  EXPECT_EQ(static_cast<bool>(EngineState.CardFilter), c.card);
  EXPECT_FALSE(EngineState.Graph);
  EXPECT_FALSE(EngineState.MediaControl);
  EXPECT_FALSE(EngineState.MediaSeeking);
  FreeDriverRm();
  EXPECT_EQ(platform::LiveObjectCount(), before);
}

INSTANTIATE_TEST_SUITE_P(KindsAndModes, LeakAuditTest, testing::ValuesIn(kDispatchCases), DispatchName);

TEST_F(OpenCloseTest, CloseStopsDetachesTheCardAndRemovesTheRest) {
  StartEngine(true);
  OpenMedia(".vob", VOD_MPEG_CARD_DIRECT);
  PlayFileRm();
  // Names and links are read while the graph still exists, as the close empties the slot they are
  // read from.
  const std::string card = GraphNameOf(clsid::CardFilter);
  // Finds the output pin that feeds the given input of the card and returns it quoted as the
  // journal writes it, "filter"."pin". An unconnected input gives an empty string, which the
  // assertions below turn into a clear failure instead of a puzzling mismatch.
  auto upstream_of = [&](const std::string& pin) {
    for (const platform::ConnectionDescription& link : Graph().connections)
      if (link.to_filter == card && link.to_pin == pin) return "\"" + link.from_filter + "\".\"" + link.from_pin + "\"";
    return std::string();
  };
  const std::string video_peer = upstream_of("Video In");
  const std::string audio_peer = upstream_of("Audio In");
  ASSERT_FALSE(video_peer.empty());
  ASSERT_FALSE(audio_peer.empty());
  std::vector<std::string> others;
  // The loop binds to a member of the temporary description, which keeps the whole temporary alive
  // until the loop ends.
  for (const platform::FilterDescription& filter : Graph().filters)
    if (filter.name != card) others.push_back("RemoveFilter \"" + filter.name + "\"");
  Journal().Clear();

  EXPECT_EQ(CloseFileRm(), 0);
  // The order is fixed: the graph stops first, then both peers let go of their pins, then the
  // card's own two pins are disconnected, and the card is removed last. Both ends of a link are
  // disconnected because DirectShow's Disconnect acts on one pin at a time.
  const std::vector<std::string> expected_start = {
      "Stop",
      "Disconnect " + video_peer,
      "Disconnect " + audio_peer,
      "Disconnect \"" + card + "\".\"Video In\"",
      "Disconnect \"" + card + "\".\"Audio In\"",
      "RemoveFilter \"" + card + "\"",
  };
  const std::vector<std::string>& entries = Journal().Entries();
  ASSERT_GE(entries.size(), expected_start.size());
  // Just the opening of the journal is compared in order. The remaining removals are checked below
  // by number and by name, and CloseFilesInOrder is left to the enumeration test that follows.
  EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.begin() + expected_start.size()), expected_start);
  EXPECT_EQ(Journal().Matching("RemoveFilter").size(), others.size() + 1);
  for (const std::string& removal : others) EXPECT_TRUE(Journal().Contains(removal)) << removal;
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_CLOSED);
  // Closing twice is allowed and gives 0 again, with no graph left to work on.
  EXPECT_EQ(CloseFileRm(), 0);
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_CLOSED);
}

TEST_F(OpenCloseTest, CloseRemovesTheFiltersInTheGraphsEnumerationOrder) {
  World().SetMonitors({{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}});
  StartEngine(true);
  WatchInHostWindow();
  OpenMedia(".vob", VOD_MPEG_CARD_PREVIEW);
  const std::string card = GraphNameOf(clsid::CardFilter);
  // The expected list is built from the graph's own enumerator before the close, without the card,
  // which is handled separately.
  std::vector<std::string> expected;
  vod::ComPtr<IEnumFilters> filters;
  ASSERT_EQ(EngineState.Graph->EnumFilters(filters.Put()), S_OK);
  vod::ComPtr<IBaseFilter> filter;
  while (filters->Next(1, filter.Put(), nullptr) == S_OK) {
    FILTER_INFO info{};
    ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
    // QueryFilterInfo hands out a counted reference to the graph. Without this release the graph
    // would outlive the close.
    if (info.pGraph) info.pGraph->Release();
    const std::string name = platform::Narrow(info.achName);
    if (name != card) expected.push_back("RemoveFilter \"" + name + "\"");
  }
  // The test's own references to the enumerator and a filter are dropped before the close, so they
  // cannot keep objects alive through it.
  filters = nullptr;
  filter = nullptr;
  // With very few filters a right order could come about by chance, so the graph has to be big
  // enough to say something.
  ASSERT_GE(expected.size(), 5u);
  Journal().Clear();

  EXPECT_EQ(CloseFileRm(), 0);
  std::vector<std::string> removals = Journal().Matching("RemoveFilter ");
  ASSERT_FALSE(removals.empty());
  // The card leaves first, taken out before the teardown begins.
  EXPECT_EQ(removals.front(), "RemoveFilter \"" + card + "\"");
  // With the card's entry taken off, the rest must equal the expected list entry by entry, in
  // order.
  removals.erase(removals.begin());
  EXPECT_EQ(removals, expected);
}

TEST_F(OpenCloseTest, TearDownSparesFiltersOfTheCardClassAndTakesDownACrowdedGraph) {
  const std::size_t before = platform::LiveObjectCount();
  StartEngine(true);
  OpenMedia(".mkv");
  const std::size_t with_graph = platform::LiveObjectCount();
  // A second object of the card's class, made by the test and not held in the engine's slot. It
  // shows that the teardown goes by class and not by comparing with EngineState.CardFilter.
  vod::ComPtr<IBaseFilter> second_card;
  ASSERT_EQ(CoCreateInstance(clsid::CardFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, second_card.PutVoid()),
            S_OK);
  EngineState.Graph->AddFilter(second_card.Get(), L"Second Card");
  // Sixty extra filters, named "Tee 0" to "Tee 59", make the graph far larger than a recipe does,
  // so a teardown that handled a limited number of filters would leave some behind.
  for (int i = 0; i < 60; ++i) {
    vod::ComPtr<IBaseFilter> tee;
    ASSERT_EQ(CoCreateInstance(clsid::InfTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, tee.PutVoid()), S_OK);
    EngineState.Graph->AddFilter(tee.Get(), (L"Tee " + std::to_wstring(i)).c_str());
  }
  const std::size_t filters = Graph().filters.size();
  ASSERT_GT(filters, 60u);
  // Drops the test's reference, so the graph's hold on the second card is what remains and the
  // final count can come back to its start.
  second_card = nullptr;
  Journal().Clear();

  // Called directly and not through CloseFileRm, so the removal of the card that comes before a
  // normal teardown plays no part here.
  vod::TearDownGraph();
  EXPECT_FALSE(Journal().Contains("RemoveFilter \"Second Card\""));
  EXPECT_TRUE(Journal().Contains("RemoveFilter \"Tee 59\""));
  // One less than the number of filters, for the spared second card. The engine's own card does
  // not enter this sum, because the .mkv recipe leaves it out of the graph.
  EXPECT_EQ(Journal().Matching("RemoveFilter").size(), filters - 1);
  EXPECT_FALSE(EngineState.Graph);
  EXPECT_LT(platform::LiveObjectCount(), with_graph);
  CloseFileRm();
  FreeDriverRm();
  // The spared card was not removed by name, but it must still go when the graph that held it is
  // released.
  EXPECT_EQ(platform::LiveObjectCount(), before) << testing::PrintToString(platform::LiveObjectKinds());
}

}  // namespace
}  // namespace engine_test
