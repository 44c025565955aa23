// vodengine-media: the helper that forks the engine's media processes (platform/gst/media_process.h). The
// host starts it; it is no program to run by hand.
#include "platform/gst/demultiplexer_session.h"
#include "platform/gst/media_helper.h"
#include "platform/gst/stream_probe.h"

namespace {

platform::gst::MediaHandler HandlerFor(platform::gst::MediaRequest kind) {
  switch (kind) {
    case platform::gst::MediaRequest::Probe:
      return [](std::string_view request, int) { return platform::gst::AnswerProbe(request); };
    case platform::gst::MediaRequest::Demultiplex:
      return platform::gst::ServeDemultiplexer;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const auto prepare = [] {
    // The decoders' plugin first: the probes' preparation then takes its type finders out again.
    platform::gst::PrepareDemultiplexerSessions();
    platform::gst::PrepareProbes();
  };
  return platform::gst::RunMediaHelper(argc, argv, {prepare, platform::gst::RehearseProbe}, HandlerFor);
}
