/*
 * Makes a RealMedia file without an index seekable by showing the demultiplexer the file with
 * index chunks appended. ServeRealMediaWithIndex reads the header chunks and, by what they hold,
 * leaves the pad alone, puts an IndexedView behind its reads, or limits it to push mode. The view
 * walks the data packets for keyframes at its first read, so opening costs no more than the
 * header. The layout ties both steps together: it says where the index offset lies, where the
 * packets are and which streams need a chunk.
 */
#include "platform/gst/real_media_index.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace platform::gst {

namespace {

constexpr std::uint64_t kChunkHeader = 10;  // identifier, size, version
constexpr std::uint64_t kPacketHeader = 12;
constexpr std::uint64_t kDataHeader = 18;  // the chunk header, the packet count, the next data chunk
constexpr std::uint64_t kIndexHeader = 20;
constexpr std::uint64_t kIndexEntry = 14;
// Where in the properties chunk the index offset lies, after its header and eight numbers of four bytes.
constexpr std::uint64_t kIndexOffsetInProperties = kChunkHeader + 7 * 4;
// 38 + 4 + 4 + 2 + 2 = 50 bytes, the longest header read, so it also sizes the buffer in
// ReadRealMediaLayout.
constexpr std::uint64_t kPropertiesSize = kIndexOffsetInProperties + 4 + 4 + 2 + 2;
constexpr std::uint8_t kKeyframe = 0x02;
// One entry per stream at most this often: a seek decodes from there, and the index stays small for
// long files.
constexpr std::uint32_t kEntrySpacingMs = 250;
// A header has a handful of chunks; a file that claims more is not read further.
constexpr int kMostHeaderChunks = 64;

std::uint32_t Be32(const std::uint8_t* p) {
  // The first byte is widened to unsigned before the shift: as an int, a value from 0x80 up would
  // run into the sign bit.
  return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}
std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
void PutBe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool ReadAt(std::FILE* file, std::uint64_t offset, std::uint8_t* out, std::size_t size) {
  // A short read counts as a failure, so callers do not see a partly filled buffer as data.
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(out, 1, size, file) == size;
}

// Reads the data packets' headers one after the other through a window of the file.
class PacketReader {
 public:
  // The file is borrowed and must stay open as long as the reader is used.
  PacketReader(std::FILE* file, std::uint64_t end) : file_(file), end_(end) {}

  // The 12 header bytes of the packet at `offset`, or nullptr past the end.
  const std::uint8_t* HeaderAt(std::uint64_t offset) {
    if (offset + kPacketHeader > end_) return nullptr;
    // A header that straddles the window's end makes the window start anew at that header. The
    // pointer returned earlier is then no longer valid.
    if (offset < start_ || offset + kPacketHeader > start_ + window_.size()) {
      window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, end_ - offset)));
      if (!ReadAt(file_, offset, window_.data(), window_.size())) return nullptr;
      start_ = offset;
    }
    return window_.data() + (offset - start_);
  }

 private:
  static constexpr std::uint64_t kWindow = 64 * 1024;
  std::FILE* file_;
  std::uint64_t end_;
  std::uint64_t start_ = 0;
  std::vector<std::uint8_t> window_;
};

// A keyframe packet's time, its place in the file, and how many data packets of any stream lie
// before it.
struct Entry {
  std::uint32_t timestamp_ms;
  std::uint32_t offset;
  std::uint32_t packets_before;
};

// What the demultiplexer reads in place of the file: the file, with the header's index offset pointing
// at the index chunks that follow its end.
class IndexedView {
 public:
  IndexedView(std::string path, RealMediaLayout layout) : path_(std::move(path)), layout_(std::move(layout)) {}

  GstFlowReturn Read(GstPad* file, guint64 offset, guint length, GstBuffer** out) {
    // Built once, with other readers waiting for it: the index's size enters the end of the view,
    // which must not change between reads.
    std::call_once(made_, [&] { index_ = MakeRealMediaIndex(path_, layout_); });
    const std::uint64_t size = layout_.file_size + index_.size();
    if (offset >= size) return GST_FLOW_EOS;
    length = static_cast<guint>(std::min<std::uint64_t>(length, size - offset));
    const std::uint64_t end = offset + length;
    const std::uint64_t patch = layout_.index_offset_at;
    // Both ranges are half-open. With the offset field at 56 to 59, a read of 58 up to 100 touches
    // it, one that starts at 60 does not.
    const bool touches_patch = offset < patch + 4 && end > patch;
    // Most of a file needs no change and is passed on without a copy.
    if (end <= layout_.file_size && !touches_patch) return gst_pad_pull_range(file, offset, length, out);

    GstBuffer* made = gst_buffer_new_allocate(nullptr, length, nullptr);
    GstMapInfo map;
    gst_buffer_map(made, &map, GST_MAP_WRITE);
    std::size_t filled = 0;
    if (offset < layout_.file_size) {
      GstBuffer* part = nullptr;
      const guint from_file = static_cast<guint>(std::min<std::uint64_t>(end, layout_.file_size) - offset);
      const GstFlowReturn flow = gst_pad_pull_range(file, offset, from_file, &part);
      if (flow != GST_FLOW_OK) {
        gst_buffer_unmap(made, &map);
        gst_buffer_unref(made);
        return flow;
      }
      filled = gst_buffer_extract(part, 0, map.data, from_file);
      gst_buffer_unref(part);
      // A read may cover just part of the field, so the bytes are replaced one by one, the highest
      // first. For a size of 0x00123456, the field's third byte is shifted by 8 and becomes 0x34.
      for (std::uint64_t at = std::max(offset, patch); at < std::min(end, patch + 4); ++at)
        map.data[at - offset] = static_cast<std::uint8_t>(layout_.file_size >> (8 * (3 - (at - patch))));
    }
    if (end > layout_.file_size) {
      // In a file of 1000 bytes, a read of 200 at 900 takes 100 bytes from the file and then 100
      // from the index, starting at 0. A read at 1050 starts at 50 in the index.
      const std::uint64_t from = std::max(offset, layout_.file_size) - layout_.file_size;
      std::memcpy(map.data + filled, index_.data() + from, static_cast<std::size_t>(end - layout_.file_size - from));
      filled += static_cast<std::size_t>(end - layout_.file_size - from);
    }
    gst_buffer_unmap(made, &map);
    gst_buffer_set_size(made, static_cast<gssize>(filled));
    GST_BUFFER_OFFSET(made) = offset;
    *out = made;
    return GST_FLOW_OK;
  }

 private:
  std::string path_;
  RealMediaLayout layout_;
  std::once_flag made_;
  std::vector<std::uint8_t> index_;
};

GstFlowReturn ReadIndexed(GstPad* pad, GstObject*, guint64 offset, guint length, GstBuffer** out) {
  auto* view = static_cast<IndexedView*>(pad->getrangedata);
  // `pad` faces the demultiplexer; its internal pad is the input, through which the file is
  // pulled. The call returns a reference, given back below.
  GstPad* file = GST_PAD(gst_proxy_pad_get_internal(GST_PROXY_PAD(pad)));
  const GstFlowReturn flow = view->Read(file, offset, length, out);
  gst_object_unref(file);
  return flow;
}

void DeleteView(gpointer view) { delete static_cast<IndexedView*>(view); }

// A header we cannot read gives no index to seek by: the demultiplexer then reads in push mode, where it
// does not try.
gboolean PushOnly(GstPad* pad, GstObject* parent, GstQuery* query) {
  if (GST_QUERY_TYPE(query) != GST_QUERY_SCHEDULING) return gst_pad_query_default(pad, parent, query);
  // At least 1 byte per buffer, no upper limit, no alignment.
  gst_query_set_scheduling(query, GST_SCHEDULING_FLAG_SEQUENTIAL, 1, -1, 0);
  gst_query_add_scheduling_mode(query, GST_PAD_MODE_PUSH);
  return TRUE;
}

}  // namespace

// Steps from chunk to chunk by their sizes until the data chunk. The layout is complete only when
// kNeedsIndex is returned; on the other results it may be partly filled.
RealMediaIndexing ReadRealMediaLayout(const std::string& path, RealMediaLayout& layout) {
  const File file(std::fopen(path.c_str(), "rb"));
  if (!file || fseeko(file.get(), 0, SEEK_END) != 0) return RealMediaIndexing::kUnreadable;
  layout = {};
  layout.file_size = static_cast<std::uint64_t>(ftello(file.get()));
  bool properties = false;
  std::uint64_t at = 0;
  for (int chunks = 0; chunks < kMostHeaderChunks && at + kChunkHeader <= layout.file_size; ++chunks) {
    std::uint8_t header[kPropertiesSize];
    if (!ReadAt(file.get(), at, header, kChunkHeader)) break;
    const std::uint32_t size = Be32(header + 4);
    // A size smaller than the header cannot be right, and zero would keep the walk on the same
    // chunk.
    if (size < kChunkHeader) break;
    if (std::memcmp(header, "PROP", 4) == 0) {
      if (size < kPropertiesSize || !ReadAt(file.get(), at, header, kPropertiesSize)) break;
      // A nonzero offset means the file names an index itself, so nothing is to be replaced.
      if (Be32(header + kIndexOffsetInProperties) != 0) return RealMediaIndexing::kOwnIndex;
      layout.index_offset_at = at + kIndexOffsetInProperties;
      properties = true;
    } else if (std::memcmp(header, "MDPR", 4) == 0) {
      std::uint8_t number[2];
      if (!ReadAt(file.get(), at + kChunkHeader, number, 2)) break;
      layout.streams.push_back(Be16(number));
    } else if (std::memcmp(header, "DATA", 4) == 0) {
      // Without the properties there is no offset field to replace, and without streams no index
      // chunk to write.
      if (!properties || layout.streams.empty()) break;
      layout.packets_at = at + kDataHeader;
      // A file cut short has a data chunk that claims more than is there.
      layout.packets_end = std::min<std::uint64_t>(at + size, layout.file_size);
      // The index offsets are four bytes: a larger file cannot be described.
      return layout.file_size <= 0xFFFFFFFFu ? RealMediaIndexing::kNeedsIndex : RealMediaIndexing::kUnreadable;
    } else if (at == 0 && std::memcmp(header, ".RMF", 4) != 0) {
      // Just the first chunk must be the file header; later chunks of unknown kind are stepped
      // over by their size.
      break;
    }
    at += size;
  }
  return RealMediaIndexing::kUnreadable;
}

// If the file cannot be opened, the chunks are still written, without entries, so the replaced
// offset still points at an index chunk.
std::vector<std::uint8_t> MakeRealMediaIndex(const std::string& path, const RealMediaLayout& layout) {
  std::map<std::uint16_t, std::vector<Entry>> entries;
  // Gives each declared stream a list, even if it stays empty; packets of other streams find none
  // and get no entry, but are still counted.
  for (const std::uint16_t stream : layout.streams) entries[stream];
  if (const File file(std::fopen(path.c_str(), "rb")); file) {
    PacketReader reader(file.get(), layout.packets_end);
    std::uint32_t packets = 0;
    for (std::uint64_t at = layout.packets_at;; ++packets) {
      const std::uint8_t* header = reader.HeaderAt(at);
      if (!header) break;
      // The length includes the packet's header, so adding it leads to the next packet; one below
      // 12 could stall the walk.
      const std::uint16_t version = Be16(header), length = Be16(header + 2);
      // The next data chunk's header, or what a writer that stopped early left.
      if (version > 1 || length < kPacketHeader) break;
      const auto found = entries.find(Be16(header + 4));
      const std::uint32_t timestamp = Be32(header + 6);
      // After an entry at 1000 ms, keyframes at 1200 or 900 are passed over and one at 1250 is
      // taken. The offset fits four bytes because ReadRealMediaLayout refuses larger files.
      if (found != entries.end() && (header[11] & kKeyframe) &&
          (found->second.empty() || timestamp >= found->second.back().timestamp_ms + kEntrySpacingMs))
        found->second.push_back({timestamp, static_cast<std::uint32_t>(at), packets});
      at += length;
    }
  }
  std::vector<std::uint8_t> index;
  // Chunk offsets count from the start of the file, and the first equals the file size that
  // IndexedView writes into the header.
  std::uint64_t chunk_at = layout.file_size;
  for (std::size_t i = 0; i < layout.streams.size(); ++i) {
    const std::vector<Entry>& list = entries[layout.streams[i]];
    const std::uint64_t size = kIndexHeader + kIndexEntry * list.size();
    const bool last = i + 1 == layout.streams.size();
    index.insert(index.end(), {'I', 'N', 'D', 'X'});
    PutBe32(index, static_cast<std::uint32_t>(size));
    PutBe16(index, 0);
    PutBe32(index, static_cast<std::uint32_t>(list.size()));
    PutBe16(index, layout.streams[i]);
    // Chunks are linked by offset, and zero ends the chain. With a file of 1000 bytes and two
    // entries in the first list, that chunk takes 20 + 2 * 14 = 48 bytes and names 1048 as the
    // next.
    PutBe32(index, last ? 0 : static_cast<std::uint32_t>(chunk_at + size));
    for (const Entry& entry : list) {
      PutBe16(index, 0);
      PutBe32(index, entry.timestamp_ms);
      PutBe32(index, entry.offset);
      PutBe32(index, entry.packets_before);
    }
    chunk_at += size;
  }
  return index;
}

void ServeRealMediaWithIndex(GstPad* input, const std::string& path) {
  RealMediaLayout layout;
  const RealMediaIndexing indexing = ReadRealMediaLayout(path, layout);
  if (indexing == RealMediaIndexing::kOwnIndex) return;
  GstPad* inside = GST_PAD(gst_proxy_pad_get_internal(GST_PROXY_PAD(input)));
  // The pad takes ownership of the view and frees it through DeleteView, so it outlives this call.
  if (indexing == RealMediaIndexing::kNeedsIndex)
    gst_pad_set_getrange_function_full(inside, ReadIndexed, new IndexedView(path, std::move(layout)), DeleteView);
  else
    gst_pad_set_query_function(inside, PushOnly);
  gst_object_unref(inside);
}

}  // namespace platform::gst
