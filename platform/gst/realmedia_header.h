// The chunks of a RealMedia file, walked before GStreamer's demultiplexer reads any of them. That
// demultiplexer trusts what it reads: a string length that runs past its chunk crashes it, a chunk larger
// than the file, smaller than its own header or without a name stalls it, as does an index or data offset
// that points at no such chunk, and an average packet of no bytes makes it allocate without bound while it
// pulls the file. A file whose chunks do not fit together is refused instead; a chunk of a kind it does
// not know is stepped over, as the demultiplexer does.
#pragma once

#include <optional>
#include <string>

namespace platform::gst {

// What is wrong with the RealMedia file at `path`, in a few words; nothing when its chunks fit together.
// The data chunk may run past the end of the file (a file cut short plays what it has), but the packets
// at its start must each fit in what is there.
std::optional<std::string> RealMediaFault(const std::string& path);

}  // namespace platform::gst
