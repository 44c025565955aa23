// The index the RealMedia splitter makes for a file that has none: what the header tells, and entries
// that lead the demultiplexer to keyframe packets of their own stream, on generated files and on copies
// of them cut or changed as files in the field come.
#include "platform/gst/real_media_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "playback_fixture.h"

namespace gsttest {
namespace {

using platform::gst::RealMediaIndexing;
using platform::gst::RealMediaLayout;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

std::uint32_t Be32(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}
std::uint16_t Be16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]); }

std::size_t Find(const Bytes& b, const char* id) {
  for (std::size_t i = 0; i + 4 <= b.size(); ++i)
    if (std::equal(id, id + 4, b.begin() + static_cast<std::ptrdiff_t>(i))) return i;
  return b.size();
}

std::string Written(const Bytes& bytes, const std::string& name) {
  const std::string path = (std::filesystem::temp_directory_path() / (name + ".rm")).string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

struct Entry {
  std::uint16_t stream;
  std::uint32_t timestamp_ms, offset;
};

// The entries of index chunks placed at `file_size`, following each chunk's link to the next.
std::vector<Entry> EntriesOf(const Bytes& index, std::uint64_t file_size) {
  std::vector<Entry> entries;
  std::size_t at = 0;
  for (int chunks = 0; at + 20 <= index.size() && chunks < 16; ++chunks) {
    EXPECT_EQ(std::string(index.begin() + static_cast<std::ptrdiff_t>(at),
                          index.begin() + static_cast<std::ptrdiff_t>(at) + 4),
              "INDX");
    const std::uint32_t count = Be32(index, at + 10);
    EXPECT_EQ(Be32(index, at + 4), 20 + 14 * count) << "the chunk's size";
    const std::uint16_t stream = Be16(index, at + 14);
    const std::uint32_t next = Be32(index, at + 16);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t entry = at + 20 + 14 * i;
      entries.push_back({stream, Be32(index, entry + 2), Be32(index, entry + 6)});
    }
    if (next == 0) break;
    at = next - file_size;
  }
  return entries;
}

// Every entry is a keyframe packet of its stream with its time stamp, and each stream's entries go
// forward; `end` is where the packets readable in the file stop.
void ExpectEntriesLeadToKeyframes(const Bytes& file, const std::vector<Entry>& entries, std::uint64_t end) {
  std::map<std::uint16_t, std::uint32_t> last;
  for (const Entry& e : entries) {
    SCOPED_TRACE("stream " + std::to_string(e.stream) + " at " + std::to_string(e.timestamp_ms) + " ms");
    ASSERT_LE(e.offset + 12, end);
    EXPECT_LE(Be16(file, e.offset), 1) << "a packet's version";
    EXPECT_EQ(Be16(file, e.offset + 4), e.stream);
    EXPECT_EQ(Be32(file, e.offset + 6), e.timestamp_ms);
    EXPECT_TRUE(file[e.offset + 11] & 0x02) << "a keyframe";
    if (last.count(e.stream)) {
      EXPECT_GT(e.timestamp_ms, last[e.stream]);
    }
    last[e.stream] = e.timestamp_ms;
  }
}

TEST(RealMediaIndex, AFileWithoutIndexGetsOneThatLeadsToKeyframesAllThroughIt) {
  const std::string path = Media("halves.rm");
  const Bytes file = ReadAll(path);
  RealMediaLayout layout;
  ASSERT_EQ(platform::gst::ReadRealMediaLayout(path, layout), RealMediaIndexing::kNeedsIndex);
  EXPECT_EQ(layout.file_size, file.size());
  EXPECT_EQ(Be32(file, layout.index_offset_at), 0u) << "the header's empty index offset";
  EXPECT_EQ(layout.streams.size(), 2u);
  const std::vector<Entry> entries = EntriesOf(platform::gst::MakeRealMediaIndex(path, layout), layout.file_size);
  ExpectEntriesLeadToKeyframes(file, entries, file.size());
  // Each stream can be sought to the middle and to the last second of its eight.
  for (const std::uint16_t stream : layout.streams) {
    for (const std::uint32_t target : {4000u, 7000u}) {
      std::uint32_t before = 0;
      for (const Entry& e : entries)
        if (e.stream == stream && e.timestamp_ms <= target) before = e.timestamp_ms;
      EXPECT_GE(before + 600, target) << "stream " << stream << ": an entry shortly before " << target << " ms";
    }
  }
}

// Copies of the file as the field brings them: what the splitter makes of each.
TEST(RealMediaIndex, TheHeaderDecidesWhetherAnIndexIsMadeAndACutFileIsIndexedAsFarAsItGoes) {
  const Bytes original = ReadAll(Media("halves.rm"));
  const std::size_t properties = Find(original, "PROP"), data = Find(original, "DATA");
  struct Case {
    const char* name;
    std::function<Bytes()> make;
    RealMediaIndexing expected;
  };
  const Case cases[] = {
      {"own_index",
       [&] {
         Bytes b = original;
         b[properties + 41] = 0x10;  // an index offset that is not 0: the writer made an index
         return b;
       },
       RealMediaIndexing::kOwnIndex},
      {"not_real_media",
       [&] {
         Bytes b = original;
         b[0] = 'X';
         return b;
       },
       RealMediaIndexing::kUnreadable},
      {"cut_in_the_header", [&] { return Bytes(original.begin(), original.begin() + 100); },
       RealMediaIndexing::kUnreadable},
      {"chunk_of_size_zero",
       [&] {
         Bytes b = original;
         std::fill(b.begin() + static_cast<std::ptrdiff_t>(properties) + 4,
                   b.begin() + static_cast<std::ptrdiff_t>(properties) + 8, 0);
         return b;
       },
       RealMediaIndexing::kUnreadable},
      {"cut_in_the_data",
       [&] { return Bytes(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(data) + 60000); },
       RealMediaIndexing::kNeedsIndex},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = c.make();
    const std::string path = Written(bytes, std::string("index_") + c.name);
    RealMediaLayout layout;
    EXPECT_EQ(platform::gst::ReadRealMediaLayout(path, layout), c.expected);
    if (c.expected == RealMediaIndexing::kNeedsIndex) {
      EXPECT_EQ(layout.packets_end, bytes.size()) << "the packets end where the file does";
      const std::vector<Entry> entries = EntriesOf(platform::gst::MakeRealMediaIndex(path, layout), layout.file_size);
      EXPECT_FALSE(entries.empty());
      ExpectEntriesLeadToKeyframes(bytes, entries, bytes.size());
    }
    std::filesystem::remove(path);
  }
}

}  // namespace
}  // namespace gsttest
