// Random call sequences of the seventeen exports, checked against a small reference model.
//
// A sequence runs on a world drawn at random (card or none, zero to three monitors, a media duration,
// the number of audio tracks, classes removed or failing, a host thread already in the multithreaded
// apartment). The model below is a second, plain statement of what the exports report: the state,
// the length, the position, the volume, the channel, the track count, the driver mode. After every
// call the harness compares the engine with it; where the model cannot know a value (what a graph
// that failed half-way holds), it keeps the few values the engine may show and learns the one it sees.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/com/types.h"

namespace engine_test::sequences {

enum class Op : std::uint8_t {
  Init, Free, Open, Close, Play, Pause, Stop, GetState, GetLength, GetPosition, SetPosition, SetVolume,
  GetTracks, SelectChannel, SetPicture, SetHandle, SetWatch,
  // What the host's world does between calls: time passes, the card stops answering, a file goes away.
  Wait, CardFails, Vanish,
};

// One call. Open: a = path index, b = mode. SetHandle: a = handle index. SetPicture: a, b, c. Wait: a
// in ms. Vanish: a = path index. Every other call with an argument takes it in a.
struct Call {
  Op op = Op::GetState;
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::int32_t c = 0;
};

// The paths a sequence may pass to OpenFileRm; the folder's media files are written by the harness.
struct PathEntry {
  std::string label;
  bool null = false;      // a null pointer
  std::string path;       // absolute, or as the host passes it
  bool media = false;     // a file the harness writes (zero bytes unless `header` says otherwise)
  std::string header;     // the file's first bytes
  std::size_t size = 64;  // the file's size
  bool readable = false;  // what the model expects of it at the start of every sequence
  int kind = 0;           // its media kind, when readable
  int link_to = -1;       // a symbolic link to this entry, readable while its target is
};

enum class FaultKind : std::uint8_t { Removed, FailsWithError, FailsWithSFalse };

struct Fault {
  int class_index = 0;  // into FaultClasses()
  FaultKind kind = FaultKind::Removed;
};

struct WorldPlan {
  bool card = false;
  bool card_picture = true;     // the card offers its picture interface
  bool card_audio_mode = true;  // the card offers its audio-mode interface
  bool multithreaded = false;   // the host thread entered the multithreaded apartment before anything
  int monitors = 1;
  REFERENCE_TIME duration = 100000000;
  int mpeg_tracks = 1;                     // audio outputs of the program stream demultiplexer
  int mkv_tracks = 1;                      // audio outputs of the Matroska source
  std::optional<DWORD> splitter_streams;   // the card splitter's stream count; none: no stream selection
  bool graph_streams = true;               // the graph manager offers IAMGraphStreams
  bool media_filter = true;                // and IMediaFilter
  bool sync_source_ok = true;              // and SetSyncSource answers S_OK
  std::vector<Fault> faults;

  std::string Describe() const;
};

// The classes a world may remove or make fail: the whole catalogue but the graph manager and the card.
struct FaultClass {
  const char* name;
  const CLSID* clsid;
};
const std::vector<FaultClass>& FaultClasses();

// The recipes, as the model names them.
enum class Recipe : std::uint8_t {
  MpegSoft, MpegCardDirect, MpegCardPreview, MpegCardPcm, MpegCardDirectSound, Mp3Soft, Mp3Card, WavSoft,
  WavCard, AviSoft, AviCard, RealSoft, WmvSoft, MkvSoft,
};
const char* RecipeName(Recipe recipe);

// What the harness saw after a call: its result and the engine's state.
struct Observation {
  std::int32_t result = 0;
  std::int32_t media_state = 0;
  std::int32_t media_length = 0;
  std::int32_t volume = 0;
  std::int32_t channel = 0;
  std::int32_t tracks = 0;
  bool card_mode = false;
  bool card_filter = false;
  bool graph = false;
  bool media_control = false;
  std::int32_t mpeg_output_mode = 0;
  int kind = 0;
  bool watch = false;
  std::uintptr_t handle = 0;
  std::vector<std::string> beeps;     // the tones the call sounded, in order
  std::vector<std::int32_t> volumes;  // the attenuations it handed to the graph
  std::vector<std::string> devices;   // the calls that reached the track switcher, the selector or the card
  // Live objects beyond the empty world's, read after CloseFileRm and FreeDriverRm only.
  std::optional<long> live_objects;
};

class Model {
 public:
  Model(const WorldPlan& world, std::vector<PathEntry> paths, std::vector<std::uintptr_t> handles, long card_objects);

  // Checks what the engine did for `call` against the model and moves the model on; the divergences
  // found, empty when the engine agrees. `now` is the virtual clock after the call, in 100 ns units.
  std::vector<std::string> Step(const Call& call, const Observation& seen, REFERENCE_TIME now);

  // Attenuation in hundredths of a decibel for a volume of 0 to 100, from its rule.
  static std::int32_t Attenuation(std::int32_t volume);

 private:
  // The graph's position as the clock moves it, in 100 ns units.
  struct Clock {
    enum class Run : std::uint8_t { Stopped, Paused, Running } run = Run::Stopped;
    REFERENCE_TIME position = 0;
    REFERENCE_TIME anchor = 0;
    std::optional<REFERENCE_TIME> duration;
    REFERENCE_TIME Current(REFERENCE_TIME now) const;
    void Enter(Run next, REFERENCE_TIME now);
    void Seek(REFERENCE_TIME target, REFERENCE_TIME now);
    // What GetPositionRm reads: nothing without a known stop position.
    std::int32_t ReportedMs(REFERENCE_TIME now) const;
  };

  enum class GraphKind : std::uint8_t { None, Built, Partial };

  bool Healthy() const { return world_.faults.empty(); }
  bool CardCreatable() const { return world_.card && !card_fails_; }
  bool ClockInstallable() const;
  Recipe Dispatch(int kind, bool card, std::int32_t mode) const;
  std::int32_t TracksAfterBuild(Recipe recipe, std::int32_t before) const;
  bool SwitcherSelects(Recipe recipe) const;
  bool SwitcherIsChannelSelector(Recipe recipe) const;
  static const std::set<std::int32_t>& Codes(Recipe recipe);

  // The exports as the model states them; each returns the expected result (nullopt: any of `results`).
  void Close();
  void SelectChannel(std::int32_t channel);
  void Seek(std::int32_t ms, REFERENCE_TIME now);
  std::int32_t Position(REFERENCE_TIME now, std::set<std::int32_t>& possible) const;
  std::int32_t MediaState(REFERENCE_TIME now);

  WorldPlan world_;
  std::vector<PathEntry> paths_;
  std::vector<std::uintptr_t> handles_;
  long card_objects_;
  bool card_fails_ = false;

  // The engine state as the model keeps it: zero at load.
  int apartment_ = 0;
  bool card_mode_ = false;
  bool card_filter_ = false;
  std::int32_t state_ = 0;
  std::int32_t length_ = 0;
  std::int32_t volume_ = 0;
  std::int32_t channel_ = 0;
  std::int32_t tracks_ = 0;
  std::int32_t mpeg_mode_ = 0;
  int kind_ = 0;
  bool watch_ = false;
  std::uintptr_t handle_ = 0;

  GraphKind graph_ = GraphKind::None;
  Recipe recipe_ = Recipe::MpegSoft;
  Clock clock_;            // a built graph's, or a failed one's if it holds a source
  Clock silent_clock_;     // a failed graph's without any source: its position reads 0
  std::optional<bool> partial_has_source_;

  // In a world with faults: the result each build gave, by recipe and by whether it had a host window.
  std::vector<std::pair<std::pair<Recipe, bool>, std::int32_t>> results_;

  // Candidates where a failed build leaves the model unsure; collapsed to what the engine showed.
  std::set<std::int32_t> tracks_may_;
  std::set<std::int32_t> channel_may_;
  // The device calls the current call makes; none when a failed build leaves them unknown.
  std::optional<std::vector<std::string>> devices_;
};

}  // namespace engine_test::sequences
