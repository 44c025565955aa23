// Random call sequences of the exports on random simulated worlds, checked call by call against the
// reference model (sequence_model.h). The suite runs a bounded number of calls from a fixed seed. A
// long run draws its own seed and prints it:
//   VOD_SEQUENCE_CALLS=1000000 build/engine_tests --gtest_filter='ModelSequences.*'
// VOD_SEQUENCE_SEED=<seed> fixes the seed; with VOD_SEQUENCE_WORLD=<index> only that world runs, traced.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

#include "engine/engine_state.h"
#include "sequence_runner.h"

namespace engine_test::sequences {
namespace {

std::optional<std::uint64_t> FromEnvironment(const char* name) {
  const char* text = std::getenv(name);
  if (!text || !*text) return std::nullopt;
  return std::strtoull(text, nullptr, 0);
}

TEST(ModelSequences, TheEngineAgreesWithTheModelOnRandomWorlds) {
  constexpr std::uint64_t kFixedSeed = 20261224;
  constexpr std::size_t kBoundedCalls = 300000;
  const std::optional<std::uint64_t> calls = FromEnvironment("VOD_SEQUENCE_CALLS");
  const std::optional<std::uint64_t> world = FromEnvironment("VOD_SEQUENCE_WORLD");
  std::optional<std::uint64_t> seed = FromEnvironment("VOD_SEQUENCE_SEED");
  if (!seed) seed = calls ? (static_cast<std::uint64_t>(std::random_device{}()) << 32 | std::random_device{}()) : kFixedSeed;

  const RunFigures figures = RunSequences(*seed, calls.value_or(kBoundedCalls),
                                          world ? std::optional<std::size_t>(*world) : std::nullopt, std::cout);
  std::cout << "seed " << figures.seed << ": " << figures.calls << " calls on " << figures.worlds << " worlds in "
            << figures.seconds << " s, " << figures.divergent_worlds << " divergent world(s); opens: "
            << figures.reached.opened << " built, " << figures.reached.refused << " refused (VOD_NO_SUCH_FILE), "
            << figures.reached.failed << " failed with a recipe's code; " << figures.reached.finished
            << " polls reported Finished; " << figures.reached.track_choices << " track choices\n";
  EXPECT_EQ(figures.divergent_worlds, 0u) << figures.first_report;
}

// The harness itself: a planted fault in the engine's state is reported at the call that made it, and
// the sequence shrinks to the calls that matter.
struct PlantedFault {
  const char* name;
  Op trigger;
  void (*plant)();
  const char* reported;
};

class PlantedFaultTest : public testing::TestWithParam<PlantedFault> {};

TEST_P(PlantedFaultTest, IsCaughtAtItsCallAndShrunk) {
  const PlantedFault& fault = GetParam();
  Harness harness;
  WorldPlan world;
  world.card = true;
  std::vector<Call> calls = {{Op::Init}, {Op::GetState}, {Op::SetVolume, 40}, {Op::Open, 0, 1}, {Op::Play},
                             {Op::Wait, 500},  {Op::GetPosition}, {Op::SelectChannel, 2}, {Op::GetState}};
  calls.push_back({fault.trigger, fault.trigger == Op::SetVolume ? 70 : 0});
  calls.push_back({Op::GetLength});
  calls.push_back({Op::Close});

  bool planted = false;
  const Harness::Hook hook = [&](const Call& call) {
    if (call.op == fault.trigger && (call.op != Op::SetVolume || call.a == 70)) {
      fault.plant();
      planted = true;
    }
  };
  const Harness::Outcome outcome = harness.Run(world, calls, hook);
  ASSERT_TRUE(planted);
  ASSERT_TRUE(outcome.diverged_at.has_value());
  EXPECT_EQ(*outcome.diverged_at, 9u);
  ASSERT_FALSE(outcome.divergences.empty());
  EXPECT_NE(outcome.divergences.front().find(fault.reported), std::string::npos) << outcome.divergences.front();

  const std::vector<Call> shrunk = harness.Shrink(world, calls, hook);
  ASSERT_FALSE(shrunk.empty());
  EXPECT_LT(shrunk.size(), calls.size());
  EXPECT_EQ(shrunk.back().op, fault.trigger);
  EXPECT_TRUE(harness.Run(world, shrunk, hook).diverged_at.has_value());
  EXPECT_FALSE(harness.Run(world, calls).diverged_at.has_value()) << "the sequence agrees without the fault";
}

const PlantedFault kPlantedFaults[] = {
    {"VolumeOffByOne", Op::SetVolume, [] { vod::EngineState.Volume -= 1; }, "Volume"},
    {"StateNotClosed", Op::Close, [] { vod::EngineState.MediaState = vod::MediaState::Stopped; }, "MediaState"},
    {"PauseReportsPlaying", Op::Pause, [] { vod::EngineState.MediaState = vod::MediaState::Playing; }, "MediaState"},
    {"TracksForgotten", Op::GetLength, [] { vod::EngineState.AudioTrackCount = 0; }, "AudioTrackCount"},
};

INSTANTIATE_TEST_SUITE_P(Harness, PlantedFaultTest, testing::ValuesIn(kPlantedFaults),
                         [](const testing::TestParamInfo<PlantedFault>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine_test::sequences
