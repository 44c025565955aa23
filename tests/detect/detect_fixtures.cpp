/*
 * Builds byte sequences in memory, stores them as files in a temporary directory, and serves them
 * through a reader that logs what is asked of it. Tags and frame runs are joined with Append, so
 * their lengths add up exactly and a test can work out where a part begins. Failing to create the
 * directory or write a file throws, while clean-up in the destructor ignores its errors.
 */
#include "detect/detect_fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace detect_test {

namespace fs = std::filesystem;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

void Put(Bytes& bytes, std::size_t offset, const Bytes& part) {
  if (bytes.size() < offset + part.size()) bytes.resize(offset + part.size());
  std::copy(part.begin(), part.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

void Append(Bytes& bytes, const Bytes& part) { bytes.insert(bytes.end(), part.begin(), part.end()); }

Bytes Frame(const std::array<std::uint8_t, 4>& header, std::size_t length) {
  Bytes frame(length, 0);
  // The copy has no bounds check, so `length` must be at least 4.
  std::copy(header.begin(), header.end(), frame.begin());
  return frame;
}

Bytes FrameRun(const std::array<std::uint8_t, 4>& header, std::size_t length, std::size_t min_size) {
  // Only whole frames are added, so the run can overshoot: 417-byte frames with a minimum of 20000
  // give 48 frames, 20016 bytes.
  Bytes run;
  while (run.size() < min_size) Append(run, Frame(header, length));
  return run;
}

Bytes Id3v2Tag(std::uint32_t body_size, bool footer, const Bytes& body) {
  // The size is stored seven bits to a byte with the top bit clear: 4000 is 31 * 128 + 32, so its
  // bytes are 0, 0, 0x1F, 0x20.
  Bytes tag = {'I', 'D', '3', 4, 0, static_cast<std::uint8_t>(footer ? 0x10 : 0x00),
               static_cast<std::uint8_t>((body_size >> 21) & 0x7F), static_cast<std::uint8_t>((body_size >> 14) & 0x7F),
               static_cast<std::uint8_t>((body_size >> 7) & 0x7F), static_cast<std::uint8_t>(body_size & 0x7F)};
  Bytes padded = body;
  // This also cuts a body longer than `body_size`, so the header's size stays true.
  padded.resize(body_size, 0);
  Append(tag, padded);
  if (footer) Append(tag, {'3', 'D', 'I', 4, 0, 0x10, tag[6], tag[7], tag[8], tag[9]});
  return tag;
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "vod-detect-XXXXXX").string();
  // mkdtemp replaces the X's in place, which is why the pattern is a mutable string.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& relative, const Bytes& bytes) const {
  const fs::path path = PathOf(relative);
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path.string();
}

std::string TempDir::Copy(const std::string& source, const std::string& relative) const {
  const fs::path path = PathOf(relative);
  fs::create_directories(path.parent_path());
  fs::copy_file(source, path, fs::copy_options::overwrite_existing);
  return path.string();
}

std::size_t MemoryFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) {
  // Logged before the range check, so reads past the end count as well.
  reads_.emplace_back(offset, count);
  if (offset >= bytes_.size()) return 0;
  const std::size_t available = std::min<std::size_t>(count, bytes_.size() - static_cast<std::size_t>(offset));
  std::memcpy(buffer, bytes_.data() + offset, available);
  return available;
}

std::size_t MemoryFile::BytesRequested() const {
  std::size_t total = 0;
  for (const auto& read : reads_) total += read.second;
  return total;
}

}  // namespace detect_test
