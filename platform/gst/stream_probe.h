// What a demultiplexer finds in a file: its streams in the order the demultiplexer shows them, with
// their pad names and caps, and the file's duration. A private pipeline (the file, the demultiplexer,
// one sink per stream) runs on the caller's thread until the demultiplexer has shown all its streams.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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
// A `pushed` demultiplexer is fed through a queue, as it is while playing, instead of pulling the file.
// An error or the end of the stream ends the probe at once with what was found by then.
ProbeResult ProbeStreams(const std::string& path, const char* demuxer, bool measure_duration,
                         const std::vector<std::uint8_t>& announcement = {}, bool pushed = false);

}  // namespace platform::gst
