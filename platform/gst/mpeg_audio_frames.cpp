/*
 * Decodes the four-byte headers of MPEG audio frames and works out a whole file's duration from
 * them. ReadMpegAudioFrame turns one header into sizes and rates; FirstMpegAudioFrame steps by
 * those lengths from header to header until enough of them chain. MpegAudioFileDuration first
 * finds where the audio data ends, then the first frame, and takes the time from a stored frame
 * count or else from bytes and bit rate.
 */
#include "platform/gst/mpeg_audio_frames.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/gst/data_end.h"

namespace platform::gst {

namespace {

constexpr std::size_t kHeadBytes = 64 * 1024;
constexpr std::size_t kTailBlockBytes = 4 * 1024;
constexpr std::uint64_t kId3v1Bytes = 128;

// Gives fewer bytes than asked, or none, where the file ends first, so callers go by the vector's
// size. Such a short read leaves the stream in a failed state, which clear() lifts so that the
// next seek works.
std::vector<std::uint8_t> ReadAt(std::ifstream& file, std::uint64_t offset, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  file.clear();
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0)));
  return bytes;
}

std::uint32_t BigEndian32(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

// An ID3v2 tag's size, its header and footer included; 0 without one.
std::size_t Id3v2Bytes(const std::vector<std::uint8_t>& head) {
  if (head.size() < 10 || std::memcmp(head.data(), "ID3", 3) != 0) return 0;
  // Seven bits of each byte count: 00 00 02 01 is 2 * 128 + 1 = 257, and 267 with the ten-byte
  // header.
  const std::size_t size = (head[6] & 0x7F) << 21 | (head[7] & 0x7F) << 14 | (head[8] & 0x7F) << 7 | (head[9] & 0x7F);
  return 10 + size + ((head[5] & 0x10) ? 10 : 0);
}

// The frame count a Xing or Info header in the first frame gives.
std::optional<std::uint32_t> XingFrames(const std::uint8_t* frame, std::size_t available) {
  // The marker's distance from the frame's start varies with version and channels, so it is
  // searched for. Flags follow it, then the count if bit 0 is set; the bound keeps all 12 bytes
  // inside the buffer.
  for (std::size_t at = 4; at + 12 <= available && at < 64; ++at) {
    if (std::memcmp(frame + at, "Xing", 4) != 0 && std::memcmp(frame + at, "Info", 4) != 0) continue;
    if (!(BigEndian32(frame + at + 4) & 1)) return std::nullopt;
    const std::uint32_t frames = BigEndian32(frame + at + 8);
    return frames > 0 ? std::optional(frames) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<MpegAudioFrame> ReadMpegAudioFrame(const std::uint8_t* b) {
  if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return std::nullopt;
  const int version = (b[1] >> 3) & 3, layer = (b[1] >> 1) & 3;  // version 3: MPEG-1; layer 3: I
  const int rate_index = b[2] >> 4, frequency_index = (b[2] >> 2) & 3;
  // Reserved values have no table entry, and a free-format frame (rate index 0) does not tell its
  // length; the indexing below relies on their being gone.
  if (version == 1 || layer == 0 || rate_index == 0 || rate_index == 15 || frequency_index == 3) return std::nullopt;
  static constexpr int kMpeg1Rates[3][14] = {
      {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // layer III
      {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // layer II
      {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // layer I
  };
  static constexpr int kMpeg2Rates[2][14] = {
      {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},       // layers II and III
      {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},  // layer I
  };
  static constexpr int kFrequencies[3] = {44100, 48000, 32000};
  MpegAudioFrame frame;
  frame.kbps = version == 3 ? kMpeg1Rates[layer - 1][rate_index - 1] : kMpeg2Rates[layer == 3][rate_index - 1];
  // MPEG-2 halves the MPEG-1 frequency and MPEG-2.5 quarters it: 44100, 22050, 11025.
  frame.frequency = kFrequencies[frequency_index] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  frame.samples = layer == 3 ? 384 : (layer == 1 && version != 3) ? 576 : 1152;
  frame.bytes = frame.samples / 8.0 * frame.kbps * 1000 / frame.frequency;
  const int padded = (b[2] >> 1) & 1;
  const int slots = frame.samples / (layer == 3 ? 32 : 8) * frame.kbps * 1000 / frame.frequency + padded;
  frame.length = static_cast<std::size_t>(slots * (layer == 3 ? 4 : 1));
  return frame;
}

std::optional<std::size_t> FirstMpegAudioFrame(const std::vector<std::uint8_t>& head, int frames) {
  for (std::size_t first = Id3v2Bytes(head); first + 4 <= head.size(); ++first) {
    std::size_t at = first;
    int found = 0;
    for (; found < frames && at + 4 <= head.size(); ++found) {
      const std::optional<MpegAudioFrame> frame = ReadMpegAudioFrame(head.data() + at);
      if (!frame) break;
      at += frame->length;
    }
    // When more than two frames are asked for, two are enough if the next header would lie beyond
    // the buffer.
    if (found == frames || (found >= 2 && at + 4 > head.size())) return first;
  }
  return std::nullopt;
}

std::optional<REFERENCE_TIME> MpegAudioFileDuration(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file.seekg(0, std::ios::end)) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(std::max<std::streamoff>(file.tellg(), 0));
  const std::vector<std::uint8_t> head = ReadAt(file, 0, kHeadBytes);
  // A preallocated file's zeros after the frames are no frames: the blocks that hold any, then the last
  // byte that is not zero.
  const auto not_zero = [](std::uint8_t byte) { return byte != 0; };
  std::uint64_t end = DataEnd(size, kTailBlockBytes, [&](std::uint64_t offset) {
    const std::vector<std::uint8_t> block = ReadAt(file, offset, kTailBlockBytes);
    return std::any_of(block.begin(), block.end(), not_zero);
  });
  if (end < size) {
    const std::uint64_t from = end > 2 * kTailBlockBytes ? end - 2 * kTailBlockBytes : 0;
    const std::vector<std::uint8_t> block = ReadAt(file, from, static_cast<std::size_t>(end - from));
    // base() of the reverse iterator points just behind the last byte that is not zero; a block of
    // zeros alone moves the end to its start.
    end = from + static_cast<std::uint64_t>(std::find_if(block.rbegin(), block.rend(), not_zero).base() - block.begin());
  }
  // An ID3v1 tag, the last 128 bytes of the frames' file, may end in zeros of its own: it begins within the
  // last 128 bytes that are not zero.
  const std::uint64_t tag_from = end > kId3v1Bytes ? end - kId3v1Bytes : 0;
  const std::vector<std::uint8_t> last = ReadAt(file, tag_from, static_cast<std::size_t>(end - tag_from));
  for (std::size_t at = 0; at + 3 <= last.size(); ++at) {
    // The tag must fit in the file with its zeros counted: in 1000 bytes with a tag at 872 and 28
    // zeros at its end, the search starts at 972 - 128 = 844, meets the tag 28 bytes on, and 872
    // becomes the end.
    if (std::memcmp(last.data() + at, "TAG", 3) == 0 && tag_from + at + kId3v1Bytes <= size) {
      end = tag_from + at;
      break;
    }
  }
  if (const std::optional<std::size_t> first = FirstMpegAudioFrame(head, 2)) {
    const std::size_t at = *first;
    const std::optional<MpegAudioFrame> frame = ReadMpegAudioFrame(head.data() + at);
    constexpr double kUnitsPerSecond = 1e7;
    // A count holds for varying bit rates too, where the first frame's rate would mislead, so it
    // goes first.
    if (const std::optional<std::uint32_t> frames = XingFrames(head.data() + at, head.size() - at))
      return static_cast<REFERENCE_TIME>(static_cast<double>(*frames) * frame->samples * kUnitsPerSecond /
                                         frame->frequency);
    if (end <= at) return std::nullopt;
    // 1,600,000 bytes at 128 kbps are 100 seconds, or 1,000,000,000 units.
    return static_cast<REFERENCE_TIME>(static_cast<double>(end - at) * 8 / (frame->kbps * 1000.0) * kUnitsPerSecond);
  }
  return std::nullopt;
}

}  // namespace platform::gst
