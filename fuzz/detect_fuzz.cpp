// libFuzzer target for the MPEG audio frame reader: any bytes, read as a whole file.
// Built by hand from the repository root, with the frame reader and the OS seam it names:
//   clang++ -std=c++20 -g -fsanitize=fuzzer,address,undefined -I. -Isrc
//           fuzz/detect_fuzz.cpp src/detect/mpeg_audio.cpp src/os/services.cpp
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "detect/mpeg_audio.h"

namespace {

class BufferFile : public vod::os::FileReader {
 public:
  BufferFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint64_t Size() override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override {
    if (offset >= size_) return 0;
    const std::size_t available = std::min<std::size_t>(count, size_ - static_cast<std::size_t>(offset));
    std::memcpy(buffer, data_ + offset, available);
    return available;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  BufferFile file(data, size);
  vod::TMPEGaudio reader;
  reader.ReadFrom(file);
  if (reader.Valid() && reader.Layer() == "Layer ?") std::abort();
  return 0;
}
