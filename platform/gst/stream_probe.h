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
// seconds. With `measure_duration` (for a demultiplexer whose own estimate falls short), or when there is
// no estimate yet, a short file is read through for the exact duration.
// A program stream's `announcement` (AnnouncementFor) goes before the file's bytes, as it does while playing.
// The probe runs in a media process (media_process.h): a demultiplexer that crashes, runs away or overruns
// the probe's wall bound on the file finds nothing. Where no helper runs, it runs here.
ProbeResult ProbeStreams(const std::string& path, const char* demuxer, bool measure_duration,
                         const std::vector<std::uint8_t>& announcement = {});
// The same probe, in the calling process.
ProbeResult ProbeStreamsHere(const std::string& path, const char* demuxer, bool measure_duration,
                             const std::vector<std::uint8_t>& announcement = {});

// Loads and initialises what every probe makes, so that a media process forked afterwards finds it ready.
void PrepareProbes();
// The media process's side: a request as ProbeStreams writes it, and the answer it reads back.
std::string AnswerProbe(std::string_view request);

}  // namespace platform::gst
