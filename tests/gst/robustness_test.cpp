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
  int code;  // 0: it opens and plays what can be played; else the recipe's code for the step that fails
};

const BadFile kBadFiles[] = {
    {"empty.vob", -403},    {"text.vob", -403}, {"random.vob", -403}, {"truncated.vob", 0}, {"damaged.vob", 0},
    // Its header was never filled in: its data chunk holds no packets and what follows it is no chunk. The
    // splitter refuses it before GStreamer's demultiplexer reads it.
    {"unfinished.rm", -406},
};

class BadInput : public Playback, public testing::WithParamInterface<BadFile> {};

TEST_P(BadInput, GetsADefinedCodeOrPlaysWhatCanBePlayedAndTheNextFileStillPlays) {
  const BadFile& file = GetParam();
  const int result = Open(file.name);
  EXPECT_EQ(result, file.code);
  if (file.code == 0) {
    PlayFileRm();
    // Whatever state it ends in, it ends: the host's poll sees the end within the length and a margin.
    PollUntil([] { return GetMediaStateRm() == VOD_STATE_FINISHED; }, GetMediaLengthRm() + 3000);
  } else {
    EXPECT_EQ(GetMediaStateRm(), VOD_STATE_CLOSED);
  }
  CloseFileRm();
  EXPECT_EQ(platform::LiveObjectCount(), 0u);

  ExpectTheNextFileStillPlays();
}

INSTANTIATE_TEST_SUITE_P(Generated, BadInput, testing::ValuesIn(kBadFiles),
                         [](const testing::TestParamInfo<BadFile>& info) { return TestNameOf(info.param.name); });

}  // namespace
}  // namespace gsttest
