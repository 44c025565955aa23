// The MPEG audio frame-header reader: finds a pair of consecutive audio frames near the start (or, failing
// that, the middle) of a file and judges whether the file plausibly holds MPEG audio. It reads a few
// kilobytes, never the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "os/os.h"

namespace vod {

enum class MpegVersion : std::uint8_t { Mpeg1, Mpeg2, Mpeg25 };

// One decoded four-byte frame header.
struct MpegFrameHeader {
  MpegVersion version = MpegVersion::Mpeg1;
  int layer = 0;  // 1, 2 or 3
  int bit_rate_kbps = 0;
  int sample_rate_hz = 0;
  bool padding = false;
  bool mono = false;

  // Bytes from this header to the next one.
  std::size_t FrameLength() const;
  int SamplesPerFrame() const;
};

// Decodes the header in bytes[0..3]; nullopt when a field is invalid (sync, reserved version or layer,
// free-format or forbidden bit rate, reserved sample rate, reserved emphasis).
std::optional<MpegFrameHeader> ParseMpegFrameHeader(const std::uint8_t* bytes, std::size_t available);

class TMPEGaudio {
 public:
  // Bytes searched for a frame pair in each window.
  static constexpr std::size_t kWindowSize = 3458;

  // Reads the named file through the OS services; false (and an invalid verdict) when it cannot be read.
  bool ReadFromFile(const std::string& path);
  // Same, from an open file.
  void ReadFrom(os::FileReader& file);

  bool Valid() const;
  // "Layer I", "Layer II", "Layer III", or "Layer ?" when no frame was found.
  std::string Layer() const;

  // The frame found, if any.
  const std::optional<MpegFrameHeader>& Frame() const { return frame_; }
  std::uint64_t FrameOffset() const { return frame_offset_; }
  std::uint64_t Id3v2Size() const { return id3v2_size_; }
  // Frame count of a Xing or Info header in the first frame.
  std::optional<std::uint32_t> XingFrames() const { return xing_frames_; }
  // Average bit rate over the stream (the header's rate unless a Xing header says otherwise).
  double BitRateKbps() const { return bit_rate_kbps_; }
  double DurationSeconds() const { return duration_seconds_; }

 private:
  void Reset();
  bool FindFramePair(const std::uint8_t* block, std::size_t length, std::uint64_t block_offset);
  void ReadXingHeader(const std::uint8_t* frame, std::size_t available);
  void ComputePlayingTime(std::uint64_t file_size);

  std::optional<MpegFrameHeader> frame_;
  std::uint64_t frame_offset_ = 0;
  std::uint64_t id3v2_size_ = 0;
  std::optional<std::uint32_t> xing_frames_;
  std::optional<std::uint32_t> xing_bytes_;
  double bit_rate_kbps_ = 0;
  double duration_seconds_ = 0;
};

}  // namespace vod
