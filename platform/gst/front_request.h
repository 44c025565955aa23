// What a media process is told of a file's front (demultiplexer_front.h): the file, its demultiplexer and
// what stands before it, as the probe and the playing demultiplexer both ask for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/gst/byte_limit.h"
#include "platform/gst/wire.h"

namespace platform::gst {

struct FrontRequest {
  std::string path;
  std::string demuxer;
  std::vector<std::uint8_t> announcement;
  std::optional<ShownBytes> shown;
  bool pushed;
};

void WriteFrontRequest(wire::Writer& writer, const FrontRequest& request);
// Nothing when the fields do not read back; the reader stays where they end.
std::optional<FrontRequest> ReadFrontRequest(wire::Reader& reader);

}  // namespace platform::gst
