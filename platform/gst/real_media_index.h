// Seeking in RealMedia files that carry no index. GStreamer's RealMedia demultiplexer seeks only by the
// file's index chunks, which many writers leave out (the header's index offset is 0), and then it cannot
// seek at all. The splitter therefore shows it the file as if it had one: the header's index offset
// points past the end of the file, where index chunks made from the file's own data packets follow (for
// each stream, its keyframe packets' time stamps and offsets, read from the data chunk when the
// demultiplexer first asks for them). Every byte of the file itself stays as it is.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::gst {

// Where a RealMedia file keeps what the index is made from.
struct RealMediaLayout {
  std::uint64_t file_size = 0;
  std::uint64_t index_offset_at = 0;  // where the header's index offset lies
  std::uint64_t packets_at = 0;       // the first data packet
  std::uint64_t packets_end = 0;      // the end of the data chunk, or of the file when it ends early
  std::vector<std::uint16_t> streams;  // stream numbers, in header order
};

enum class RealMediaIndexing {
  kOwnIndex,    // the file has index chunks: the demultiplexer seeks by them
  kNeedsIndex,  // no index: the splitter makes one
  kUnreadable,  // the header is not what a RealMedia file has: read as it comes, without seeking
};

// Reads the header chunks of the file at `path`; `layout` is filled for kNeedsIndex.
RealMediaIndexing ReadRealMediaLayout(const std::string& path, RealMediaLayout& layout);

// The index chunks for `layout`'s streams, placed at the end of the file.
std::vector<std::uint8_t> MakeRealMediaIndex(const std::string& path, const RealMediaLayout& layout);

// Makes the demultiplexer behind `input` (the splitter's input ghost pad) read the file at `path` as
// described above, or, when its header cannot be read, in push mode as it comes.
void ServeRealMediaWithIndex(GstPad* input, const std::string& path);

}  // namespace platform::gst
