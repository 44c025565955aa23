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
constexpr Guid kFilePropertiesObject = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                        0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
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
constexpr std::uint64_t kPacketSizesAt = 92;  // in the file properties: the least and the most packet size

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

// The one size of the file's data packets, as its file properties give it; nothing when they give two
// (the demultiplexer plays no such file) or none.
std::optional<std::uint32_t> PacketSize(const File& file, const Object& header) {
  const std::uint64_t end = header.at + header.size;
  for (std::uint64_t at = header.at + kHeaderFixedBytes; at < end;) {
    const std::optional<Object> object = ObjectAt(file, at, end);
    if (!object) return std::nullopt;
    std::uint8_t sizes[8];
    if (object->id == kFilePropertiesObject) {
      if (object->size < kPacketSizesAt + sizeof sizes || !file.Read(object->at + kPacketSizesAt, sizes, sizeof sizes))
        return std::nullopt;
      const auto least = static_cast<std::uint32_t>(Le(sizes, 4)), most = static_cast<std::uint32_t>(Le(sizes + 4, 4));
      return least == most && least > 0 ? std::optional<std::uint32_t>(least) : std::nullopt;
    }
    at += object->size;
  }
  return std::nullopt;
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

std::optional<ShownBytes> AsfShownBytes(const std::string& path) {
  const File file(path);
  if (!file.Open()) return std::nullopt;
  const std::optional<Object> header = ObjectAt(file, 0, file.Size());
  if (!header || header->id != kHeaderObject || !HeaderHoldsTogether(file, *header)) return std::nullopt;
  ShownBytes shown{file.Size(), {}, {}};
  const std::optional<std::uint32_t> packet_size = PacketSize(file, *header);
  const std::uint64_t packets_at = header->size + kDataFixedBytes;
  // A file cut short within its data plays what it has; nothing follows that could be hidden.
  const std::optional<Object> data = ObjectAt(file, header->size, file.Size());
  if (!data || data->id != kDataObject || data->size < kDataFixedBytes) {
    if (packet_size && packets_at < file.Size()) shown.asf_packets = AsfPackets{packets_at, file.Size(), *packet_size};
    return shown;
  }
  if (packet_size && data->size > kDataFixedBytes)
    shown.asf_packets = AsfPackets{packets_at, data->at + data->size, *packet_size};
  for (std::uint64_t at = data->at + data->size; at < file.Size();) {
    const std::optional<Object> object = ObjectAt(file, at, file.Size());
    if (!object || !Sound(file, *object)) {
      shown.count = at;
      return shown;
    }
    at += object->size;
  }
  return shown;
}

// The packet's fields as the demultiplexer reads them. Widths of the variable fields are two-bit codes:
// none, a byte, two bytes, four bytes.
void MendAsfPacket(std::span<std::uint8_t> packet, std::uint64_t largest_object) {
  std::size_t at = 0;
  const auto fits = [&](std::size_t bytes) { return bytes <= packet.size() && at <= packet.size() - bytes; };
  const auto variable = [&](unsigned code, std::uint64_t& value) {
    static constexpr std::size_t kWidths[] = {0, 1, 2, 4};
    const std::size_t width = kWidths[code & 3];
    if (!fits(width)) return false;
    value = Le(packet.data() + at, static_cast<int>(width));
    at += width;
    return true;
  };
  if (!fits(1)) return;
  if (packet[0] & 0x80) at += 1 + ((packet[0] & 0x60) == 0 ? packet[0] & 0x0F : 2);  // error correction data
  if (!fits(2)) return;
  const unsigned length_flags = packet[at], property_flags = packet[at + 1];
  at += 2;
  std::uint64_t length = 0, sequence = 0, padding = 0;
  if (!variable(length_flags >> 5, length) || !variable(length_flags >> 1, sequence) ||
      !variable(length_flags >> 3, padding) || !fits(6))
    return;
  at += 6;  // the send time and the duration
  const bool multiple = length_flags & 1;
  unsigned payloads = 1, length_code = 0;
  if (multiple) {
    if (!fits(1)) return;
    payloads = packet[at] & 0x3F;
    length_code = packet[at] >> 6;
    ++at;
  }
  for (unsigned payload = 0; payload < payloads; ++payload) {
    std::uint64_t object_number = 0, object_offset = 0, replicated = 0, payload_length = 0;
    if (!fits(1)) return;
    ++at;  // the stream number
    if (!variable(property_flags >> 4, object_number) || !variable(property_flags >> 2, object_offset) ||
        !variable(property_flags, replicated) || !fits(replicated))
      return;
    const std::size_t object_size_at = at;
    at += replicated;
    if (multiple) {
      if (!variable(length_code, payload_length)) return;
    } else {
      payload_length = packet.size() - at > padding ? packet.size() - at - padding : 0;
    }
    // A replicated data of 8 bytes or more begins with the media object's size; of 1 byte it says the
    // payload holds several small objects, which carry no size.
    if (replicated >= 8 && Le(packet.data() + object_size_at, 4) > largest_object)
      for (int i = 0; i < 4; ++i) packet[object_size_at + i] = static_cast<std::uint8_t>(payload_length >> (8 * i));
    if (!fits(payload_length)) return;
    at += payload_length;
  }
}

bool StartsAsAsf(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= kHeaderObject.size() && std::memcmp(bytes.data(), kHeaderObject.data(), kHeaderObject.size()) == 0;
}

}  // namespace platform::gst
