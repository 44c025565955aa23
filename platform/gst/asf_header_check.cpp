#include "platform/gst/asf_header_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

namespace platform::gst {

namespace {

using Guid = std::array<std::uint8_t, 16>;  // as the file stores it: the first three fields little-endian

constexpr Guid kHeaderObject = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kDataObject = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                              0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kSimpleIndexObject = {0x90, 0x08, 0x00, 0x33, 0xB1, 0xE5, 0xCF, 0x11,
                                     0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB};
constexpr Guid kIndexObject = {0xD3, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11,
                               0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE};

constexpr std::uint64_t kObjectHeadBytes = 24;  // the GUID and the 64-bit size
constexpr std::uint64_t kHeaderFixedBytes = 30;  // and the header's object count and two reserved bytes
constexpr std::uint64_t kDataFixedBytes = 50;    // and the file id, packet count and two reserved bytes
constexpr std::uint64_t kSimpleIndexFixedBytes = 56;
constexpr std::uint64_t kSimpleIndexEntryBytes = 6;  // a packet number and a packet count
constexpr std::uint64_t kIndexFixedBytes = 34;
// A header is a few kilobytes; one far beyond this is no header a writer made.
constexpr std::uint64_t kHeaderLimitBytes = 16 * 1024 * 1024;

std::uint64_t Le(const std::uint8_t* p, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

class File {
 public:
  explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat status {};
    if (fd_ >= 0 && ::fstat(fd_, &status) == 0) size_ = static_cast<std::uint64_t>(status.st_size);
  }
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool Open() const { return fd_ >= 0; }
  std::uint64_t Size() const { return size_; }
  bool Read(std::uint64_t at, std::uint8_t* into, std::size_t bytes) const {
    return at <= size_ && bytes <= size_ - at &&
           ::pread(fd_, into, bytes, static_cast<off_t>(at)) == static_cast<ssize_t>(bytes);
  }

 private:
  int fd_;
  std::uint64_t size_ = 0;
};

struct Object {
  Guid id;
  std::uint64_t at;
  std::uint64_t size;
};

// The object at `at`, when its head can be read and it lies within `end`.
std::optional<Object> ObjectAt(const File& file, std::uint64_t at, std::uint64_t end) {
  std::uint8_t head[kObjectHeadBytes];
  if (end < at || end - at < kObjectHeadBytes || !file.Read(at, head, sizeof head)) return std::nullopt;
  Object object{{}, at, Le(head + 16, 8)};
  std::memcpy(object.id.data(), head, 16);
  if (object.size < kObjectHeadBytes || object.size > end - at) return std::nullopt;
  return object;
}

// Every object in the header lies within it.
bool HeaderHoldsTogether(const File& file, const Object& header) {
  if (header.size < kHeaderFixedBytes || header.size > kHeaderLimitBytes) return false;
  const std::uint64_t end = header.at + header.size;
  for (std::uint64_t at = header.at + kHeaderFixedBytes; at < end;) {
    const std::optional<Object> object = ObjectAt(file, at, end);
    if (!object) return false;
    at += object->size;
  }
  return true;
}

bool SimpleIndexHoldsTogether(const File& file, const Object& index) {
  std::uint8_t count[4];
  if (index.size < kSimpleIndexFixedBytes || !file.Read(index.at + kSimpleIndexFixedBytes - 4, count, 4)) return false;
  return Le(count, 4) <= (index.size - kSimpleIndexFixedBytes) / kSimpleIndexEntryBytes;
}

// The specifiers, then blocks of an entry count, a base offset per specifier and the entries.
bool IndexHoldsTogether(const File& file, const Object& index) {
  std::uint8_t fixed[kIndexFixedBytes];
  if (index.size < kIndexFixedBytes || !file.Read(index.at, fixed, sizeof fixed)) return false;
  const std::uint64_t specifiers = Le(fixed + 28, 2), blocks = Le(fixed + 30, 4);
  const std::uint64_t end = index.at + index.size;
  std::uint64_t at = index.at + kIndexFixedBytes + 4 * specifiers;
  if (at > end || blocks > (end - at) / 4) return false;
  for (std::uint64_t block = 0; block < blocks; ++block) {
    std::uint8_t entries[4];
    if (at > end || end - at < 4 || !file.Read(at, entries, 4)) return false;
    at += 4;
    const std::uint64_t bytes = 8 * specifiers + 4 * specifiers * Le(entries, 4);
    if (bytes > end - at) return false;
    at += bytes;
  }
  return true;
}

bool Sound(const File& file, const Object& object) {
  if (object.id == kSimpleIndexObject) return SimpleIndexHoldsTogether(file, object);
  if (object.id == kIndexObject) return IndexHoldsTogether(file, object);
  return true;
}

}  // namespace

std::optional<std::uint64_t> AsfShownBytes(const std::string& path) {
  const File file(path);
  if (!file.Open()) return std::nullopt;
  const std::optional<Object> header = ObjectAt(file, 0, file.Size());
  if (!header || header->id != kHeaderObject || !HeaderHoldsTogether(file, *header)) return std::nullopt;
  // A file cut short within its data plays what it has; nothing follows that could be hidden.
  const std::optional<Object> data = ObjectAt(file, header->size, file.Size());
  if (!data || data->id != kDataObject || data->size < kDataFixedBytes) return file.Size();
  for (std::uint64_t at = data->at + data->size; at < file.Size();) {
    const std::optional<Object> object = ObjectAt(file, at, file.Size());
    if (!object || !Sound(file, *object)) return at;
    at += object->size;
  }
  return file.Size();
}

bool StartsAsAsf(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= kHeaderObject.size() && std::memcmp(bytes.data(), kHeaderObject.data(), kHeaderObject.size()) == 0;
}

}  // namespace platform::gst
