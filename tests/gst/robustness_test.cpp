// What the real installation leaves behind and how it takes bad files: a closed file leaves no object,
// pipeline, thread or descriptor; a file that is not media gets the recipe's code; a damaged one plays
// what can be played; and the engine is ready for the next file either way.
#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/com/journal.h"
#include "platform/com/live_objects.h"
#include "playback_fixture.h"
#include "vodengine.h"

namespace gsttest {
namespace {

constexpr int kFinished = 4;

std::size_t EntriesOf(const char* directory) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    (void)entry;
    ++count;
  }
  return count;
}

std::size_t Threads() { return EntriesOf("/proc/self/task"); }
std::size_t Descriptors() { return EntriesOf("/proc/self/fd"); }

class Leaks : public Playback {
 protected:
  // Opens, plays a little and closes a three-track file, whose graph has every kind of filter.
  void PlayAndClose() {
    ASSERT_EQ(Open("three_tracks.vob"), 0);
    PlayFileRm();
    ASSERT_TRUE(CaptureMore(0.3));
    CloseFileRm();
  }
};

TEST_F(Leaks, CloseLeavesNoObjectPipelineThreadOrDescriptorBehind) {
  // The first cycle lets GStreamer make what it keeps for the process (plugins, thread pools).
  PlayAndClose();
  EXPECT_EQ(platform::LiveObjectCount(), 0u) << "left after the first close";
  const std::size_t threads = Threads(), descriptors = Descriptors();
  for (int cycle = 0; cycle < 3; ++cycle) PlayAndClose();
  EXPECT_EQ(platform::LiveObjectCount(), 0u);
  // Idle threads of GStreamer's pools may come and go; a leak grows with every cycle.
  EXPECT_LE(Threads(), threads + 2);
  EXPECT_EQ(Descriptors(), descriptors);
}

// The journal is the test double's record; on the real installation nobody reads it, and kept, it
// grew by a few KiB with every file played.
TEST_F(Leaks, PlayingKeepsNoRecordThatGrowsWithEveryFile) {
  for (int cycle = 0; cycle < 2; ++cycle) PlayAndClose();
  EXPECT_EQ(platform::TheJournal().Entries().size(), 0u);
}

struct BadFile {
  const char* name;
  bool opens;  // false: the recipe's code for a source that cannot load the file
};

const BadFile kBadFiles[] = {
    {"empty.vob", false}, {"text.vob", false}, {"random.vob", false}, {"truncated.vob", true}, {"damaged.vob", true},
};

class BadInput : public Playback, public testing::WithParamInterface<BadFile> {};

TEST_P(BadInput, GetsADefinedCodeOrPlaysWhatCanBePlayedAndTheNextFileStillPlays) {
  const BadFile& file = GetParam();
  const int result = Open(file.name);
  if (file.opens) {
    EXPECT_EQ(result, 0);
    PlayFileRm();
    // Whatever state it ends in, it ends: the host's poll sees the end within the length and a margin.
    PollUntil([] { return GetMediaStateRm() == kFinished; }, GetMediaLengthRm() + 3000);
  } else {
    EXPECT_EQ(result, -403) << "the file source cannot load the file";
    EXPECT_EQ(GetMediaStateRm(), 5);
  }
  CloseFileRm();

  ASSERT_EQ(Open("tone.wav"), 0);
  PlayFileRm();
  ASSERT_TRUE(CaptureMore(0.3));
  EXPECT_NEAR(RecentFrequency(), 440, 8.0);
}

INSTANTIATE_TEST_SUITE_P(Generated, BadInput, testing::ValuesIn(kBadFiles),
                         [](const testing::TestParamInfo<BadFile>& info) { return TestNameOf(info.param.name); });

}  // namespace
}  // namespace gsttest
