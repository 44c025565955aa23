// What of an ASF file its demultiplexer may see. GStreamer's ASF demultiplexer trusts the sizes and counts
// of the file's objects: an index that claims more entries than its object holds makes it allocate for
// all of them, and GLib aborts the process when that fails. The reader therefore walks the file's
// top-level objects and the header's objects first, by their sizes, before the demultiplexer sees a byte.
// A header that does not hold together is refused. An index object after the data that cannot be what it
// says (it runs past the file, or its entries do not fit it) is hidden with everything after it: the
// demultiplexer is shown the file up to it, plays the data as it is and seeks without an index, as it does
// in a file that never had one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::gst {

// How many of the file's bytes the demultiplexer is shown: all of them when every object holds
// together, fewer when an index has to be hidden; nothing when the file cannot be read or is no ASF file
// whose header holds together.
std::optional<std::uint64_t> AsfShownBytes(const std::string& path);

// Whether `bytes` begin with the header object's identifier, as every ASF file does.
bool StartsAsAsf(const std::vector<std::uint8_t>& bytes);

}  // namespace platform::gst
