// The host's poll on the GStreamer installation, per call: what a timer costs while a file plays for
// real (headless, sound at its pace). Run: build/poll_bench (after scripts/gen-media.sh build/media).
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "library/load_hooks.h"
#include "platform/start/start_installation.h"
#include "vodengine.h"

namespace {

const std::string kMedia = VOD_MEDIA_DIR;

// Opens and plays an eight-second file until its position moves; false when it does not.
bool StartPlaying(benchmark::State& state) {
  const std::string path = kMedia + "/real/long_one_track.mpg";
  if (OpenFileRm(path.c_str(), 1) != 0) {
    state.SkipWithError("open failed: run scripts/gen-media.sh");
    return false;
  }
  PlayFileRm();
  for (int i = 0; i < 250 && GetPositionRm() < 200; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (GetPositionRm() < 200) {
    state.SkipWithError("the file did not start playing");
    return false;
  }
  return true;
}

void BM_GetMediaStateRm(benchmark::State& state) {
  if (!StartPlaying(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(GetMediaStateRm());
  CloseFileRm();
}
BENCHMARK(BM_GetMediaStateRm)->MinTime(0.5);

void BM_GetPositionRm(benchmark::State& state) {
  if (!StartPlaying(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(GetPositionRm());
  CloseFileRm();
}
BENCHMARK(BM_GetPositionRm)->MinTime(0.5);

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

// As a host's timer calls it, every 20 ms: the caches have gone cold in between, which a loop never
// lets them. The time is the calling thread's processor time in the call.
void BM_GetMediaStateRmOnTimer(benchmark::State& state) {
  if (!StartPlaying(state)) return;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double start = ThreadCpuSeconds();
    benchmark::DoNotOptimize(GetMediaStateRm());
    state.SetIterationTime(ThreadCpuSeconds() - start);
  }
  CloseFileRm();
}
BENCHMARK(BM_GetMediaStateRmOnTimer)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("VODENGINE_INSTALLATION", "gst", 1);
  ::setenv("VODENGINE_HEADLESS", "1", 1);
  if (!platform::StartDefaultInstallation()) return 1;
  vod::OnLibraryLoad();
  InitDriverRm();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  FreeDriverRm();
  benchmark::Shutdown();
  return 0;
}
