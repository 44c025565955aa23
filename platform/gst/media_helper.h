// The helper program's side of media processes (media_process.h): it waits for the host's requests and
// forks one media process ahead of each, which enters the sandbox, waits for its request on its channel,
// runs the request's handler and writes the handler's answer back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/gst/media_process.h"

namespace platform::gst {

// What the host writes on a media process's channel.
struct MediaEnvelope {
  MediaRequest kind = MediaRequest::Probe;
  std::string log_target;  // the host's VODENGINE_LOG, as it is now
  std::string fault;       // VODENGINE_MEDIA_FAULT
  unsigned cpu_seconds = 1;
  std::string request;
  // After its answer the process waits on the same channel for one more request (a probe whose file the
  // same process then plays), until the host closes the channel.
  bool stays = false;
};
std::string Seal(const MediaEnvelope& envelope);
std::optional<MediaEnvelope> Unseal(std::string_view message);

// The answer to a request, computed in the media process; a handler that serves on after its first answer
// writes that itself on `channel`.
using MediaHandler = std::string (*)(std::string_view request, int channel);

// What the helper makes ready: `prepare` runs once after GStreamer's initialisation, in the helper, what
// every media process needs; `rehearse` runs in each spare that has waited a moment for its request, what
// its first request would otherwise do for the first time in that process.
struct MediaReadiness {
  void (*prepare)();
  void (*rehearse)();
};

// The helper program: `argv[1]` is the host's process id. Returns the program's exit status.
int RunMediaHelper(int argc, char** argv, MediaReadiness readiness, MediaHandler (*handler_for)(MediaRequest));

}  // namespace platform::gst
