// ASF files whose objects lie about themselves, made here from the generated media: what the reader
// shows the demultiplexer of each, and that an index claiming more entries than it holds, on which
// GStreamer's demultiplexer aborts the process, leaves the file playing to its end. Those cases run in a
// child process of their own, so that an abort fails the case instead of ending the test binary.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gst/asf_header_check.h"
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
    const std::optional<std::uint64_t> shown = platform::gst::AsfShownBytes(path);
    std::filesystem::remove(path);
    switch (c.shown) {
      case AsfCase::kWholeFile:
        EXPECT_EQ(shown, bytes.size());
        break;
      case AsfCase::kUpToSimpleIndex:
        EXPECT_EQ(shown, SimpleIndexAt(clip));
        break;
      case AsfCase::kUpToOriginalEnd:
        EXPECT_EQ(shown, clip.size());
        break;
      case AsfCase::kRefused:
        EXPECT_EQ(shown, std::nullopt);
        break;
    }
  }
  EXPECT_EQ(platform::gst::AsfShownBytes(Media("no such file.wmv")), std::nullopt);
}

// --- what the host gets ------------------------------------------------------------------------------------

constexpr char kInChild[] = "VODENGINE_TEST_ASF_INDEX_CHILD";

struct IndexCase {
  const char* name;  // the fixture's name, from which its test's name is made
  const char* origin;
  int length_ms;  // the origin's, which it keeps
  double heard_hz;
};

void PrintTo(const IndexCase& file, std::ostream* out) { *out << file.name; }

const IndexCase kIndexCases[] = {
    {"clip_index_entries_all_ones.wmv", "clip.wmv", 3092, 440},
    {"two_audio_index_entries_all_ones.wmv", "two_audio.wmv", 3043, 440},
};

class AsfIndexInChild : public Playback, public testing::WithParamInterface<IndexCase> {
 protected:
  // Runs this very test again in a child of its own, which plays the file, and fails with it.
  static void InChild() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<std::string> environment = {std::string(kInChild) + "=1"};
    for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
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
};

TEST_P(AsfIndexInChild, OpensWithinASecondAndPlaysToTheEndWithItsTone) {
  const IndexCase& file = GetParam();
  if (!std::getenv(kInChild)) return InChild();

  const std::string path = Written(WithIndexEntries(ReadAll(Media(file.origin)), 0xFFFFFFFF), file.name);
  const std::unique_ptr<const std::string, void (*)(const std::string*)> removed(
      &path, [](const std::string* written) { std::filesystem::remove(*written); });
  PayTheFirstOpen(file.origin);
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

INSTANTIATE_TEST_SUITE_P(Made, AsfIndexInChild, testing::ValuesIn(kIndexCases),
                         [](const testing::TestParamInfo<IndexCase>& info) { return TestNameOf(info.param.name); });

}  // namespace
}  // namespace gsttest
