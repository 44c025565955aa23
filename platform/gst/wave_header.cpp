/*
 * Reads the first 64 KiB of a wave file and walks its chunks from byte 12, just past the RIFF and
 * WAVE marks, up to the data chunk or the end of what was read. One walk gathers a sample rate and
 * a sample count and turns them into a duration; the other looks for a list chunk too short to
 * step over. Nothing is kept between calls, so each call opens the file anew.
 */
#include "platform/gst/wave_header.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace platform::gst {

namespace {

// The chunks that describe the samples come before the data in every file we meet.
constexpr std::size_t kHeaderBytes = 64 * 1024;
constexpr std::uint16_t kPcm = 0x0001, kFloat = 0x0003, kExtensible = 0xFFFE;

std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// The start of the file, or nothing when it is not a RIFF wave form.
std::optional<std::vector<std::uint8_t>> ReadHead(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> head(kHeaderBytes);
  file.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  // A file that is missing or short leaves fewer bytes than asked for, down to none; cutting the
  // buffer to that count makes the checks below see only bytes really read.
  head.resize(static_cast<std::size_t>(file.gcount()));
  if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 || std::memcmp(head.data() + 8, "WAVE", 4) != 0)
    return std::nullopt;
  return head;
}

}  // namespace

std::optional<REFERENCE_TIME> WaveFactDuration(const std::string& path) {
  const std::optional<std::vector<std::uint8_t>> read = ReadHead(path);
  if (!read) return std::nullopt;
  const std::vector<std::uint8_t>& head = *read;
  std::uint16_t tag = 0;
  std::uint32_t rate = 0, samples = 0;
  bool counted = false;
  for (std::size_t at = 12; at + 8 <= head.size();) {
    const std::uint8_t* chunk = head.data() + at;
    const std::uint32_t size = Le32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) break;
    // The loop condition keeps this subtraction from wrapping. Past this line the chunk's body
    // lies wholly inside the buffer.
    if (size > head.size() - at - 8) break;
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 8) {
      tag = Le16(chunk + 8);
      rate = Le32(chunk + 12);
    } else if (std::memcmp(chunk, "fact", 4) == 0 && size >= 4) {
      samples = Le32(chunk + 8);
      counted = true;
    }
    // Chunks are padded to an even length: a size of 5 steps 8 + 5 + 1 = 14 bytes.
    at += 8 + size + (size & 1);
  }
  if (!counted || rate == 0 || tag == kPcm || tag == kFloat || tag == kExtensible) return std::nullopt;
  // In units of 100 ns: 44100 samples at 22050 Hz give 20,000,000, two seconds. The product is
  // made in 64 bits, where a 32-bit count cannot overflow it.
  return static_cast<REFERENCE_TIME>(samples) * 10'000'000 / rate;
}

std::optional<std::string> WaveFault(const std::string& path) {
  const std::optional<std::vector<std::uint8_t>> head = ReadHead(path);
  if (!head) return std::nullopt;  // not a wave form at all: the parser says so itself
  constexpr std::uint32_t kListType = 4;
  for (std::size_t at = 12; at + 8 <= head->size();) {
    const std::uint8_t* chunk = head->data() + at;
    const std::uint32_t size = Le32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) break;
    // Tested before the bounds check, so that a short list at the very end of the buffer is still
    // reported.
    if (std::memcmp(chunk, "LIST", 4) == 0 && size < kListType)
      return "a list chunk of " + std::to_string(size) + " bytes at " + std::to_string(at);
    if (size > head->size() - at - 8) break;
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

}  // namespace platform::gst
