#include "platform/gst/program_stream_scan.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/gst/program_stream_pack.h"

namespace platform::gst {

namespace {

constexpr std::size_t kChunkBytes = 1024 * 1024;
constexpr std::uint8_t kProgramEnd = 0xB9;
constexpr std::uint8_t kSystemHeader = 0xBB;
constexpr std::uint8_t kPrivateStream1 = 0xBD;
// The longest PES header: the fixed six bytes, three of MPEG-2 flags and 255 of header data.
constexpr std::size_t kLongestPesHeader = 6 + 3 + 255;

// Reads forward through the first kScanLimitBytes of a file in large chunks, keeping in memory only the
// bytes from the position asked for last.
class ForwardReader {
 public:
  ForwardReader(const std::string& path, std::uint64_t limit) : file_(path, std::ios::binary) {
    if (!file_.seekg(0, std::ios::end)) return;
    const std::streamoff size = file_.tellg();
    end_ = size > 0 ? std::min({static_cast<std::uint64_t>(size), kScanLimitBytes, limit}) : 0;
    file_.seekg(0);
  }

  // Where the bytes a scan may read end: at the end of the file or at the bound.
  std::uint64_t End() const { return end_; }

  // The `count` bytes at `offset`, valid until the next call; nullptr when they pass End().
  const std::uint8_t* Bytes(std::uint64_t offset, std::size_t count) {
    if (offset + count > end_) return nullptr;
    if (!Holds(offset, count)) Refill(offset, count);
    return Holds(offset, count) ? window_.data() + (offset - base_) : nullptr;
  }

 private:
  bool Holds(std::uint64_t offset, std::size_t count) const {
    return offset >= base_ && offset + count <= base_ + window_.size();
  }

  // The window then starts at `offset` and holds a chunk, or `count` bytes if more, as far as End().
  void Refill(std::uint64_t offset, std::size_t count) {
    if (offset >= base_ && offset <= base_ + window_.size()) {
      window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(offset - base_));
    } else {
      window_.clear();
      file_.clear();
      file_.seekg(static_cast<std::streamoff>(offset));
    }
    base_ = offset;
    const std::uint64_t held_end = base_ + window_.size();
    const std::uint64_t wanted_end = std::min<std::uint64_t>(end_, offset + std::max(count, kChunkBytes));
    if (wanted_end <= held_end) return;
    const std::size_t kept = window_.size();
    window_.resize(kept + (wanted_end - held_end));
    file_.read(reinterpret_cast<char*>(window_.data() + kept), static_cast<std::streamsize>(wanted_end - held_end));
    window_.resize(kept + static_cast<std::size_t>(std::max<std::streamsize>(file_.gcount(), 0)));
  }

  std::ifstream file_;
  std::uint64_t end_ = 0;
  std::uint64_t base_ = 0;  // the file offset of window_[0]
  std::vector<std::uint8_t> window_;
};

// An MPEG-2 pack header's first 14 bytes, or an MPEG-1 one's 12 where the file ends sooner.
PackHeader ReadPack(ForwardReader& reader, std::uint64_t offset) {
  for (const std::size_t bytes : {std::size_t{14}, std::size_t{12}})
    if (const std::uint8_t* b = reader.Bytes(offset, bytes)) return ReadPackHeader(b, bytes);
  return {};
}

// Where the payload begins in an MPEG-2 PES packet of `size` bytes at `p`.
std::optional<std::size_t> Mpeg2PayloadStart(const std::uint8_t* p, std::size_t size) {
  if (size < 9 || (p[6] & 0xC0) != 0x80) return std::nullopt;
  const std::size_t start = 9 + p[8];
  return start <= size ? std::optional(start) : std::nullopt;
}

// MPEG-1: stuffing, an optional buffer size, then a byte that says which time stamps follow.
std::optional<std::size_t> Mpeg1PayloadStart(const std::uint8_t* p, std::size_t size) {
  std::size_t at = 6;
  while (at < size && p[at] == 0xFF) ++at;
  if (at < size && (p[at] & 0xC0) == 0x40) at += 2;
  if (at >= size) return std::nullopt;
  if ((p[at] & 0xF0) == 0x20)
    at += 5;
  else if ((p[at] & 0xF0) == 0x30)
    at += 10;
  else if (p[at] == 0x0F)
    at += 1;
  else
    return std::nullopt;
  return at <= size ? std::optional(at) : std::nullopt;
}

bool IsElementary(std::uint8_t stream_id) {
  return stream_id == kPrivateStream1 || (stream_id >= 0xC0 && stream_id <= 0xEF);
}

StreamCoding CodingOf(std::uint8_t stream_id, std::optional<std::uint8_t> substream) {
  if (stream_id >= 0xE0) return StreamCoding::Video;
  if (stream_id >= 0xC0) return StreamCoding::MpegAudio;
  if (!substream) return StreamCoding::Other;
  const std::uint8_t id = *substream;
  if (id >= 0x80 && id <= 0x87) return StreamCoding::Ac3;
  if (id >= 0x88 && id <= 0x8F) return StreamCoding::Dts;
  if (id >= 0xA0 && id <= 0xA7) return StreamCoding::Lpcm;
  if (id >= 0x20 && id <= 0x3F) return StreamCoding::Subpicture;
  return StreamCoding::Other;
}

// mpegpsdemux names a private stream 1 pad by the substream, every other by the stream id.
std::string PadNameOf(const ScannedStream& stream) {
  const char* kind = nullptr;
  switch (stream.coding) {
    case StreamCoding::Video:
      kind = "video";
      break;
    case StreamCoding::MpegAudio:
    case StreamCoding::Ac3:
    case StreamCoding::Dts:
    case StreamCoding::Lpcm:
      kind = "audio";
      break;
    case StreamCoding::Subpicture:
      kind = "subpicture";
      break;
    case StreamCoding::Other:
      return {};
  }
  char name[32];
  std::snprintf(name, sizeof name, "%s_%02x", kind, stream.substream_id.value_or(stream.stream_id));
  return name;
}

bool Known(const ProgramStreamScan& scan, std::uint8_t stream_id, std::optional<std::uint8_t> substream) {
  return std::any_of(scan.streams.begin(), scan.streams.end(), [&](const ScannedStream& stream) {
    return stream.stream_id == stream_id && stream.substream_id == substream;
  });
}

// Adds the stream of the complete PES packet of `total` bytes at `offset`, if it is the stream's first.
void Record(ForwardReader& reader, std::uint64_t offset, std::size_t total, ProgramStreamScan& scan) {
  const std::size_t size = std::min(total, kLongestPesHeader + kKeptPayloadBytes);
  const std::uint8_t* packet = reader.Bytes(offset, size);
  if (!packet) return;
  const std::optional<std::size_t> start =
      scan.mpeg1 ? Mpeg1PayloadStart(packet, size) : Mpeg2PayloadStart(packet, size);
  if (!start || *start >= size) return;
  const std::uint8_t stream_id = packet[3];
  std::optional<std::uint8_t> substream;
  if (stream_id == kPrivateStream1) substream = packet[*start];
  if (Known(scan, stream_id, substream)) return;
  ScannedStream stream;
  stream.stream_id = stream_id;
  stream.substream_id = substream;
  stream.coding = CodingOf(stream_id, substream);
  stream.first_packet_offset = offset;
  stream.first_payload.assign(packet + *start, packet + std::min(size, *start + kKeptPayloadBytes));
  stream.pad_name = PadNameOf(stream);
  scan.streams.push_back(std::move(stream));
}

// Takes the pack header at `offset`; returns where the next start code may be.
std::uint64_t StepOverPack(ForwardReader& reader, std::uint64_t offset, ProgramStreamScan& scan) {
  const PackHeader pack = ReadPack(reader, offset);
  if (pack.length == 0) return offset + 1;
  if (scan.first_pack_header.empty()) {
    const std::uint8_t* bytes = reader.Bytes(offset, pack.length);
    scan.first_pack_header.assign(bytes, bytes + pack.length);
    scan.mpeg1 = !pack.mpeg2;
  }
  return offset + pack.length;
}

// Takes the packet at `offset` with its 16-bit length. Until a pack has been seen, lengths are not
// trusted: the bytes may be anything.
std::uint64_t StepOverPacket(ForwardReader& reader, std::uint64_t offset, ProgramStreamScan& scan) {
  if (scan.first_pack_header.empty()) return offset + 1;
  const std::uint8_t* header = reader.Bytes(offset, 6);
  if (!header) return reader.End();
  const std::uint8_t stream_id = header[3];
  const std::size_t total = 6 + (static_cast<std::size_t>(header[4]) << 8 | header[5]);
  // A packet cut off by the end of the file or the bound is not one the demultiplexer would see whole.
  if (offset + total > reader.End()) return reader.End();
  if (IsElementary(stream_id)) Record(reader, offset, total, scan);
  return offset + total;
}

std::optional<std::uint64_t> NextStartCode(ForwardReader& reader, std::uint64_t offset) {
  for (; const std::uint8_t* b = reader.Bytes(offset, 4); ++offset)
    if (b[0] == 0 && b[1] == 0 && b[2] == 1) return offset;
  return std::nullopt;
}

// Announced, the packet begins like the stream's first: the demultiplexer takes the stream's coding, and
// for MPEG audio the layer of its caps, from these bytes.
std::vector<std::uint8_t> Leading(const std::vector<std::uint8_t>& payload, std::size_t count) {
  if (payload.size() < count) return {};
  return {payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(count)};
}

// The substream id, the six bytes of the LPCM header, then two sample frames of silence: dvdlpcmdec
// fails the stream on an incomplete frame and aborts the process on a packet with no samples at all.
std::vector<std::uint8_t> LpcmPayload(const std::vector<std::uint8_t>& first_payload) {
  constexpr std::size_t kHeaderBytes = 7;
  std::vector<std::uint8_t> payload = Leading(first_payload, kHeaderBytes);
  if (payload.empty()) return {};
  const int quantisation = payload[5] >> 6;  // 16, 20 or 24 bits; 3 is not a quantisation
  if (quantisation == 3) return {};
  const std::size_t channels = (payload[5] & 7) + 1;
  // Two samples of one channel take 4, 5 or 6 bytes.
  payload.resize(kHeaderBytes + channels * static_cast<std::size_t>(4 + quantisation), 0);
  return payload;
}

std::vector<std::uint8_t> AnnouncedPayload(const ScannedStream& stream) {
  switch (stream.coding) {
    case StreamCoding::MpegAudio:
      return Leading(stream.first_payload, 4);
    // The substream id, the three bytes of the DVD audio header and one byte of a frame.
    case StreamCoding::Ac3:
    case StreamCoding::Dts:
      return Leading(stream.first_payload, 5);
    case StreamCoding::Lpcm:
      return LpcmPayload(stream.first_payload);
    default:
      return {};
  }
}

// A PES packet in the file's form without time stamps, so that the announced bytes take no place in
// time: MPEG-1 says so with 0x0F, MPEG-2 with flags of zero and no header data.
void AppendPacket(std::vector<std::uint8_t>& out, std::uint8_t stream_id, const std::vector<std::uint8_t>& payload,
                  bool mpeg1) {
  const std::vector<std::uint8_t> header =
      mpeg1 ? std::vector<std::uint8_t>{0x0F} : std::vector<std::uint8_t>{0x80, 0x00, 0x00};
  const std::size_t length = header.size() + payload.size();
  out.insert(out.end(), {0x00, 0x00, 0x01, stream_id, static_cast<std::uint8_t>(length >> 8),
                         static_cast<std::uint8_t>(length & 0xFF)});
  out.insert(out.end(), header.begin(), header.end());
  out.insert(out.end(), payload.begin(), payload.end());
}

}  // namespace

bool IsAudio(const ScannedStream& stream) {
  switch (stream.coding) {
    case StreamCoding::MpegAudio:
    case StreamCoding::Ac3:
    case StreamCoding::Dts:
    case StreamCoding::Lpcm:
      return true;
    default:
      return false;
  }
}

ProgramStreamScan ScanProgramStream(const std::string& path, std::uint64_t media_bytes) {
  ForwardReader reader(path, media_bytes);
  ProgramStreamScan scan;
  std::uint64_t offset = 0;
  while (const std::optional<std::uint64_t> code = NextStartCode(reader, offset)) {
    const std::uint8_t id = reader.Bytes(*code, 4)[3];
    if (id == kProgramEnd) break;
    if (id == kPackStartCode)
      offset = StepOverPack(reader, *code, scan);
    else if (id >= kSystemHeader)
      offset = StepOverPacket(reader, *code, scan);
    else  // a start code of the streams' own data: the walk has lost step with the packets
      offset = *code + 1;
  }
  if (scan.streams.empty()) return {};
  return scan;
}

std::vector<std::uint8_t> AnnouncementFor(const ProgramStreamScan& scan) {
  if (scan.first_pack_header.empty()) return {};
  std::vector<std::uint8_t> announcement = scan.first_pack_header;
  for (const ScannedStream& stream : scan.streams) {
    if (!IsAudio(stream)) continue;
    const std::vector<std::uint8_t> payload = AnnouncedPayload(stream);
    if (!payload.empty()) AppendPacket(announcement, stream.stream_id, payload, scan.mpeg1);
  }
  if (announcement.size() == scan.first_pack_header.size()) return {};
  return announcement;
}

}  // namespace platform::gst
