// ASF files whose objects lie about themselves, made here from the generated media: what the reader
// shows the demultiplexer of each and how it mends a data packet, and that the lies on which GStreamer's
// demultiplexer asks for gigabytes (an index claiming more entries than it holds, a media object of four
// gigabytes) leave the file playing to its end. Those cases run in a child process of their own whose
// memory is bounded, so that an allocation the machine could have granted still fails there, and an abort
// fails the case instead of ending the test binary.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "limit_puller.h"
#include "platform/gst/asf_header_check.h"
#include "platform/gst/media_sandbox.h"
#include "playback_fixture.h"

namespace gsttest {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

Bytes ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

std::string Written(const Bytes& bytes, const std::string& name) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("vodengine-" + std::to_string(::getpid()) + "-" + name)).string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

void PutLe(Bytes& b, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) b.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}
std::uint64_t GetLe(const Bytes& b, std::size_t at, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | b.at(at + i);
  return value;
}

// The first byte of the simple index's GUID as the file stores it; the generated files put that object last.
constexpr std::uint8_t kSimpleIndexFirstByte = 0x90;

// Where the top-level ASF object after the header and the data lies (the generated files' simple index).
std::size_t SimpleIndexAt(const Bytes& asf) {
  const std::size_t data = GetLe(asf, 16, 8);
  const std::size_t index = data + GetLe(asf, data + 16, 8);
  EXPECT_EQ(asf.at(index), kSimpleIndexFirstByte) << "no simple index after the data";
  return index;
}

Bytes WithIndexEntries(Bytes asf, std::uint32_t entries) {
  PutLe(asf, SimpleIndexAt(asf) + 52, entries, 4);
  return asf;
}

// An index object appended after the simple index: one specifier, `blocks` blocks of which only the first,
// of two entries, is written.
Bytes WithIndexObject(Bytes asf, std::uint32_t blocks) {
  const Bytes id = {0xD3, 0x29, 0xE2, 0xD6, 0xDA, 0x35, 0xD1, 0x11, 0x90, 0x34, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xBE};
  Bytes index(34 + 4 + 4 + 8 + 2 * 4, 0);
  std::copy(id.begin(), id.end(), index.begin());
  PutLe(index, 16, index.size(), 8);
  PutLe(index, 24, 1000, 4);  // the entries' time interval, ms
  PutLe(index, 28, 1, 2);     // one specifier: stream 1
  PutLe(index, 30, blocks, 4);
  PutLe(index, 34, 1, 2);
  PutLe(index, 38, 2, 4);  // the first block's entries
  asf.insert(asf.end(), index.begin(), index.end());
  return asf;
}

// The data packets' one size, in the file properties, the header's first object.
std::size_t PacketSizeOf(const Bytes& asf) { return GetLe(asf, 30 + 92, 4); }
std::size_t FirstPacketAt(const Bytes& asf) { return GetLe(asf, 16, 8) + 50; }

// Where the first payload of the packet at `packet` keeps its media object's size, and at what offset
// into its object it begins; nothing when its replicated data holds no size.
struct FirstPayload {
  std::size_t object_size_at;
  std::uint64_t object_offset;
};
std::optional<FirstPayload> FirstPayloadOf(const Bytes& asf, std::size_t packet) {
  constexpr int kWidths[] = {0, 1, 2, 4};
  std::size_t at = packet;
  if (asf.at(at) & 0x80) at += 1 + (asf.at(at) & 0x0F);  // error correction data
  const unsigned length_flags = asf.at(at), property_flags = asf.at(at + 1);
  at += 2 + kWidths[(length_flags >> 5) & 3] + kWidths[(length_flags >> 1) & 3] + kWidths[(length_flags >> 3) & 3];
  at += 6 + (length_flags & 1);  // send time, duration and, with several payloads, their flags
  at += 1 + kWidths[(property_flags >> 4) & 3];  // the stream and the object's number
  const int offset_width = kWidths[(property_flags >> 2) & 3], replicated_width = kWidths[property_flags & 3];
  const std::uint64_t object_offset = GetLe(asf, at, offset_width);
  at += offset_width;
  if (GetLe(asf, at, replicated_width) < 8) return std::nullopt;
  return FirstPayload{at + replicated_width, object_offset};
}

constexpr std::uint32_t kFourGigabytes = 0xFFFFFFF0;

// The first packet's first media object claims four gigabytes.
Bytes WithFirstObjectOfFourGigabytes(Bytes asf) {
  const std::optional<FirstPayload> first = FirstPayloadOf(asf, FirstPacketAt(asf));
  EXPECT_TRUE(first) << "the first payload has no object size";
  if (first) PutLe(asf, first->object_size_at, kFourGigabytes, 4);
  return asf;
}

// The last media object that begins a packet claims four gigabytes: met near the file's end, by playing
// and by the open's probe, whose pipeline reads ahead of the first buffers it waits for.
Bytes WithLastObjectOfFourGigabytes(Bytes asf) {
  const std::size_t size = PacketSizeOf(asf), first = FirstPacketAt(asf);
  for (std::size_t packet = first + (SimpleIndexAt(asf) - first) / size * size; packet > first;) {
    packet -= size;
    const std::optional<FirstPayload> payload = FirstPayloadOf(asf, packet);
    if (payload && payload->object_offset == 0) {
      PutLe(asf, payload->object_size_at, kFourGigabytes, 4);
      return asf;
    }
  }
  ADD_FAILURE() << "no media object begins a packet";
  return asf;
}

Bytes WithHeaderSize(Bytes asf, std::uint64_t size) {
  PutLe(asf, 16, size, 8);
  return asf;
}

// The header's first object, the file properties, claims to run far past the header.
Bytes WithFirstHeaderObjectSize(Bytes asf, std::uint64_t size) {
  PutLe(asf, 30 + 16, size, 8);
  return asf;
}

Bytes WithTail(Bytes file, std::size_t bytes) {
  file.resize(file.size() + bytes, 0);
  return file;
}

// --- what the demultiplexer is shown ---------------------------------------------------------------------

struct AsfCase {
  const char* what;
  Bytes (*make)(const Bytes& clip);
  enum { kWholeFile, kUpToSimpleIndex, kUpToOriginalEnd, kRefused } shown;
};

const AsfCase kAsfCases[] = {
    {"as generated", [](const Bytes& c) { return c; }, AsfCase::kWholeFile},
    {"a simple index that fits", [](const Bytes& c) { return WithIndexEntries(c, 1); }, AsfCase::kWholeFile},
    {"a simple index of all-ones entries", [](const Bytes& c) { return WithIndexEntries(c, 0xFFFFFFFF); },
     AsfCase::kUpToSimpleIndex},
    {"a simple index one entry too many",
     [](const Bytes& c) {
       const std::size_t at = SimpleIndexAt(c);
       return WithIndexEntries(c, static_cast<std::uint32_t>((GetLe(c, at + 16, 8) - 56) / 6 + 1));
     },
     AsfCase::kUpToSimpleIndex},
    {"an index object that fits", [](const Bytes& c) { return WithIndexObject(c, 1); }, AsfCase::kWholeFile},
    {"an index object claiming more blocks", [](const Bytes& c) { return WithIndexObject(c, 2); },
     AsfCase::kUpToOriginalEnd},
    {"stray zeros after the index", [](const Bytes& c) { return WithTail(c, 7); }, AsfCase::kUpToOriginalEnd},
    {"a header larger than the file", [](const Bytes& c) { return WithHeaderSize(c, c.size() + 1); },
     AsfCase::kRefused},
    {"a header smaller than its own fields", [](const Bytes& c) { return WithHeaderSize(c, 24); },
     AsfCase::kRefused},
    {"a header object past the header", [](const Bytes& c) { return WithFirstHeaderObjectSize(c, 1 << 20); },
     AsfCase::kRefused},
    {"a header object of all-ones size", [](const Bytes& c) { return WithFirstHeaderObjectSize(c, ~0ULL); },
     AsfCase::kRefused},
};

TEST(AsfShownBytes, HidesAnIndexThatCannotBeWhatItSaysAndRefusesAHeaderThatDoesNotHoldTogether) {
  const Bytes clip = ReadAll(Media("clip.wmv"));
  ASSERT_GT(clip.size(), 1000u);
  for (const AsfCase& c : kAsfCases) {
    SCOPED_TRACE(c.what);
    const Bytes bytes = c.make(clip);
    const std::string path = Written(bytes, "shown.wmv");
    const std::optional<platform::gst::ShownBytes> shown = platform::gst::AsfShownBytes(path);
    std::filesystem::remove(path);
    const std::optional<std::uint64_t> count = shown ? std::optional(shown->count) : std::nullopt;
    switch (c.shown) {
      case AsfCase::kWholeFile:
        EXPECT_EQ(count, bytes.size());
        break;
      case AsfCase::kUpToSimpleIndex:
        EXPECT_EQ(count, SimpleIndexAt(clip));
        break;
      case AsfCase::kUpToOriginalEnd:
        EXPECT_EQ(count, clip.size());
        break;
      case AsfCase::kRefused:
        EXPECT_EQ(count, std::nullopt);
        break;
    }
    // Whatever follows them, the packets to mend are the data object's.
    if (shown) {
      ASSERT_TRUE(shown->asf_packets);
      EXPECT_EQ(shown->asf_packets->first, FirstPacketAt(clip));
      EXPECT_EQ(shown->asf_packets->end, SimpleIndexAt(clip));
      EXPECT_EQ(shown->asf_packets->size, PacketSizeOf(clip));
    }
  }
  EXPECT_EQ(platform::gst::AsfShownBytes(Media("no such file.wmv")), std::nullopt);
}

// --- how a data packet is mended --------------------------------------------------------------------------

constexpr std::uint64_t kLargestObject = 100000;

struct PacketPayload {
  std::uint32_t object_size;
  std::size_t data_bytes = 20;
  std::uint8_t replicated = 8;  // 1: several small objects, which carry no size
};

// A packet as a writer lays it out: error correction data or none, a byte of padding length, the payloads
// (each with a one-byte stream, object number and replicated length, a four-byte object offset and, when
// there are several, a two-byte payload length), then the padding. `mended`: as it must read after
// mending, each object size past kLargestObject replaced by its payload's length.
Bytes Packet(const std::vector<PacketPayload>& payloads, bool error_correction, bool mended) {
  Bytes packet;
  const auto put = [&](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) packet.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  if (error_correction) put(0x000082, 3);
  const bool several = payloads.size() > 1;
  put(0x08 | (several ? 1 : 0), 1);  // a padding length of one byte
  put(0x5D, 1);
  constexpr std::size_t kPadding = 3;
  put(kPadding, 1);
  put(1000, 4);  // send time
  put(40, 2);    // duration
  if (several) put(payloads.size() | 2 << 6, 1);
  for (const PacketPayload& payload : payloads) {
    put(0x02, 1);  // stream 2
    put(7, 1);     // object number
    put(0, 4);     // object offset
    put(payload.replicated, 1);
    if (payload.replicated >= 8) {
      put(mended && payload.object_size > kLargestObject ? payload.data_bytes : payload.object_size, 4);
      put(2000, 4);  // presentation time
    } else {
      put(0xFF, payload.replicated);
    }
    if (several) put(payload.data_bytes, 2);
    packet.insert(packet.end(), payload.data_bytes, 0xEE);
  }
  packet.insert(packet.end(), kPadding, 0);
  return packet;
}

struct MendCase {
  const char* what;
  std::vector<PacketPayload> payloads;
  bool error_correction = true;
  std::size_t cut_to = 0;  // the file ends after this many of the packet's bytes; 0: it holds it whole
  bool mends = true;       // false: what the file holds of the packet stays as it is
};

const MendCase kMendCases[] = {
    {"one payload of four gigabytes", {{kFourGigabytes}}},
    {"one payload of four gigabytes, no error correction data", {{kFourGigabytes}}, false},
    {"one payload within the file", {{kLargestObject}}},
    {"the second of two payloads", {{1500, 30}, {kFourGigabytes, 25}}},
    {"both of two payloads", {{kFourGigabytes, 30}, {kLargestObject + 1, 25}}},
    {"several small objects", {{0, 20, 1}}},
    // The second object's size and its payload's length are there, 3 of its 25 bytes are not.
    {"cut short in its payload", {{1500, 30}, {kFourGigabytes, 25}}, true, 80},
    // One byte of the object's size is there.
    {"cut short in its replicated data", {{kFourGigabytes}}, true, 20, false},
};

TEST(MendAsfPacket, GivesAnObjectLargerThanTheFileItsPayloadsLengthAndLeavesEverythingElse) {
  for (const MendCase& c : kMendCases) {
    SCOPED_TRACE(c.what);
    Bytes packet = Packet(c.payloads, c.error_correction, false);
    Bytes expected = Packet(c.payloads, c.error_correction, c.mends);
    if (c.cut_to) {
      packet.resize(c.cut_to);
      expected.resize(c.cut_to);
    }
    // Sized exactly, so that the sanitizers see any byte read or written past the packet.
    std::unique_ptr<std::uint8_t[]> held(new std::uint8_t[packet.size()]);
    std::copy(packet.begin(), packet.end(), held.get());
    platform::gst::MendAsfPacket(std::span(held.get(), packet.size()), kLargestObject);
    EXPECT_EQ(Bytes(held.get(), held.get() + packet.size()), expected);
  }
}

// Every media object that begins a packet claims four gigabytes; `sites` gets where each says so.
Bytes WithEveryObjectOfFourGigabytes(Bytes asf, std::vector<std::size_t>& sites) {
  const std::size_t size = PacketSizeOf(asf);
  for (std::size_t packet = FirstPacketAt(asf); packet + size <= SimpleIndexAt(asf); packet += size)
    if (const std::optional<FirstPayload> payload = FirstPayloadOf(asf, packet); payload && !payload->object_offset) {
      PutLe(asf, payload->object_size_at, kFourGigabytes, 4);
      sites.push_back(payload->object_size_at);
    }
  return asf;
}

// The demultiplexer pulls where it likes: whatever a pull's offset and length, it gets the bytes of the
// mended packets, and no object still claims four gigabytes.
TEST(AsfPacketsPulled, AreMendedWholeWhereverAPullBeginsAndEnds) {
  std::vector<std::size_t> sites;
  const Bytes damaged = WithEveryObjectOfFourGigabytes(ReadAll(Media("clip.wmv")), sites);
  ASSERT_GE(sites.size(), 5u);
  const std::string path = Written(damaged, "pulled.wmv");
  const std::unique_ptr<const std::string, void (*)(const std::string*)> removed(
      &path, [](const std::string* written) { std::filesystem::remove(*written); });
  const std::optional<platform::gst::ShownBytes> shown = platform::gst::AsfShownBytes(path);
  ASSERT_TRUE(shown && shown->asf_packets);
  const platform::gst::AsfPackets packets = *shown->asf_packets;
  Bytes expected = damaged;
  for (std::size_t at = packets.first; at < packets.end; at += packets.size)
    platform::gst::MendAsfPacket(std::span(expected).subspan(at, packets.size), packets.end - packets.first);
  for (const std::size_t site : sites) ASSERT_LT(GetLe(expected, site, 4), packets.size) << "at " << site;

  LimitPuller puller(path, *shown);
  ASSERT_TRUE(puller.Ready());
  const std::size_t first = packets.first, size = packets.size;
  struct Pull {
    std::size_t offset, length;
  };
  for (const Pull& pull : {Pull{0, 4096}, Pull{first - 10, 100}, Pull{first, size}, Pull{first + size / 2, size},
                           Pull{first + 3 * size + 1, 5}, Pull{first + size - 2, 3 * size}, Pull{0, damaged.size()},
                           Pull{damaged.size() - 100, 4096}}) {
    SCOPED_TRACE(std::to_string(pull.offset) + "+" + std::to_string(pull.length));
    Bytes got;
    ASSERT_EQ(puller.Pull(pull.offset, static_cast<guint>(pull.length), got), GST_FLOW_OK);
    const auto from = expected.begin() + static_cast<std::ptrdiff_t>(pull.offset);
    EXPECT_EQ(got, Bytes(from, from + static_cast<std::ptrdiff_t>(std::min(pull.length, damaged.size() - pull.offset))));
  }
}

// --- what the host gets ------------------------------------------------------------------------------------

constexpr char kInChild[] = "VODENGINE_TEST_ASF_CHILD";

// How much more than it has mapped the child may map: room to play, not for four gigabytes at once.
constexpr rlim_t kChildsRoomBytes = 2ull << 30;
// Under the address sanitizer, whose shadow maps terabytes up front, the bound is its own on each
// allocation, and an allocation past it fails as one past the machine's memory does.
constexpr char kSanitizerAllocationBound[] = ":max_allocation_size_mb=2048:allocator_may_return_null=1";

struct ChildCase {
  const char* name;  // the fixture's name, from which its test's name is made
  const char* origin;
  Bytes (*make)(Bytes origin);
  int length_ms;  // the origin's, which it keeps
  double heard_hz;
};

void PrintTo(const ChildCase& file, std::ostream* out) { *out << file.name; }

const ChildCase kChildCases[] = {
    {"clip_index_entries_all_ones.wmv", "clip.wmv", [](Bytes b) { return WithIndexEntries(b, 0xFFFFFFFF); }, 3092, 440},
    {"two_audio_index_entries_all_ones.wmv", "two_audio.wmv", [](Bytes b) { return WithIndexEntries(b, 0xFFFFFFFF); },
     3043, 440},
    {"clip_first_object_of_4_gb.wmv", "clip.wmv", WithFirstObjectOfFourGigabytes, 3092, 440},
    {"clip_last_object_of_4_gb.wmv", "clip.wmv", WithLastObjectOfFourGigabytes, 3092, 440},
};

class AsfInChild : public Playback, public testing::WithParamInterface<ChildCase> {
 protected:
  // Runs this very test again in a child of its own, which plays the file, and fails with it.
  static void InChild() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<std::string> environment = {std::string(kInChild) + "=1"};
    const char* asan = std::getenv("ASAN_OPTIONS");
    if (!platform::gst::kMediaMemoryBounded)
      environment.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + kSanitizerAllocationBound);
    for (char** variable = environ; *variable; ++variable)
      if (std::string_view(*variable).rfind("ASAN_OPTIONS=", 0) != 0 || platform::gst::kMediaMemoryBounded)
        environment.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const char* argv[] = {"gst_tests", filter.c_str(), nullptr};
    // Made before the fork: the child of a process that may have threads only execs.
    const pid_t child = ::fork();
    if (child == 0) {
      ::execve("/proc/self/exe", const_cast<char**>(argv), envp.data());
      ::_exit(127);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    const bool ended = PollUntilEnded(child, status, 60s);
    if (!ended) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the child still ran after a minute";
    ASSERT_FALSE(WIFSIGNALED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's case failed (its output is above)";
  }

  static bool PollUntilEnded(pid_t child, int& status, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      if (::waitpid(child, &status, WNOHANG) == child) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // The child's mappings from now on: what it has and kChildsRoomBytes more.
  static void BoundTheChildsMemory() {
    if (!platform::gst::kMediaMemoryBounded) return;
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    ASSERT_TRUE(statm >> pages);
    const rlimit bound{pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + kChildsRoomBytes, RLIM_INFINITY};
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &bound), 0);
  }
};

TEST_P(AsfInChild, OpensWithinASecondAndPlaysToTheEndWithItsTone) {
  const ChildCase& file = GetParam();
  if (!std::getenv(kInChild)) return InChild();

  const std::string path = Written(file.make(ReadAll(Media(file.origin))), file.name);
  const std::unique_ptr<const std::string, void (*)(const std::string*)> removed(
      &path, [](const std::string* written) { std::filesystem::remove(*written); });
  PayTheFirstOpen(file.origin);
  BoundTheChildsMemory();
  const auto start = Clock::now();
  const int result = OpenFileRm(path.c_str(), VOD_MPEG_CARD_DIRECT);
  const auto open_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_LE(open_ms, kExportBound.count());
  ASSERT_EQ(result, 0);
  const int length_ms = GetMediaLengthRm();
  EXPECT_NEAR(length_ms, file.length_ms, 100);
  PlayFileRm();
  ASSERT_TRUE(CaptureMore(0.3)) << "no sound came out";
  EXPECT_NEAR(RecentFrequency(), file.heard_hz, 8.0);
  int state = 0;
  ASSERT_TRUE(PollUntil([&] { return (state = GetMediaStateRm()) == VOD_STATE_FINISHED; }, length_ms + 3000))
      << "state " << state;
  // The end is the length less the engine's margin of a second, and the sound came that far.
  const int position_ms = GetPositionRm();
  EXPECT_GE(position_ms, length_ms - 1000);
  EXPECT_TRUE(PollUntil([&] { return Captured().Seconds() * 1000 >= position_ms - 100; }, 2000))
      << "the sound stopped short: " << Captured().Seconds() << " s of " << position_ms << " ms";
}

INSTANTIATE_TEST_SUITE_P(Made, AsfInChild, testing::ValuesIn(kChildCases),
                         [](const testing::TestParamInfo<ChildCase>& info) { return TestNameOf(info.param.name); });

}  // namespace
}  // namespace gsttest
