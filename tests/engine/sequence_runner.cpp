/*
 * Draws random worlds and call sequences from a seed, plays them against the real engine and
 * narrows the first disagreement to a short replay. RunSequences gives each world its own
 * generator; Harness draws the world and the calls, and Run sets up the simulated platform, makes
 * each call, reads the engine's state and the journal, and hands what it saw to a fresh Model. The
 * engine state, the simulated world and the journal are shared by the whole process, so runs must
 * follow one another and not overlap. The order of random draws is part of a seed's meaning:
 * changing it changes what an old seed replays.
 */
#include "sequence_runner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "engine/engine_state.h"
#include "graph/catalogue.h"
#include "platform/com/journal.h"
#include "platform/com/live_objects.h"
#include "platform/com/runtime.h"
#include "platform/sim/world.h"
#include "video/video_win.h"
#include "vodengine.h"

namespace engine_test::sequences {

namespace {

namespace clsid = vod::clsid;

constexpr REFERENCE_TIME kUnitsPerMs = 10000;

// Each step can be undone (an addition, a shift folded in by xor, a multiplication by an odd
// number), so different inputs give different outputs. Without the first addition, 0 would stay 0.
std::uint64_t Mix(std::uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// A value listed twice in the table takes two of its slots, which is how the tables below weight
// ordinary values against extreme ones.
template <typename T, std::size_t N>
T Pick(Rng& rng, const T (&values)[N]) {
  return values[rng.Below(N)];
}

// Hostile and ordinary arguments, mixed with random ones.
std::int32_t PositionArgument(Rng& rng, const WorldPlan& world) {
  // Around the end of the media. The sums are taken in 64 bits: a world's length can lie past what 32 bits
  // hold, and then the argument wraps, as a host's 32-bit sum would.
  const std::int64_t length = world.duration / kUnitsPerMs;
  // In a 10 s world an offset of -1000 gives 9000, the first position the model counts as the end,
  // and -1001 gives 8999, the last one before it. In a world of 2147483648 ms an offset of 0 gives
  // INT_MIN.
  const auto from_end = [length](std::int64_t offset) { return static_cast<std::int32_t>(length + offset); };
  const std::int32_t fixed[] = {0, 1, -1, INT_MIN, INT_MAX, 999, 1000, 1500, 8999, 9000, 9999, 10000, 10001,
                                from_end(-1000), from_end(-1001), from_end(-1), from_end(0), from_end(1)};
  return rng.Percent(70) ? Pick(rng, fixed) : rng.Between(-20000, 40000);
}

std::int32_t VolumeArgument(Rng& rng) {
  // Holds both sides of each threshold: -1 and 0, 100 and 101 for the accepted range, 2 and 3 for
  // silence, 10 and 11 for the change of formula in Model::Attenuation.
  const std::int32_t fixed[] = {-1, 0, 1, 2, 3, 10, 11, 50, 99, 100, 101, INT_MIN, INT_MAX, 1000};
  return rng.Percent(60) ? Pick(rng, fixed) : rng.Between(-50, 150);
}

std::int32_t ChannelArgument(Rng& rng) {
  // The model reads the number as a track from two tracks on. A drawn world has at most three, so
  // 3, 7 and 8 are out of range there, while with fewer than two tracks they are stored like any
  // other code.
  const std::int32_t fixed[] = {0, 1, 2, 0, 1, 2, 3, -1, 7, 8, INT_MIN, INT_MAX};
  return rng.Percent(80) ? Pick(rng, fixed) : rng.Between(-10, 10);
}

std::int32_t ModeArgument(Rng& rng) {
  const std::int32_t fixed[] = {1, 2, 3, 4, 1, 2, 3, 4, 0, 5, -1, INT_MIN, INT_MAX};
  return rng.Percent(85) ? Pick(rng, fixed) : static_cast<std::int32_t>(rng.Next());
}

std::int32_t AnyArgument(Rng& rng) {
  const std::int32_t fixed[] = {0, 1, -1, 50, 100, 255, 256, 10000, INT_MIN, INT_MAX};
  return rng.Percent(50) ? Pick(rng, fixed) : static_cast<std::int32_t>(rng.Next());
}

const char* OpName(Op op) {
  switch (op) {
    case Op::Init: return "InitDriverRm";
    case Op::Free: return "FreeDriverRm";
    case Op::Open: return "OpenFileRm";
    case Op::Close: return "CloseFileRm";
    case Op::Play: return "PlayFileRm";
    case Op::Pause: return "PauseFileRm";
    case Op::Stop: return "StopFileRm";
    case Op::GetState: return "GetMediaStateRm";
    case Op::GetLength: return "GetMediaLengthRm";
    case Op::GetPosition: return "GetPositionRm";
    case Op::SetPosition: return "SetPositionRm";
    case Op::SetVolume: return "SetVolumeRm";
    case Op::GetTracks: return "GetAudioTrackRm";
    case Op::SelectChannel: return "SelectAudioChannelRm";
    case Op::SetPicture: return "SetB_S_CRm";
    case Op::SetHandle: return "SetVideoHandleRm";
    case Op::SetWatch: return "SetVideoWatchRm";
    case Op::Wait: return "(time passes, ms)";
    case Op::CardFails: return "(the card stops being created)";
    case Op::Vanish: return "(the file is deleted)";
  }
  return "?";
}

// The host windows every world offers, by index; 0 is no window, the last one no window at all.
constexpr std::size_t kHandles = 5;
// Goes last into Run's list of handles. That list must have kHandles entries, because DrawCalls
// draws indices below that number and they are used without a check.
constexpr std::uintptr_t kBogusHandle = 0x7FFE0001;

// The state is replaced before the apartment is left, since COM interfaces must be released while
// COM is still initialised. Repeated InitDriverRm calls can leave several entries, hence the loop;
// one left over would change how the next world starts.
void ResetEngine() {
  vod::DiscardSecondScreen();
  vod::EngineState = vod::TZiDurorPlayer{};
  while (platform::com::ApartmentDepth() > 0) CoUninitialize();
}

// Takes the first `count` rectangles, so count must be 0 to 3. The second monitor stands to the
// right of the first, the third to its left with negative coordinates.
std::vector<RECT> MonitorsFor(int count) {
  const RECT all[] = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}, {-1280, 0, 0, 1024}};
  return std::vector<RECT>(all, all + count);
}

// Removes the pin called `first`, then appends `count` pins. "Audio" with 3 gives Audio, Audio 2
// and Audio 3; "Audio 1" with 2 gives Audio 1 and Audio 2. A count of 0 leaves the filter without
// that pin.
void GiveAudioPins(sim::FilterSpec& filter, const wchar_t* first, int count) {
  std::erase_if(filter.pins, [&](const sim::PinSpec& pin) { return pin.name == first; });
  for (int i = 1; i <= count; ++i) {
    const std::wstring name = i == 1 ? std::wstring(first) : std::wstring(L"Audio ") + std::to_wstring(i);
    filter.pins.push_back(sim::OutputPin(name, {sim::types::kMpegAudio}));
  }
}

// The live objects one card filter accounts for.
long CardObjects() {
  CoInitialize(nullptr);
  // Counted after CoInitialize, so that the difference covers the filter alone. The card is
  // released before the apartment is left.
  const std::size_t before = platform::LiveObjectCount();
  IBaseFilter* card = nullptr;
  CoCreateInstance(clsid::CardFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&card));
  const std::size_t with = platform::LiveObjectCount();
  if (card) card->Release();
  CoUninitialize();
  return static_cast<long>(with) - static_cast<long>(before);
}

}  // namespace

// A counter moved by a fixed step and scrambled by Mix. As the step is odd, the state passes
// through all 64-bit values before it repeats.
std::uint64_t Rng::Next() {
  state_ += 0x9E3779B97F4A7C15ull;
  return Mix(state_);
}

// Both ends are included, and low must not exceed high. The span is taken in 64 bits, so INT_MIN
// to INT_MAX fits too. For -50 and 150 it is 201, the remainder runs from 0 to 200, and 200 gives
// 150.
std::int32_t Rng::Between(std::int32_t low, std::int32_t high) {
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low) + 1;
  return static_cast<std::int32_t>(low + static_cast<std::int64_t>(Next() % span));
}

// --- the media and the hostile paths -----------------------------------------------------------------------

Harness::Harness() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vodseq-XXXXXX").string();
  // mkdtemp writes the real name over the X letters, so `pattern` is the folder's path only once
  // this has succeeded.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for the media");
  folder_ = pattern;

  // Entries made here are readable, written by WriteMedia and open to Vanish. Those made by
  // `hostile` are none of these, and the model expects VOD_NO_SUCH_FILE for them.
  const auto media = [&](const std::string& name, int kind, std::string header = "", std::size_t size = 64) {
    paths_.push_back({name, false, folder_ + "/" + name, true, std::move(header), size, true, kind});
  };
  const auto hostile = [&](const std::string& label, std::string path) {
    paths_.push_back({label, false, std::move(path), false, "", 0, false, 0});
  };
  // Kinds by the name's first extension text in the order .MP3 .VOB .MPG .DAT .WMV .AVI .WAV .DIVX .RM
  // .MKV, after the header signatures; shorter than 32 bytes is always VOD_KIND_OTHER.
  media("clip.vob", VOD_KIND_VOB);
  media("clip.mpg", VOD_KIND_MPG);
  media("track.dat", VOD_KIND_DAT);
  media("show.wmv", VOD_KIND_WMV);
  media("film.avi", VOD_KIND_AVI);
  media("sound.wav", VOD_KIND_WAV);
  media("song.mp3", VOD_KIND_MP3);
  media("stream.rm", VOD_KIND_RM);
  media("stream.rmvb", VOD_KIND_RM);
  media("film.divx", VOD_KIND_DIVX);
  media("film.mkv", VOD_KIND_MKV);
  media("unknown.xyz", VOD_KIND_OTHER);
  media("MOVIE.MPEG", VOD_KIND_OTHER);
  // The search order decides, not the position in the name: .MP3 is looked for before .AVI, and in
  // the next entry .MPG before .AVI.
  media("clip.AVI.mp3", VOD_KIND_MP3);
  media("x.mpg.avi", VOD_KIND_MPG);
  media("tiny.mp3", VOD_KIND_OTHER, "", 10);
  // The length is passed because the literal contains zero bytes; without it the string would end
  // after 5 characters. The signature outranks the .avi in the name.
  media("wave-inside.avi", VOD_KIND_WAV, std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
  // The folder's name takes part in the search, so its .vob wins over the file's own .avi.
  media("disc.vob/clip.avi", VOD_KIND_VOB);
  // link_to is an index, so nothing may later be inserted before the film's entry. The link is not
  // marked as media, so Vanish can take away its target but not the link.
  const auto film = std::find_if(paths_.begin(), paths_.end(), [](const PathEntry& e) { return e.label == "film.mkv"; });
  paths_.push_back({"link.mkv -> film.mkv", false, folder_ + "/link.mkv", false, "", 0, true, VOD_KIND_MKV,
                    static_cast<int>(film - paths_.begin())});
  paths_.push_back({"null pointer", true, "", false, "", 0, false, 0});
  hostile("empty", "");
  hostile("CON", "CON");
  hostile("drive device", "\\\\.\\PhysicalDrive0");
  hostile("/dev/null", "/dev/null");
  hostile("/dev/zero", "/dev/zero");
  hostile("fifo", folder_ + "/pipe.vob");
  hostile("directory", folder_ + "/disc.vob");
  hostile("missing", folder_ + "/absent.vob");
  hostile("dangling link", folder_ + "/dangling.wav");
  // Longer than Linux allows for a path; the 300 letters of the next entry are too many for a
  // single name.
  hostile("9000-letter name", folder_ + "/" + std::string(9000, 'a') + ".vob");
  hostile("300-letter component", folder_ + "/" + std::string(300, 'b') + ".mkv");
  hostile("relative", "no-such-media.vob");
  hostile("locked", folder_ + "/locked.wmv");
  WriteMedia();
  std::filesystem::create_symlink(folder_ + "/gone.wav", folder_ + "/dangling.wav");
  // Opening a pipe for reading waits for a writer, and none comes here, so an engine that opened
  // it instead of refusing it would hang the run.
  mkfifo((folder_ + "/pipe.vob").c_str(), 0600);
  // An ordinary file on disk; Run tells each new world to treat it as unreadable. Its entry is not
  // media, so WriteMedia does not write it and Vanish does not draw it.
  std::ofstream(folder_ + "/locked.wmv") << std::string(64, '\0');
}

Harness::~Harness() {
  // This overload reports failure in the error code instead of throwing, which a destructor must
  // not do.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

// Can be called again before each run: existing files are kept, so only those that Vanish deleted
// are written. The content is the header padded with zero bytes to `size`; a longer header would
// be cut.
void Harness::WriteMedia() {
  std::filesystem::create_directories(folder_ + "/disc.vob");
  for (const PathEntry& entry : paths_) {
    if (!entry.media || std::filesystem::exists(entry.path)) continue;
    std::string bytes = entry.header;
    bytes.resize(entry.size, '\0');
    std::ofstream(entry.path, std::ios::binary) << bytes;
  }
  // Asks about the link itself, where exists would follow it and answer for the film.
  if (!std::filesystem::is_symlink(folder_ + "/link.mkv"))
    std::filesystem::create_symlink(folder_ + "/film.mkv", folder_ + "/link.mkv");
}

// --- drawing worlds and sequences --------------------------------------------------------------------------

WorldPlan Harness::DrawWorld(Rng& rng) const {
  WorldPlan world;
  world.card = rng.Percent(50);
  world.card_picture = rng.Percent(90);
  world.card_audio_mode = rng.Percent(90);
  world.multithreaded = rng.Percent(4);
  const int monitors[] = {0, 1, 1, 1, 2, 2, 2, 3};
  world.monitors = Pick(rng, monitors);
  // Includes lengths that come to 0 ms (0, 1 and 9999 units), 499, 500 and 1999 ms, where half the
  // length is the end margin, and 2147483648 and 4294967297 ms, which become INT_MIN and 1 in 32
  // bits.
  const REFERENCE_TIME durations[] = {100000000, 100000000, 0, 1, 9999, 10000, 4990000, 5000000, 19990000,
                                      29999999, 36000000000, 21474836480000, 42949672970000, 600000000};
  world.duration = Pick(rng, durations);
  const int mpeg_tracks[] = {0, 1, 1, 2, 3};
  world.mpeg_tracks = Pick(rng, mpeg_tracks);
  world.mkv_tracks = static_cast<int>(rng.Below(3));
  const int streams[] = {-1, 0, 1, 1, 2, 3};
  const int stream_count = Pick(rng, streams);
  // -1 leaves the optional empty, meaning no stream selection, which the model treats differently
  // from a selection of 0 streams.
  if (stream_count >= 0) world.splitter_streams = static_cast<DWORD>(stream_count);
  world.graph_streams = rng.Percent(85);
  world.media_filter = rng.Percent(90);
  world.sync_source_ok = rng.Percent(90);
  if (rng.Percent(35)) {
    const std::uint32_t faults = 1 + rng.Below(2);
    // Braced members are evaluated from left to right, so the class is drawn before the kind with
    // any compiler. The same class can be drawn twice.
    for (std::uint32_t i = 0; i < faults; ++i)
      world.faults.push_back({static_cast<int>(rng.Below(static_cast<std::uint32_t>(FaultClasses().size()))),
                              static_cast<FaultKind>(rng.Below(3))});
  }
  return world;
}

std::vector<Call> Harness::DrawCalls(Rng& rng, const WorldPlan& world, std::size_t count) const {
  struct Weighted {
    Op op;
    std::uint32_t weight;
  };
  const Weighted weights[] = {
      {Op::Init, 5},   {Op::Free, 3},       {Op::Open, 14},         {Op::Close, 5},    {Op::Play, 9},
      {Op::Pause, 5},  {Op::Stop, 5},       {Op::GetState, 12},     {Op::GetLength, 4}, {Op::GetPosition, 8},
      {Op::SetPosition, 6}, {Op::SetVolume, 5}, {Op::GetTracks, 3}, {Op::SelectChannel, 6}, {Op::SetPicture, 3},
      {Op::SetHandle, 3}, {Op::SetWatch, 3}, {Op::Wait, 12},       {Op::Vanish, 1},   {Op::CardFails, 1},
  };
  std::uint32_t total = 0;
  for (const Weighted& w : weights) total += w.weight;

  // Collected before any call is drawn, so a path stays in the list after a Vanish in the same
  // sequence, and later opens can meet the deleted file.
  std::vector<std::size_t> readable;
  std::vector<std::size_t> media;
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    if (paths_[i].readable) readable.push_back(i);
    if (paths_[i].media) media.push_back(i);
  }

  std::vector<Call> calls;
  // The other sequences can begin with calls to an engine that has not been initialised.
  if (rng.Percent(85)) calls.push_back({Op::Init});
  while (calls.size() < count) {
    if (!calls.empty() && rng.Percent(8)) {  // the host calls the same export twice in a row
      calls.push_back(calls.back());
      continue;
    }
    // Each weight passed is taken off the roll. The weights add up to 113; a roll of 20 passes
    // Init (5) and Free (3), and the 12 left is below Open's 14, so Open is chosen.
    std::uint32_t roll = rng.Below(total);
    Op op = Op::GetState;
    for (const Weighted& w : weights) {
      if (roll < w.weight) {
        op = w.op;
        break;
      }
      roll -= w.weight;
    }
    // Without a card there is nothing to fail, and with one most of these draws are dropped as
    // well. GetState takes the place, so the sequence keeps its length.
    if (op == Op::CardFails && (!world.card || rng.Percent(70))) op = Op::GetState;
    Call call{op};
    switch (op) {
      case Op::Open:
        call.a = static_cast<std::int32_t>(rng.Percent(75) ? readable[rng.Below(static_cast<std::uint32_t>(readable.size()))]
                                                           : rng.Below(static_cast<std::uint32_t>(paths_.size())));
        call.b = ModeArgument(rng);
        break;
      case Op::Vanish:
        call.a = static_cast<std::int32_t>(media[rng.Below(static_cast<std::uint32_t>(media.size()))]);
        break;
      case Op::SetPosition: call.a = PositionArgument(rng, world); break;
      case Op::SetVolume: call.a = VolumeArgument(rng); break;
      case Op::SelectChannel: call.a = ChannelArgument(rng); break;
      case Op::SetPicture:
        call.a = AnyArgument(rng);
        call.b = AnyArgument(rng);
        call.c = AnyArgument(rng);
        break;
      case Op::SetHandle: call.a = static_cast<std::int32_t>(rng.Below(kHandles)); break;
      case Op::SetWatch: {
        const std::int32_t watch[] = {0, 1, 256, 257, -1, 2, INT_MIN, 0x100, 1, 0};
        call.a = Pick(rng, watch);
        break;
      }
      case Op::Wait: {
        const std::int32_t waits[] = {0, 1, 10, 100, 499, 500, 999, 1000, 1001, 2000, 5000, 9000, 60000, 3600000};
        call.a = Pick(rng, waits);
        break;
      }
      default:
        break;
    }
    calls.push_back(call);
  }
  return calls;
}

// Paths appear by label and windows by index, so the trace of a replay does not depend on
// addresses or on the temporary folder's name.
std::string Harness::CallText(const Call& call) const {
  std::ostringstream text;
  text << OpName(call.op);
  switch (call.op) {
    case Op::Open: {
      const PathEntry& entry = paths_[static_cast<std::size_t>(call.a)];
      text << "(" << entry.label << ", " << call.b << ")";
      break;
    }
    case Op::Vanish: text << " " << paths_[static_cast<std::size_t>(call.a)].label; break;
    case Op::SetPicture: text << "(" << call.a << ", " << call.b << ", " << call.c << ")"; break;
    case Op::SetHandle: text << "(window " << call.a << ")"; break;
    case Op::Wait: text << " " << call.a; break;
    case Op::SetPosition:
    case Op::SetVolume:
    case Op::SelectChannel:
    case Op::SetWatch: text << "(" << call.a << ")"; break;
    default: text << "()"; break;
  }
  return text.str();
}

// --- running ----------------------------------------------------------------------------------------------

Harness::Outcome Harness::Run(const WorldPlan& plan, const std::vector<Call>& given, const Hook& after_call) {
  // The engine lets go of its objects before their world is replaced, and deleted files are
  // written again. Each run thus starts from the same point, which Shrink needs to compare one run
  // with the next.
  ResetEngine();
  sim::World& world = sim::ResetWorld();
  WriteMedia();
  world.MakeUnreadable(folder_ + "/locked.wmv");
  if (plan.card) {
    world.InstallCard();
    world.Filter(clsid::CardFilter).card_picture = plan.card_picture;
    world.Filter(clsid::CardFilter).card_audio_mode = plan.card_audio_mode;
  }
  world.SetMonitors(MonitorsFor(plan.monitors));
  world.SetMediaDuration(plan.duration);
  GiveAudioPins(world.Filter(clsid::MainConceptDemux), L"Audio", plan.mpeg_tracks);
  GiveAudioPins(world.Filter(clsid::MatroskaSource), L"Audio 1", plan.mkv_tracks);
  world.Filter(clsid::CardSplitter).stream_select_count = plan.splitter_streams;
  world.GraphManager().offers_graph_streams = plan.graph_streams;
  world.GraphManager().offers_media_filter = plan.media_filter;
  world.GraphManager().set_sync_source_result = plan.sync_source_ok ? S_OK : E_FAIL;
  for (const Fault& fault : plan.faults) {
    const CLSID& id = *FaultClasses()[static_cast<std::size_t>(fault.class_index)].clsid;
    // Passes over a class the world does not have, for instance because an earlier fault has just
    // removed it.
    if (!world.IsInstalled(id)) continue;
    if (fault.kind == FaultKind::Removed) world.Remove(id);
    else world.FailCreation(id, fault.kind == FaultKind::FailsWithError ? E_FAIL : S_FALSE);
  }
  // Measured before the thread enters the multithreaded apartment: CardObjects asks for a
  // single-threaded one, and COM refuses that change of mode.
  const long card_objects = plan.card ? CardObjects() : 0;
  if (plan.multithreaded) CoInitializeEx(nullptr, COINIT_MULTITHREADED);

  std::vector<std::uintptr_t> handles = {0};
  handles.push_back(reinterpret_cast<std::uintptr_t>(world.CreateHostWindow(640, 480)));
  handles.push_back(reinterpret_cast<std::uintptr_t>(world.CreateHostWindow(1915, 1080)));
  handles.push_back(reinterpret_cast<std::uintptr_t>(world.CreateHostWindow(1, 1)));
  handles.push_back(kBogusHandle);
  // Taken once the windows and the apartment exist, so that later differences count what the
  // engine keeps alive.
  const std::size_t baseline = platform::LiveObjectCount();

  Model model(plan, paths_, handles, card_objects);
  std::vector<Call> calls = given;
  calls.push_back({Op::Free});  // every sequence ends as a host ends, and leaves nothing alive
  Outcome outcome;
  platform::Journal& journal = platform::TheJournal();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    // Without this, the tones and device calls of earlier calls would be charged to the present
    // one.
    journal.Clear();
    Observation seen;
    switch (call.op) {
      case Op::Init: seen.result = InitDriverRm(); break;
      case Op::Free: seen.result = FreeDriverRm(); break;
      case Op::Open: {
        const PathEntry& entry = paths_[static_cast<std::size_t>(call.a)];
        seen.result = OpenFileRm(entry.null ? nullptr : entry.path.c_str(), call.b);
        break;
      }
      case Op::Close: seen.result = CloseFileRm(); break;
      case Op::Play: seen.result = PlayFileRm(); break;
      case Op::Pause: seen.result = PauseFileRm(); break;
      case Op::Stop: seen.result = StopFileRm(); break;
      case Op::GetState: seen.result = GetMediaStateRm(); break;
      case Op::GetLength: seen.result = GetMediaLengthRm(); break;
      case Op::GetPosition: seen.result = GetPositionRm(); break;
      case Op::SetPosition: seen.result = SetPositionRm(call.a); break;
      case Op::SetVolume: seen.result = SetVolumeRm(call.a); break;
      case Op::GetTracks: seen.result = GetAudioTrackRm(); break;
      case Op::SelectChannel: seen.result = SelectAudioChannelRm(call.a); break;
      case Op::SetPicture: seen.result = SetB_S_CRm(call.a, call.b, call.c); break;
      case Op::SetHandle:
        seen.result = SetVideoHandleRm(reinterpret_cast<HWND>(handles[static_cast<std::size_t>(call.a)]));
        break;
      case Op::SetWatch: seen.result = SetVideoWatchRm(call.a); break;
      // This and the next two cases change the world and not the engine, so seen.result keeps its
      // 0, which the model expects of them.
      case Op::Wait: world.AdvanceTime(static_cast<REFERENCE_TIME>(call.a) * kUnitsPerMs); break;
      case Op::CardFails: world.FailCreation(clsid::CardFilter); break;
      case Op::Vanish: std::filesystem::remove(paths_[static_cast<std::size_t>(call.a)].path); break;
    }
    // Runs before the state and the journal are read, so whatever the hook does to the engine
    // becomes part of the observation.
    if (after_call) after_call(call);

    // The fields are read directly because, as the model has it, asking GetMediaStateRm can itself
    // turn Playing into Finished and would disturb the sequence.
    const vod::TZiDurorPlayer& state = vod::EngineState;
    seen.media_state = static_cast<std::int32_t>(state.MediaState);
    seen.media_length = state.MediaLength;
    seen.volume = state.Volume;
    seen.channel = state.AudioChannel;
    seen.tracks = state.AudioTrackCount;
    seen.card_mode = state.DriverMode == vod::DriverMode::Card;
    seen.card_filter = static_cast<bool>(state.CardFilter);
    seen.graph = static_cast<bool>(state.Graph);
    seen.media_control = static_cast<bool>(state.MediaControl);
    seen.mpeg_output_mode = state.MpegOutputMode;
    seen.kind = static_cast<int>(state.CurrentKind);
    seen.watch = state.VideoWatch;
    seen.handle = reinterpret_cast<std::uintptr_t>(state.VideoHandle);
    for (const std::string& entry : journal.Entries()) {
      if (entry.rfind("Beep(", 0) == 0) seen.beeps.push_back(entry);
      // 12 is the length of ".put_Volume(", so atoi starts at the number.
      if (const std::size_t at = entry.find(".put_Volume("); at != std::string::npos)
        seen.volumes.push_back(std::atoi(entry.c_str() + at + 12));
      // Only the text after the quote and the dot is kept, so the entry's tail reads like the
      // model's own "Enable(1, 1)". The model predicts no Reserved call, so one is a divergence
      // wherever device calls are compared.
      for (const char* method : {"\".Enable(", "\".SetAudioMode(", "\".SetChannelMode(", "Reserved"})
        if (const std::size_t at = entry.find(method); at != std::string::npos) {
          seen.devices.push_back(entry.substr(entry.find("\".") + 2));
          break;
        }
    }
    if (call.op == Op::Close || call.op == Op::Free)
      seen.live_objects = static_cast<long>(platform::LiveObjectCount()) - static_cast<long>(baseline);

    outcome.trace.push_back(CallText(call) + " -> " + std::to_string(seen.result));
    // The conditional yields the counter itself, so exactly one goes up. Run does not clear
    // tally_, so the runs made by Shrink are counted too.
    if (call.op == Op::Open)
      ++(seen.result == 0 ? tally_.opened : seen.result == VOD_NO_SUCH_FILE ? tally_.refused : tally_.failed);
    if (call.op == Op::GetState && seen.result == VOD_STATE_FINISHED) ++tally_.finished;
    if (call.op == Op::SelectChannel && seen.tracks >= 2) ++tally_.track_choices;
    std::vector<std::string> divergences = model.Step(call, seen, world.Time());
    // The first mismatch ends the run, because the model's state no longer matches the engine's
    // and later comparisons would say little.
    if (!divergences.empty()) {
      outcome.diverged_at = i;
      outcome.divergences = std::move(divergences);
      if (seen.live_objects && *seen.live_objects != 0) {
        std::string alive = "alive:";
        for (const std::string& kind : platform::LiveObjectKinds()) alive += " " + kind;
        outcome.divergences.push_back(alive);
      }
      break;
    }
  }
  // A divergence can leave the loop with a file still open, so the driver is freed here as well.
  FreeDriverRm();
  ResetEngine();
  journal.Clear();
  return outcome;
}

// Cuts calls out while some divergence remains, which need not be the one first seen. A sequence
// that does not diverge comes back unchanged. Calls name paths and windows by index, so any subset
// can still be run.
std::vector<Call> Harness::Shrink(const WorldPlan& world, std::vector<Call> calls, const Hook& after_call) {
  const Outcome first = Run(world, calls, after_call);
  if (!first.diverged_at) return calls;
  // Calls after the divergence play no part. Run appends a Free, so with 50 calls a divergence
  // there has index 50; without the min, 51 would add a default call.
  calls.resize(std::min(calls.size(), *first.diverged_at + 1));
  // Remove ever smaller chunks while the sequence still diverges; a few hundred runs at most.
  int runs = 0;
  // From 40 calls the chunk goes 20, 10, 5, 2, 1, and halving 1 gives 0, which ends the loop.
  for (std::size_t chunk = calls.size() / 2; chunk >= 1 && runs < 600; chunk /= 2) {
    for (std::size_t start = 0; start < calls.size() && runs < 600;) {
      std::vector<Call> shorter = calls;
      shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(start),
                    shorter.begin() + static_cast<std::ptrdiff_t>(std::min(start + chunk, shorter.size())));
      ++runs;
      const Outcome outcome = Run(world, shorter, after_call);
      // After a successful cut `start` stays, because the following calls have moved into the gap.
      // Otherwise the chunk is put back by keeping `calls`, and the next one is tried.
      if (outcome.diverged_at) {
        shorter.resize(std::min(shorter.size(), *outcome.diverged_at + 1));
        calls = std::move(shorter);
      } else {
        start += chunk;
      }
    }
  }
  return calls;
}

RunFigures RunSequences(std::uint64_t seed, std::size_t calls, std::optional<std::size_t> only_world, std::ostream& log) {
  RunFigures figures;
  figures.seed = seed;
  Harness harness;
  const auto started = std::chrono::steady_clock::now();
  // With only_world there is one pass, at that index. Otherwise worlds are added until enough
  // calls were made, and the last sequence is not cut short, so the total can exceed `calls`.
  for (std::size_t index = only_world.value_or(0); only_world ? index == *only_world : figures.calls < calls; ++index) {
    // Depends on the seed and the index alone, not on the worlds before, so a single world can be
    // replayed by itself.
    Rng rng(Mix(seed ^ Mix(index)));
    const WorldPlan world = harness.DrawWorld(rng);
    const std::vector<Call> sequence = harness.DrawCalls(rng, world, 20 + rng.Below(280));
    const Harness::Outcome outcome = harness.Run(world, sequence);
    ++figures.worlds;
    // Counts the calls really made: up to and including the diverging one, or the whole sequence
    // and the Free that Run appends.
    figures.calls += outcome.diverged_at ? *outcome.diverged_at + 1 : sequence.size() + 1;
    if (only_world) {
      log << "world " << index << ": " << world.Describe() << "\n";
      for (const std::string& line : outcome.trace) log << "  " << line << "\n";
    }
    if (!outcome.diverged_at) continue;
    ++figures.divergent_worlds;
    // Only the first divergent world is shrunk and reported, which can take hundreds of runs;
    // later ones are just counted.
    if (!figures.first_report.empty()) continue;
    const std::vector<Call> shrunk = harness.Shrink(world, sequence);
    // Shrink returns the calls alone, so they are run once more for their trace and divergences.
    // Should that run agree with the model, the report lists the divergences of the full sequence.
    const Harness::Outcome replay = harness.Run(world, shrunk);
    std::ostringstream report;
    report << "divergence: replay with VOD_SEQUENCE_SEED=" << seed << " VOD_SEQUENCE_WORLD=" << index << "\n"
           << "world: " << world.Describe() << "\n"
           << "sequence of " << sequence.size() << " calls, diverging at call " << *outcome.diverged_at + 1
           << ", shrunk to " << shrunk.size() << " (and FreeDriverRm):\n";
    for (const std::string& line : replay.trace) report << "  " << line << "\n";
    for (const std::string& line : replay.diverged_at ? replay.divergences : outcome.divergences)
      report << "  diverges: " << line << "\n";
    figures.first_report = report.str();
    log << figures.first_report;
  }
  // Includes the time spent on shrinking, so calls per second come out lower after a divergence.
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  figures.reached = harness.Reached();
  return figures;
}

}  // namespace engine_test::sequences
