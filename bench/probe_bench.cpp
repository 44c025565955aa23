// What a probe costs in a media process of its own next to the same probe in the host: the fork, the
// sandbox, the channel and the plugins the media process loads. Run: build/probe_bench (after
// scripts/gen-media.sh build/media).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/gst/installation.h"
#include "platform/gst/media_process.h"
#include "platform/gst/stream_probe.h"

namespace {

struct File {
  const char* name;
  const char* demuxer;
};

const File kFiles[] = {
    {"real/tone.wav", "wavparse"}, {"real/clip.avi", "avidemux"}, {"real/one_track.mkv", "matroskademux"}};

template <bool kInMediaProcess>
void BM_Probe(benchmark::State& state) {
  const File& file = kFiles[state.range(0)];
  const std::string path = std::string(VOD_MEDIA_DIR) + "/" + file.name;
  state.SetLabel(file.name);
  for (auto _ : state) {
    const platform::gst::ProbeResult found = kInMediaProcess ? platform::gst::ProbeStreams(path, file.demuxer)
                                                             : platform::gst::ProbeStreamsHere(path, file.demuxer);
    if (found.streams.empty()) state.SkipWithError("nothing found: run scripts/gen-media.sh");
  }
}
// By wall time: the host's thread mostly waits for the media process, and a second of its processor time
// would take half a minute.
BENCHMARK_TEMPLATE(BM_Probe, false)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Probe, true)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ::setenv("VODENGINE_HEADLESS", "1", 1);
  platform::gst::GstreamerInstallation();
  if (!platform::gst::StartMediaHelper()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  platform::gst::StopMediaHelper();
  return 0;
}
