#include "platform/gst/realmedia_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::gst {

namespace {

constexpr std::uint32_t kChunkHeader = 10;               // id, size, object version
constexpr std::uint32_t kDataHeader = kChunkHeader + 8;  // and the packet count, the next data chunk
// Header chunks are read whole; real ones hold a few names and a codec's set-up, well under this.
constexpr std::uint32_t kLargestHeaderChunk = 1 << 20;
// The packets at the start of the data show whether its sizes hold; reading every one would cost an
// open of a long file its whole length.
constexpr int kPacketsChecked = 64;

std::uint32_t Be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
std::uint32_t Id(const char (&text)[5]) { return Be32(reinterpret_cast<const std::uint8_t*>(text)); }

// Big-endian fields of a chunk's body, read with their bounds checked: a read past the end marks the
// whole reading short, so a chunk is judged once, after its last field.
class Fields {
 public:
  explicit Fields(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  std::uint32_t Take(std::size_t width) {
    if (short_ || bytes_.size() - at_ < width) {
      short_ = true;
      return 0;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = value << 8 | bytes_[at_ + i];
    at_ += width;
    return value;
  }
  void Skip(std::size_t count) {
    if (short_ || bytes_.size() - at_ < count) short_ = true;
    else at_ += count;
  }
  // A string after its length of `width` bytes.
  void SkipCounted(std::size_t width) { Skip(Take(width)); }
  bool Short() const { return short_; }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t at_ = 0;
  bool short_ = false;
};

bool ReadAt(int fd, std::uint64_t offset, void* into, std::size_t count) {
  auto* bytes = static_cast<std::uint8_t*>(into);
  while (count > 0) {
    const ssize_t got = ::pread(fd, bytes, count, static_cast<off_t>(offset));
    if (got <= 0) return false;
    bytes += got;
    offset += static_cast<std::uint64_t>(got);
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

std::string At(const char* what, std::uint64_t offset) { return std::string(what) + " at " + std::to_string(offset); }

// Every chunk's id is a name of four printable characters; the demultiplexer loses its way on any other.
bool Named(const std::uint8_t* id) {
  for (int i = 0; i < 4; ++i)
    if (id[i] < 0x20 || id[i] > 0x7E) return false;
  return true;
}

// Where the file's properties say the data and the index start: at their chunks, or nowhere (0).
struct Offsets {
  std::uint32_t index = 0, data = 0;
};

std::optional<std::string> OffsetFault(int fd, const Offsets& offsets, std::uint64_t data_chunk) {
  if (offsets.data != 0 && offsets.data != data_chunk) return At("file properties that put the data", offsets.data);
  std::uint8_t id[4];
  if (offsets.index != 0 && (!ReadAt(fd, offsets.index, id, sizeof id) || std::memcmp(id, "INDX", 4) != 0))
    return At("file properties that put the index", offsets.index);
  return std::nullopt;
}

// The stream header's strings and codec set-up, each after its length, must end within the chunk.
bool StreamHeaderFits(const std::vector<std::uint8_t>& body) {
  Fields fields(body);
  fields.Skip(30);  // stream number, bit and packet rates, start, preroll, duration
  fields.SkipCounted(1);  // stream name
  fields.SkipCounted(1);  // MIME type
  fields.SkipCounted(4);  // type-specific data
  return !fields.Short();
}

bool ContentFits(const std::vector<std::uint8_t>& body) {
  Fields fields(body);
  for (int text = 0; text < 4; ++text) fields.SkipCounted(2);  // title, author, copyright, comment
  return !fields.Short();
}

bool IndexFits(const std::vector<std::uint8_t>& body) {
  Fields fields(body);
  const std::uint32_t entries = fields.Take(4);
  fields.Skip(2 + 4);  // stream number, next index
  constexpr std::uint64_t kEntry = 14;
  return !fields.Short() && entries * kEntry <= body.size() - 10;
}

// The first packets of the data chunk that starts at `chunk` and holds `size` bytes, as far as the file goes.
std::optional<std::string> PacketFault(int fd, std::uint64_t chunk, std::uint64_t size, std::uint64_t file_size) {
  const std::uint64_t end = std::min(chunk + size, file_size);
  std::uint64_t at = chunk + kDataHeader;
  for (int packet = 0; packet < kPacketsChecked && end - at >= 4; ++packet) {
    std::uint8_t header[4];
    if (!ReadAt(fd, at, header, sizeof header)) return At("an unreadable packet", at);
    const unsigned version = header[0] << 8 | header[1];
    const unsigned length = header[2] << 8 | header[3];
    const unsigned smallest = version == 0 ? 12 : 13;
    if (version > 1 || length < smallest) return At("a packet of a broken size", at);
    at += length;
    if (at > chunk + size) return At("a packet past its data chunk", at);
    if (at > end) break;  // the file ends within this packet
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> RealMediaFault(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "the file cannot be read";
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    ::close(fd);
    return "the file cannot be read";
  }
  const auto file_size = static_cast<std::uint64_t>(status.st_size);
  std::optional<std::string> fault;
  bool properties = false;
  std::optional<std::uint64_t> data;
  Offsets offsets;
  int streams = 0;
  std::vector<std::uint8_t> body;
  for (std::uint64_t at = 0; at < file_size && !fault;) {
    std::uint8_t header[kChunkHeader];
    if (file_size - at < kChunkHeader || !ReadAt(fd, at, header, sizeof header)) {
      fault = At("a chunk cut short", at);
      break;
    }
    const std::uint32_t id = Be32(header), size = Be32(header + 4);
    if (at == 0 && id != Id(".RMF")) fault = "no file header";
    else if (!Named(header)) fault = At("a chunk without a name", at);
    else if (size < kChunkHeader) fault = At("a chunk smaller than its header", at);
    else if (id == Id("DATA")) {
      // Only the data may run past the end: a file cut short, or a writer that counted loosely.
      if (!data) data = at;
      fault = size < kDataHeader ? At("a data chunk without its header", at) : PacketFault(fd, at, size, file_size);
    } else if (size > file_size - at) fault = At("a chunk larger than the rest of the file", at);
    else if (size > kLargestHeaderChunk) fault = At("a header chunk of an absurd size", at);
    else {
      body.resize(size - kChunkHeader);
      if (!ReadAt(fd, at + kChunkHeader, body.data(), body.size())) fault = At("an unreadable chunk", at);
      else if (id == Id(".RMF") && body.size() < 8) fault = "a file header cut short";
      else if (id == Id("PROP")) {
        Fields fields(body);
        fields.Skip(12);  // bit rates, largest packet
        // Pulling the file, as the probe does, the demultiplexer allocates without bound on an average
        // packet of no bytes.
        const std::uint32_t average_packet = fields.Take(4);
        fields.Skip(12);  // packet count, duration, preroll
        offsets.index = fields.Take(4);
        offsets.data = fields.Take(4);
        if (fields.Short()) fault = At("file properties cut short", at);
        else if (average_packet == 0) fault = "file properties with an average packet of no bytes";
        properties = true;
      } else if (id == Id("MDPR")) {
        ++streams;
        if (!StreamHeaderFits(body)) fault = At("a stream header whose lengths run past it", at);
      } else if (id == Id("CONT") && !ContentFits(body)) {
        fault = At("a content description whose lengths run past it", at);
      } else if (id == Id("INDX") && !IndexFits(body)) {
        fault = At("an index whose entries run past it", at);
      }
    }
    at += size;
  }
  if (!fault && data) fault = OffsetFault(fd, offsets, *data);
  ::close(fd);
  if (fault) return fault;
  if (!properties) return "no file properties";
  if (streams == 0) return "no stream header";
  if (!data) return "no data";
  return std::nullopt;
}

}  // namespace platform::gst
