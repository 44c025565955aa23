// What the first packets of a program stream show: its pack form, the elementary streams it carries in
// the order they first appear, where each starts and how its data begins. mpegpsdemux adds a pad only
// for a stream it meets in about the first two seconds of the pack clock and ignores later ones; the
// scan finds those too, so that they can be announced to the demultiplexer at the start of its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::gst {

// The most of a file a scan reads: a stream that first appears later than this is not found. An open
// reads well under a megabyte whatever the file's size; this is about eight seconds of a file at 500
// kbit/s, and at DVD rates about the first two seconds mpegpsdemux finds streams in by itself.
inline constexpr std::uint64_t kScanLimitBytes = 512 * 1024;
// How many bytes of each stream's first payload a scan keeps.
inline constexpr std::size_t kKeptPayloadBytes = 16;

enum class StreamCoding { Video, MpegAudio, Ac3, Dts, Lpcm, Subpicture, Other };

// One elementary stream, as its first packet shows it.
struct ScannedStream {
  std::uint8_t stream_id = 0;  // the PES stream id: 0xE0.. video, 0xC0.. MPEG audio, 0xBD private stream 1
  std::optional<std::uint8_t> substream_id;  // private stream 1 only: the first byte of its payload
  StreamCoding coding = StreamCoding::Other;
  std::uint64_t first_packet_offset = 0;  // where the 00 00 01 of its first packet lies in the file
  // The first bytes after that packet's PES header; for private stream 1 they begin with the substream id.
  std::vector<std::uint8_t> first_payload;
  // mpegpsdemux's pad for the stream: "video_e0", "audio_c0", "audio_80", "subpicture_20"; empty for a
  // stream it makes no pad for.
  std::string pad_name;
};

struct ProgramStreamScan {
  bool mpeg1 = false;                           // MPEG-1 packs and PES headers, else MPEG-2
  std::vector<std::uint8_t> first_pack_header;  // the file's first pack header, as it is in the file
  std::vector<ScannedStream> streams;           // in order of first appearance
};

bool IsAudio(const ScannedStream& stream);

// Reads at most kScanLimitBytes from the start of `path`, and none past `media_bytes` (where the media
// ends before a tail without packs, ProgramStreamLength). A file that cannot be read, or in which no
// complete packet of an elementary stream follows a pack header, gives an empty scan.
ProgramStreamScan ScanProgramStream(const std::string& path, std::uint64_t media_bytes = kScanLimitBytes);

// The bytes to put before the file so that mpegpsdemux creates a pad for every audio stream at once: a
// copy of the first pack header, then for each audio stream one small packet without time stamps that
// begins like its first real one. Empty when the scan has no audio stream to announce.
std::vector<std::uint8_t> AnnouncementFor(const ProgramStreamScan& scan);

}  // namespace platform::gst
