// Media processes: what GStreamer does with a customer's file at open runs in a process of the engine's
// own, so that a demultiplexer that crashes, overflows or runs away on a hostile file costs that file, not
// the host. A helper program (vodengine-media), started with the installation and living as long as the
// library is loaded, initialises GStreamer and loads what a probe uses once, and then forks one media
// process per request, ahead of it: a spare, bounded in memory and without network (media_sandbox.h),
// waits for the next request, so that a request pays neither the fork nor the loading. The host bounds
// each request's wall time and kills the process when it is overrun; the process's death or overrun is,
// for the caller, a request that found nothing.
//
// The helper is a program of its own, spawned, rather than a fork of the library: a host may have
// threads when it loads the library, and has GStreamer's streaming threads whenever a lost helper is
// started again, and a fork of a threaded process may inherit a lock held by a thread that does not exist
// in the child. The helper itself forks only while it has one thread.
//
// Test-only variables, read at each request:
//   VODENGINE_PROBE_LIMIT_MS=N     a probe's wall bound instead of kProbeWallBound (for slow builds)
//   VODENGINE_MEDIA_FAULT=WHAT     the media process misbehaves before it answers: "hang" (waits without
//                                  end), "allocate" (allocates without end), "network" (tries an Internet
//                                  socket and says on the diagnostic channel what came of it)
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gst {

// What a media process is asked to do.
enum class MediaRequest : std::uint8_t {
  Probe = 1,        // stream_probe.h
  Demultiplex = 2,  // demultiplexer_session.h: a file's demultiplexer while it plays
};

// The names media processes go by (as /proc shows them): a spare waiting for its request, ready for it (its
// rehearsal done, when it had time for one), and one at work.
inline constexpr const char* kSpareProcessName = "vodmedia-spare";
inline constexpr const char* kMediaProcessName = "vodmedia-busy";

// A probe's wall bound: the open that asked stays within a second, whatever the file.
inline constexpr std::chrono::milliseconds kProbeWallBound{700};
std::chrono::milliseconds ProbeWallBound();

// Starts the helper unless it runs, tied to the calling thread: the kernel ends it when that thread ends,
// and the next request starts another. False, said on the diagnostic channel, when it cannot be started.
bool StartMediaHelper();
// Kills every media process and the helper and waits for them, so that none is left, not even as a
// zombie: at the library's unload. A later request starts the helper again, as it does when the helper
// is gone by itself (it dies with the thread that started it, see StartMediaHelper).
void StopMediaHelper();
// The helper's process id, or 0 when none runs.
int MediaHelperId();

// A media process that goes on serving after its first answer, on its channel, until the host closes it.
struct MediaSession {
  int pid = 0;
  int channel = -1;  // the host's end
  int process = -1;  // its pidfd: readable once it ended
};

struct MediaAnswer {
  enum class Outcome {
    Answered,
    Failed,     // the media process died, overran its bound or answered garbage: said on the channel
    NoProcess,  // no helper here to start one: the caller may do the work itself
  };
  Outcome outcome;
  std::string answer;
  std::optional<MediaSession> kept = std::nullopt;  // the process, waiting for one more request, when asked to stay
};

// Runs `request` in a media process of its own within `bound` of wall time. A process that `stays` waits,
// once it answered, for one more request (ContinueMediaSession), with the processor time of a session.
MediaAnswer RunInMediaProcess(MediaRequest kind, std::string_view request, std::chrono::milliseconds bound,
                              bool stays = false);

// Starts `request` in a media process of its own, hands it `passed` (the descriptors stay the caller's to
// close) and waits within `bound` for its first answer, which says it is ready. Nothing when no process
// could be started or it did not answer in time (it is killed then).
std::optional<MediaSession> StartMediaSession(MediaRequest kind, std::string_view request,
                                              const std::vector<int>& passed, std::chrono::milliseconds bound);
// The same in a process kept from its first request (MediaAnswer::kept), which the session takes over.
std::optional<MediaSession> ContinueMediaSession(MediaSession process, MediaRequest kind, std::string_view request,
                                                 const std::vector<int>& passed, std::chrono::milliseconds bound);
// Closes the channel, which ends the process, kills it should it linger, and closes the pidfd.
void EndMediaSession(MediaSession& session);

}  // namespace platform::gst
