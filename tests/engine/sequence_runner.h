// Draws worlds and call sequences, runs them on the simulated installation, checks every call against
// the model, and shrinks a sequence the engine and the model disagree on.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "sequence_model.h"

namespace engine_test::sequences {

// A small generator whose sequence depends on nothing but its seed, so that a printed seed replays.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  std::uint32_t Below(std::uint32_t bound) { return static_cast<std::uint32_t>(Next() % bound); }
  bool Percent(std::uint32_t chance) { return Below(100) < chance; }
  std::int32_t Between(std::int32_t low, std::int32_t high);  // inclusive

 private:
  std::uint64_t state_;
};

class Harness {
 public:
  // Writes the media files into a fresh folder, which the harness removes when it goes.
  Harness();
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  WorldPlan DrawWorld(Rng& rng) const;
  std::vector<Call> DrawCalls(Rng& rng, const WorldPlan& world, std::size_t count) const;

  struct Outcome {
    std::optional<std::size_t> diverged_at;  // index of the first call the model disagreed with
    std::vector<std::string> divergences;
    std::vector<std::string> trace;  // each call with its result, up to the divergence
  };
  // Runs the calls on a fresh world and engine, then FreeDriverRm, checking each against the model.
  // `after_call` runs after each call and before its check (a test plants a fault there).
  using Hook = std::function<void(const Call&)>;
  Outcome Run(const WorldPlan& world, const std::vector<Call>& calls, const Hook& after_call = {});
  // A shorter sequence that still diverges: chunks removed while the divergence stays.
  std::vector<Call> Shrink(const WorldPlan& world, std::vector<Call> calls, const Hook& after_call = {});

  std::string CallText(const Call& call) const;

  // What the runs so far reached, to show that a run covers more than the easy paths.
  struct Tally {
    std::size_t opened = 0;         // OpenFileRm gave 0
    std::size_t refused = 0;        // gave VOD_NO_SUCH_FILE
    std::size_t failed = 0;         // gave a recipe's code
    std::size_t finished = 0;       // GetMediaStateRm reported Finished
    std::size_t track_choices = 0;  // SelectAudioChannelRm with two or more tracks counted
  };
  const Tally& Reached() const { return tally_; }
  const std::vector<PathEntry>& Paths() const { return paths_; }

 private:
  void WriteMedia();

  std::string folder_;
  std::vector<PathEntry> paths_;
  Tally tally_;
};

struct RunFigures {
  std::uint64_t seed = 0;
  std::size_t worlds = 0;
  std::size_t calls = 0;
  std::size_t divergent_worlds = 0;
  double seconds = 0;
  Harness::Tally reached;
  std::string first_report;  // seed, world, shrunk sequence and divergence of the first divergent world
};

// Runs worlds drawn from `seed` until `calls` calls were made (or only world `only_world`, traced), and
// writes what it did to `log`.
RunFigures RunSequences(std::uint64_t seed, std::size_t calls, std::optional<std::size_t> only_world, std::ostream& log);

}  // namespace engine_test::sequences
