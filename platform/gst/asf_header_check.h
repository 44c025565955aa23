// What of an ASF file its demultiplexer may see. GStreamer's ASF demultiplexer trusts the sizes and counts
// of the file's objects: an index that claims more entries than its object holds makes it allocate for
// all of them, and GLib aborts the process when that fails. The reader therefore walks the file's
// top-level objects and the header's objects first, by their sizes, before the demultiplexer sees a byte.
// A header that does not hold together is refused. An index object after the data that cannot be what it
// says (it runs past the file, or its entries do not fit it) is hidden with everything after it: the
// demultiplexer is shown the file up to it, plays the data as it is and seeks without an index, as it does
// in a file that never had one.
// It also trusts the size a data packet gives its media object, and allocates all of it for the first
// fragment: a size of four gigabytes aborts the process where that much cannot be had. So each packet
// is mended as it is read: a media object larger than all the file's packets together is given its
// fragment's own size, and the demultiplexer plays that fragment alone and drops the rest.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/gst/byte_limit.h"

namespace platform::gst {

// What of the file the demultiplexer is shown: all of its bytes when every object holds together, fewer
// when an index has to be hidden, and its data packets to mend where their size is fixed; nothing when
// the file cannot be read or is no ASF file whose header holds together.
std::optional<ShownBytes> AsfShownBytes(const std::string& path);

// Puts right, in place, the media object sizes of one data packet (or what the file holds of it) that
// exceed `largest_object`; a packet that does not parse is left as it is.
void MendAsfPacket(std::span<std::uint8_t> packet, std::uint64_t largest_object);

// Whether `bytes` begin with the header object's identifier, as every ASF file does.
bool StartsAsAsf(const std::vector<std::uint8_t>& bytes);

}  // namespace platform::gst
