// What the engine does most often: detecting a file's kind at open, and the host's state polling while
// a file plays. Run: build/engine_bench (after scripts/gen-media.sh build/media).
#include <benchmark/benchmark.h>

#include <string>

#include "detect/detect.h"
#include "platform/sim/world.h"
#include "vodengine.h"

namespace {

const std::string kMedia = VOD_MEDIA_DIR;

void BM_DetectMediaType(benchmark::State& state, const char* file) {
  sim::ResetWorld();
  const std::string path = kMedia + "/" + file;
  for (auto _ : state) benchmark::DoNotOptimize(vod::DetectMediaType(path));
}
// By signature (32 bytes), by name, and by the MPEG audio frame check (the most reading).
BENCHMARK_CAPTURE(BM_DetectMediaType, signature_avi, "clip.avi");
BENCHMARK_CAPTURE(BM_DetectMediaType, name_vob, "program.vob");
BENCHMARK_CAPTURE(BM_DetectMediaType, frame_check_mp3, "mpeg_audio_stream");

// The poll a host makes from a timer while a file plays: state and position.
void BM_PollWhilePlaying(benchmark::State& state) {
  sim::ResetWorld();
  InitDriverRm();
  const std::string path = kMedia + "/program.vob";
  if (OpenFileRm(path.c_str(), 1) != 0) {
    state.SkipWithError("open failed: run scripts/gen-media.sh");
    return;
  }
  PlayFileRm();
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetMediaStateRm());
    benchmark::DoNotOptimize(GetPositionRm());
  }
  CloseFileRm();
  FreeDriverRm();
}
BENCHMARK(BM_PollWhilePlaying);

// A whole open and close of the software MPEG graph.
void BM_OpenAndClose(benchmark::State& state) {
  sim::ResetWorld();
  InitDriverRm();
  const std::string path = kMedia + "/program.vob";
  for (auto _ : state) {
    if (OpenFileRm(path.c_str(), 1) != 0) {
      state.SkipWithError("open failed: run scripts/gen-media.sh");
      break;
    }
    CloseFileRm();
  }
  FreeDriverRm();
}
BENCHMARK(BM_OpenAndClose);

}  // namespace

BENCHMARK_MAIN();
