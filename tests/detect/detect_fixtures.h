// Byte fixtures for detection tests: a private temporary directory, MPEG audio frames and ID3v2 tags
// built from explicit fields, and an in-memory file that records what was read from it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "os/os.h"

namespace detect_test {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& text);
// Copies `part` into `bytes` at `offset`, growing `bytes` when needed.
void Put(Bytes& bytes, std::size_t offset, const Bytes& part);
void Append(Bytes& bytes, const Bytes& part);

// A four-byte header followed by zeros up to `length` bytes.
Bytes Frame(const std::array<std::uint8_t, 4>& header, std::size_t length);
// Back-to-back copies of that frame, at least `min_size` bytes in all.
Bytes FrameRun(const std::array<std::uint8_t, 4>& header, std::size_t length, std::size_t min_size);
// An ID3v2.4 tag whose body holds `body` (zeros when empty) padded to `body_size` bytes.
Bytes Id3v2Tag(std::uint32_t body_size, bool footer, const Bytes& body = {});

// A directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string PathOf(const std::string& relative) const { return path_ + "/" + relative; }
  // Writes the file (creating parent folders) and returns its path.
  std::string Write(const std::string& relative, const Bytes& bytes) const;
  std::string Copy(const std::string& source, const std::string& relative) const;

 private:
  std::string path_;
};

class MemoryFile : public vod::os::FileReader {
 public:
  explicit MemoryFile(Bytes bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() override { return bytes_.size(); }
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) override;

  // Each read as (offset, bytes requested).
  const std::vector<std::pair<std::uint64_t, std::size_t>>& Reads() const { return reads_; }
  std::size_t BytesRequested() const;

 private:
  Bytes bytes_;
  std::vector<std::pair<std::uint64_t, std::size_t>> reads_;
};

}  // namespace detect_test
