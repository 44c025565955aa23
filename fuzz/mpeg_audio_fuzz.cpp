// libFuzzer target for the MPEG audio frame-header reader: any bytes, read as a whole file, and each
// position of them decoded as a frame header.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "detect/mpeg_audio.h"

namespace {

// Counts what the reader asks for, to hold it to a few kilobytes whatever the file's size.
class BufferFile : public vod::os::FileReader {
 public:
  BufferFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t Size() override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
    requested_ += count;
    if (offset >= size_) return 0;
    const std::size_t available = std::min<std::size_t>(count, size_ - static_cast<std::size_t>(offset));
    std::memcpy(buffer, data_ + offset, available);
    return available;
  }
  std::size_t Requested() const { return requested_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t requested_ = 0;
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "mpeg_audio_fuzz: %s\n", what);
  std::abort();
}

// The ID3v2 header, then a window at the start of the audio and one in its middle.
constexpr std::size_t kMostRequested = 10 + 2 * vod::TMPEGaudio::kWindowSize;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  BufferFile file(data, size);
  vod::TMPEGaudio reader;
  reader.ReadFrom(file);
  if (file.Requested() > kMostRequested) Fail("read more than its two windows");
  if (reader.Valid() && reader.Layer() == "Layer ?") Fail("a valid verdict without a layer");
  if (reader.Frame() && reader.FrameOffset() + 4 > size) Fail("a frame past the end of the file");

  // A frame shorter than its own header would pair a header with itself.
  for (std::size_t at = 0; at + 4 <= size && at < 64; ++at) {
    if (const auto header = vod::ParseMpegFrameHeader(data + at, size - at)) {
      if (header->FrameLength() <= 4) Fail("a frame no longer than its header");
      if (header->SamplesPerFrame() <= 0) Fail("a frame without samples");
    }
  }
  return 0;
}
