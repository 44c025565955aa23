/*
 * Judges from a few short reads whether a file holds MPEG audio. ReadFrom measures a leading ID3v2
 * tag, then has FindFramePair search the window behind it and, if that fails, a window in the
 * middle of the audio. A pair found sets frame_, from which ComputePlayingTime derives duration
 * and bit rate, and Valid and Layer report on the result. ReadXingHeader and ComputePlayingTime
 * dereference frame_ unchecked, so they may run only after a pair was found.
 */
#include "detect/mpeg_audio.h"

#include <array>
#include <cstring>

namespace vod {

namespace {

constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kId3v2HeaderSize = 10;
constexpr std::size_t kId3v2FooterSize = 10;

// Kilobits per second by bit-rate index 1..14; index 0 (free format) and 15 are refused before lookup.
constexpr int kBitRates[2][3][15] = {
    // MPEG 1: Layer I, II, III
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    // MPEG 2 and 2.5: Layer I, II, III
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};

// The row is the numeric value of MpegVersion, so the enum's order and these rows must change
// together.
constexpr int kSampleRates[3][3] = {
    {44100, 48000, 32000},  // MPEG 1
    {22050, 24000, 16000},  // MPEG 2
    {11025, 12000, 8000},   // MPEG 2.5
};

std::uint32_t BigEndian32(const std::uint8_t* bytes) {
  // Each byte is widened before its shift; as a promoted int, a first byte of 0x80 or more would
  // be shifted into the sign bit.
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

// Size of a leading ID3v2 tag including its header and optional footer; 0 when there is none.
std::uint64_t Id3v2TagSize(const std::uint8_t* header, std::size_t available) {
  if (available < kId3v2HeaderSize || std::memcmp(header, "ID3", 3) != 0) return 0;
  if (header[3] == 0xFF || header[4] == 0xFF) return 0;
  std::uint64_t body = 0;
  for (int i = 6; i < 10; ++i) {
    if (header[i] & 0x80) return 0;  // not a syncsafe size: not a tag
    // Each size byte carries seven bits: 00 00 02 01 gives 2 * 128 + 1 = 257, so the whole tag
    // takes 267 bytes, or 277 with a footer.
    body = (body << 7) | header[i];
  }
  const bool has_footer = (header[5] & 0x10) != 0;
  return kId3v2HeaderSize + body + (has_footer ? kId3v2FooterSize : 0);
}

// Bytes of side information between the header and a Xing or Info header.
std::size_t SideInfoSize(const MpegFrameHeader& header) {
  if (header.version == MpegVersion::Mpeg1) return header.mono ? 17 : 32;
  return header.mono ? 9 : 17;
}

}  // namespace

// Divides by the sample rate, so it needs a header that ParseMpegFrameHeader filled; a default one
// has rate 0.
std::size_t MpegFrameHeader::FrameLength() const {
  const std::size_t pad = padding ? 1 : 0;
  const std::size_t bits = static_cast<std::size_t>(bit_rate_kbps) * 1000;
  const std::size_t rate = static_cast<std::size_t>(sample_rate_hz);
  if (layer == 1) return (12 * bits / rate + pad) * 4;
  if (layer == 3 && version != MpegVersion::Mpeg1) return 72 * bits / rate + pad;
  // Layer III at 128 kbps and 44100 Hz: 144 * 128000 / 44100 rounds down to 417, or 418 with
  // padding.
  return 144 * bits / rate + pad;
}

int MpegFrameHeader::SamplesPerFrame() const {
  if (layer == 1) return 384;
  if (layer == 3 && version != MpegVersion::Mpeg1) return 576;
  return 1152;
}

std::optional<MpegFrameHeader> ParseMpegFrameHeader(const std::uint8_t* bytes, std::size_t available) {
  if (available < kHeaderSize) return std::nullopt;
  if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) return std::nullopt;

  const int version_bits = (bytes[1] >> 3) & 0x03;
  const int layer_bits = (bytes[1] >> 1) & 0x03;
  const int bit_rate_index = (bytes[2] >> 4) & 0x0F;
  const int sample_rate_index = (bytes[2] >> 2) & 0x03;
  const int emphasis = bytes[3] & 0x03;
  // These refusals also guard the table lookups below: bit-rate index 15 and sample-rate index 3
  // would read past their rows.
  if (version_bits == 1 || layer_bits == 0 || bit_rate_index == 0 || bit_rate_index == 15 ||
      sample_rate_index == 3 || emphasis == 2) {
    return std::nullopt;
  }

  MpegFrameHeader header;
  header.version = version_bits == 3 ? MpegVersion::Mpeg1 : version_bits == 2 ? MpegVersion::Mpeg2 : MpegVersion::Mpeg25;
  header.layer = 4 - layer_bits;
  const int table = header.version == MpegVersion::Mpeg1 ? 0 : 1;
  header.bit_rate_kbps = kBitRates[table][header.layer - 1][bit_rate_index];
  header.sample_rate_hz = kSampleRates[static_cast<int>(header.version)][sample_rate_index];
  header.padding = (bytes[2] & 0x02) != 0;
  header.mono = ((bytes[3] >> 6) & 0x03) == 3;
  return header;
}

void TMPEGaudio::Reset() { *this = TMPEGaudio{}; }

// True means only that the file was read; whether it holds audio is for Valid to say.
bool TMPEGaudio::ReadFromFile(const std::string& path) {
  Reset();
  try {
    std::unique_ptr<os::FileReader> file = os::Current().OpenForReading(path);
    if (!file) return false;
    ReadFrom(*file);
    return true;
  } catch (...) {
    // A failing file service leaves the verdict invalid; it never reaches the caller.
    Reset();
    return false;
  }
}

// Exceptions from the file pass through here; ReadFromFile is the one that catches them.
void TMPEGaudio::ReadFrom(os::FileReader& file) {
  Reset();
  const std::uint64_t file_size = file.Size();

  std::array<std::uint8_t, kId3v2HeaderSize> tag_header{};
  const std::size_t tag_read = file.ReadAt(0, tag_header.data(), tag_header.size());
  id3v2_size_ = Id3v2TagSize(tag_header.data(), tag_read);

  std::array<std::uint8_t, kWindowSize> block{};
  const std::size_t first_read = file.ReadAt(id3v2_size_, block.data(), block.size());
  if (FindFramePair(block.data(), first_read, id3v2_size_)) {
    // frame_offset_ is a position in the file, so the window's start is subtracted to index the
    // block.
    const std::size_t in_block = static_cast<std::size_t>(frame_offset_ - id3v2_size_);
    ReadXingHeader(block.data() + in_block, first_read - in_block);
  } else if (first_read == kWindowSize && file_size > id3v2_size_) {
    // The middle of the audio, past the tag.
    const std::uint64_t middle = id3v2_size_ + (file_size - id3v2_size_) / 2;
    // A first window that came back short already reached the end of the file, so this read
    // follows only a full one. With a 200000-byte tag in a 1000000-byte file it starts at 600000.
    // No Xing header is sought here, as that belongs to the first frame.
    const std::size_t second_read = file.ReadAt(middle, block.data(), block.size());
    FindFramePair(block.data(), second_read, middle);
  }

  if (frame_) ComputePlayingTime(file_size);
}

bool TMPEGaudio::FindFramePair(const std::uint8_t* block, std::size_t length, std::uint64_t block_offset) {
  for (std::size_t i = 0; i + kHeaderSize <= length; ++i) {
    const std::optional<MpegFrameHeader> header = ParseMpegFrameHeader(block + i, length - i);
    if (!header) continue;
    // Sync bits turn up by chance in other data, so a header counts only if another valid one
    // stands exactly one frame later. The longest frame the tables allow is 2881 bytes (Layer II,
    // 160 kbps, 8000 Hz, padded), so a pair fits in one window if it starts early enough.
    const std::size_t next = i + header->FrameLength();
    if (next >= length || !ParseMpegFrameHeader(block + next, length - next)) continue;
    frame_ = header;
    frame_offset_ = block_offset + i;
    return true;
  }
  return false;
}

void TMPEGaudio::ReadXingHeader(const std::uint8_t* frame, std::size_t available) {
  if (frame_->layer != 3) return;
  // For MPEG 1 stereo this is 4 + 32 = 36 bytes into the frame.
  std::size_t at = kHeaderSize + SideInfoSize(*frame_);
  if (at + 8 > available) return;
  if (std::memcmp(frame + at, "Xing", 4) != 0 && std::memcmp(frame + at, "Info", 4) != 0) return;
  const std::uint32_t flags = BigEndian32(frame + at + 4);
  at += 8;
  // Fields are present only when flagged, so the byte count follows the frame count or takes its
  // place.
  if (flags & 0x1) {
    if (at + 4 > available) return;
    xing_frames_ = BigEndian32(frame + at);
    at += 4;
  }
  if ((flags & 0x2) && at + 4 <= available) xing_bytes_ = BigEndian32(frame + at);
}

void TMPEGaudio::ComputePlayingTime(std::uint64_t file_size) {
  const std::uint64_t audio_bytes = file_size > id3v2_size_ ? file_size - id3v2_size_ : 0;
  if (xing_frames_) {
    duration_seconds_ = static_cast<double>(*xing_frames_) * frame_->SamplesPerFrame() / frame_->sample_rate_hz;
    const double stream_bytes = xing_bytes_ ? static_cast<double>(*xing_bytes_) : static_cast<double>(audio_bytes);
    // A frame count of zero gives duration 0; the rate is then set to 0 instead of dividing, and
    // Valid refuses it.
    bit_rate_kbps_ = duration_seconds_ > 0 ? stream_bytes * 8 / duration_seconds_ / 1000 : 0;
    return;
  }
  bit_rate_kbps_ = frame_->bit_rate_kbps;
  // Treats the header's rate as constant: 4000000 bytes at 128 kbps last 250 seconds.
  duration_seconds_ = static_cast<double>(audio_bytes) * 8 / (bit_rate_kbps_ * 1000);
}

bool TMPEGaudio::Valid() const {
  // 8 and 448 are the lowest and highest rates in the table, so these bounds can only refuse an
  // average computed from a Xing header.
  return frame_ && bit_rate_kbps_ >= 8 && bit_rate_kbps_ <= 448 && duration_seconds_ >= 0.1;
}

// HoldsMpegAudio in detect.cpp compares these exact strings, so rewording one would stop that
// layer from being detected.
std::string TMPEGaudio::Layer() const {
  if (!frame_) return "Layer ?";
  switch (frame_->layer) {
    case 1: return "Layer I";
    case 2: return "Layer II";
    case 3: return "Layer III";
    default: return "Layer ?";
  }
}

}  // namespace vod
