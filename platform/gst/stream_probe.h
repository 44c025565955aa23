// What a demultiplexer finds in a file: its streams in the order the demultiplexer shows them, with
// their pad names and caps, and the file's duration. A private pipeline (the file, the demultiplexer,
// one sink per stream) runs on the caller's thread until the demultiplexer has shown all its streams.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/types.h"
#include "platform/graph/media_type.h"
#include "platform/gst/byte_limit.h"
#include "platform/gst/media_process.h"

namespace platform::gst {

struct ProbedStream {
  std::string pad_name;
  MediaType type;
  std::shared_ptr<GstCaps> caps;  // as the demultiplexer gave them
};

struct ProbeResult {
  std::vector<ProbedStream> streams;  // streams that are neither sound nor picture are left out
  std::optional<REFERENCE_TIME> duration;
};

// `demuxer` is an element factory name ("mpegpsdemux", "mpegaudioparse", "wavparse"); nothing is found
// when the file cannot be read, is not what the demultiplexer takes, or shows no streams within a few
// seconds. The duration is the demultiplexer's own, when it tells one the file can have
// (PlausibleDuration); the file is never read through for it.
// A program stream's `announcement` (AnnouncementFor) goes before the file's bytes, and only what is
// `shown` of it (ProgramStreamLength::Shown) is read, as while playing.
// A `pushed` demultiplexer is fed through a queue, as it is while playing, instead of pulling the file.
// An error or the end of the stream ends the probe at once with what was found by then.
// The probe runs in a media process (media_process.h): a demultiplexer that crashes, runs away or overruns
// the probe's wall bound on the file finds nothing. Where no helper runs, it runs here.
// With `kept`, a media process that found streams is kept there, waiting to play the file (media_process.h).
ProbeResult ProbeStreams(const std::string& path, const char* demuxer,
                         const std::vector<std::uint8_t>& announcement = {},
                         const std::optional<ShownBytes>& shown = std::nullopt, bool pushed = false,
                         std::optional<MediaSession>* kept = nullptr);
// The same probe, in the calling process.
ProbeResult ProbeStreamsHere(const std::string& path, const char* demuxer,
                             const std::vector<std::uint8_t>& announcement = {},
                             const std::optional<ShownBytes>& shown = std::nullopt, bool pushed = false);

// Loads and initialises what every probe makes, so that a media process forked afterwards finds it ready.
void PrepareProbes();
// A probe of a file made in memory, in a spare media process, so that the first probe it is asked for
// finds its first uses made.
void RehearseProbe();
// The media process's side: a request as ProbeStreams writes it, and the answer it reads back.
std::string AnswerProbe(std::string_view request);

}  // namespace platform::gst
