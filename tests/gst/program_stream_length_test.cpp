// The length of a program stream from its own time stamps, against ffprobe's packet times: for every
// generated program stream, and for files written here from them the way damage, a preallocated file or
// an attacker leaves them (one far stamp, a video packet of length 0, a tail of zero bytes, a cut and
// damaged end). Through the exports, those files open with their true length, seek where asked and play
// to Finished, and an open reads the same few hundred KiB of a file of gigabytes as of one of kilobytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/gst/plausible_duration.h"
#include "platform/gst/program_stream_length.h"
#include "playback_fixture.h"
#include "probed_length.h"
#include "vodengine.h"

namespace gsttest {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using platform::gst::MeasureProgramStream;
using platform::gst::ProgramStreamLength;

constexpr double kFrameMs = 40;  // one picture at 25 frames a second
constexpr std::int64_t kTicksPerSecond = 90000;
// What 3.3 hours puts on a stamp: the jump that made a three-second file last hours.
constexpr std::int64_t kFarTicks = 33 * 360 * kTicksPerSecond;

std::string Generated(const std::string& name) { return std::string(VOD_MEDIA_DIR) + "/" + name; }

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path Folder() {
  static const fs::path folder = fs::temp_directory_path() / ("vodengine-lengths-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  return folder;
}

std::string Written(const std::string& name, const Bytes& bytes) {
  const std::string path = (Folder() / name).string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Removes what the tests wrote, once the binary's tests are over.
class FolderCleanup : public testing::Environment {
 public:
  void TearDown() override { fs::remove_all(Folder()); }
};
[[maybe_unused]] const testing::Environment* const kCleanup = testing::AddGlobalTestEnvironment(new FolderCleanup);

// --- editing a program stream --------------------------------------------------------------------------

bool StartsAt(const Bytes& b, std::size_t at, std::uint8_t code) {
  return at + 4 <= b.size() && b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 1 && b[at + 3] == code;
}

// The MPEG-2 PES packets of `stream_id` that carry a presentation stamp, by offset.
std::vector<std::size_t> StampedPackets(const Bytes& b, std::uint8_t stream_id) {
  std::vector<std::size_t> found;
  for (std::size_t at = 0; at + 14 <= b.size(); ++at)
    if (StartsAt(b, at, stream_id) && (b[at + 6] & 0xC0) == 0x80 && (b[at + 7] & 0x80)) found.push_back(at);
  return found;
}

std::int64_t ReadStamp(const std::uint8_t* p) {
  return (std::int64_t{(p[0] >> 1) & 7} << 30) | (std::int64_t{p[1]} << 22) | (std::int64_t{p[2] >> 1} << 15) |
         (std::int64_t{p[3]} << 7) | (p[4] >> 1);
}

// Keeps the prefix bits of the first byte and every marker bit.
void WriteStamp(std::uint8_t* p, std::int64_t ticks) {
  p[0] = static_cast<std::uint8_t>((p[0] & 0xF0) | ((ticks >> 29) & 0x0E) | 1);
  p[1] = static_cast<std::uint8_t>(ticks >> 22);
  p[2] = static_cast<std::uint8_t>(((ticks >> 14) & 0xFE) | 1);
  p[3] = static_cast<std::uint8_t>(ticks >> 7);
  p[4] = static_cast<std::uint8_t>(((ticks << 1) & 0xFE) | 1);
}

// The clock of an MPEG-2 pack header at `at`, its extension and markers kept.
void WritePackClock(Bytes& b, std::size_t at, std::int64_t ticks) {
  std::uint8_t* p = b.data() + at + 4;
  p[0] = static_cast<std::uint8_t>(0x44 | ((ticks >> 27) & 0x38) | ((ticks >> 28) & 3));
  p[1] = static_cast<std::uint8_t>(ticks >> 20);
  p[2] = static_cast<std::uint8_t>(((ticks >> 12) & 0xF8) | 4 | ((ticks >> 13) & 3));
  p[3] = static_cast<std::uint8_t>(ticks >> 5);
  p[4] = static_cast<std::uint8_t>(((ticks << 3) & 0xF8) | 4 | (p[4] & 3));
}

std::int64_t ReadPackClock(const Bytes& b, std::size_t at) {
  const std::uint8_t* p = b.data() + at + 4;
  return (std::int64_t{(p[0] >> 3) & 7} << 30) | (std::int64_t{p[0] & 3} << 28) | (std::int64_t{p[1]} << 20) |
         (std::int64_t{p[2] >> 3} << 15) | (std::int64_t{p[2] & 3} << 13) | (std::int64_t{p[3]} << 5) | (p[4] >> 3);
}

std::size_t PackBefore(const Bytes& b, std::size_t at) {
  while (at > 0 && !StartsAt(b, at, 0xBA)) --at;
  return at;
}

// One video packet at `fraction` of the file, and its pack, moved 3.3 hours on: stamp and clock agree
// with each other and with nothing around them.
Bytes WithFarStamp(Bytes b, double fraction) {
  const std::vector<std::size_t> video = StampedPackets(b, 0xE0);
  const std::size_t packet = video[static_cast<std::size_t>(fraction * static_cast<double>(video.size() - 1))];
  WriteStamp(b.data() + packet + 9, ReadStamp(b.data() + packet + 9) + kFarTicks);
  const std::size_t pack = PackBefore(b, packet);
  WritePackClock(b, pack, ReadPackClock(b, pack) + kFarTicks);
  return b;
}

// Where a packet has a decoding stamp besides its presentation stamp.
std::optional<std::size_t> DecodingStamp(const Bytes& b, std::size_t packet) {
  if ((b[packet + 7] & 0xC0) == 0xC0 && b[packet + 8] >= 10) return packet + 14;
  return std::nullopt;
}

// The first `packs` packs, their clocks and every stamp in them, moved 3.3 hours on.
Bytes WithFarStart(Bytes b, int packs) {
  std::size_t at = 0;
  for (int moved = 0; moved < packs; ++moved) {
    while (!StartsAt(b, at, 0xBA)) ++at;
    WritePackClock(b, at, ReadPackClock(b, at) + kFarTicks);
    std::size_t next = at + 4;
    while (next < b.size() && !StartsAt(b, next, 0xBA)) ++next;
    for (std::size_t packet = at; packet + 14 <= next; ++packet) {
      const bool elementary = packet + 4 <= next && b[packet] == 0 && b[packet + 1] == 0 && b[packet + 2] == 1 &&
                              (b[packet + 3] == 0xBD || (b[packet + 3] >= 0xC0 && b[packet + 3] <= 0xEF));
      if (!elementary || (b[packet + 6] & 0xC0) != 0x80 || !(b[packet + 7] & 0x80)) continue;
      WriteStamp(b.data() + packet + 9, ReadStamp(b.data() + packet + 9) + kFarTicks);
      if (const std::optional<std::size_t> dts = DecodingStamp(b, packet))
        WriteStamp(b.data() + *dts, ReadStamp(b.data() + *dts) + kFarTicks);
    }
    at = next;
  }
  return b;
}

// A video packet halfway through says it is 0 bytes long.
Bytes WithEmptyVideoPacket(Bytes b) {
  const std::vector<std::size_t> video = StampedPackets(b, 0xE0);
  const std::size_t packet = video[video.size() / 2];
  b[packet + 4] = b[packet + 5] = 0;
  return b;
}

// A preallocated file: the media, then zero bytes.
Bytes WithZeroTail(Bytes b, std::size_t zeros) {
  b.resize(b.size() + zeros, 0);
  return b;
}

// Cut inside a packet, then bytes of nothing the demultiplexer knows.
Bytes CutAndDamaged(Bytes b, double fraction) {
  b.resize(static_cast<std::size_t>(fraction * static_cast<double>(b.size())) | 1);
  std::mt19937 random(11);
  for (int i = 0; i < 3000; ++i) b.push_back(static_cast<std::uint8_t>(1 + random() % 255));
  return b;
}

// Every stamp of the last `bytes`, audio and video, set far and each to another value: no stamp of the
// end agrees with another.
Bytes WithScatteredEndStamps(Bytes b, std::size_t bytes) {
  std::int64_t far = kFarTicks;
  for (const std::uint8_t id : {0xE0, 0xC0, 0xC1})
    for (const std::size_t packet : StampedPackets(b, id))
      if (packet + bytes >= b.size()) WriteStamp(b.data() + packet + 9, far += 7 * kTicksPerSecond);
  return b;
}

std::string Real(const std::string& name) { return Generated("real/" + name); }

// The files written from the generated media, each where the tests below meet it.
std::string FarStampNearTheEnd() { return Written("far_end.vob", WithFarStamp(ReadAll(Real("two_tracks.vob")), 1.0)); }
std::string FarStampAtTheStart() {
  return Written("far_start.vob", WithFarStamp(ReadAll(Real("two_tracks.vob")), 0.0));
}
std::string FarStampInTheMiddle() {
  return Written("far_middle.vob", WithFarStamp(ReadAll(Real("long_two_tracks.vob")), 0.5));
}
std::string EmptyVideoPacket() {
  return Written("empty_packet.vob", WithEmptyVideoPacket(ReadAll(Real("two_tracks.vob"))));
}
std::string ZeroTailMpg() { return Written("zero_tail.mpg", WithZeroTail(ReadAll(Real("one_track.mpg")), 4 << 20)); }
std::string ZeroTailVob() {
  return Written("zero_tail.vob", WithZeroTail(ReadAll(Real("long_two_tracks.vob")), 6 << 20));
}
std::string CutVob() { return Written("cut.vob", CutAndDamaged(ReadAll(Real("long_two_tracks.vob")), 0.61)); }

// --- the length of every generated program stream ------------------------------------------------------

struct LengthCase {
  const char* name;
  std::function<std::string()> file;
  // The file whose ffprobe packets give the true length: the file itself, or the one it was made from.
  std::function<std::string()> truth;
  // Why it is not played through the exports; null when it is.
  const char* unplayable = nullptr;
};

std::function<std::string()> Itself(const std::string& path) {
  return [path] { return path; };
}

const LengthCase kLengths[] = {
    {"program_vob", Itself(Generated("program.vob")), Itself(Generated("program.vob"))},
    {"program_mpg", Itself(Generated("program.mpg")), Itself(Generated("program.mpg"))},
    {"videocd_dat", Itself(Generated("videocd.dat")), Itself(Generated("videocd.dat"))},
    {"ac3_vob", Itself(Real("ac3.vob")), Itself(Real("ac3.vob"))},
    {"ac3_5_1_vob", Itself(Real("ac3_5.1.vob")), Itself(Real("ac3_5.1.vob"))},
    {"dts_vob", Itself(Real("dts.vob")), Itself(Real("dts.vob"))},
    {"lpcm_vob", Itself(Real("lpcm.vob")), Itself(Real("lpcm.vob"))},
    {"damaged_vob", Itself(Real("damaged.vob")), Itself(Real("damaged.vob"))},
    {"truncated_vob", Itself(Real("truncated.vob")), Itself(Real("truncated.vob"))},
    {"two_tracks_vob", Itself(Real("two_tracks.vob")), Itself(Real("two_tracks.vob"))},
    {"three_tracks_vob", Itself(Real("three_tracks.vob")), Itself(Real("three_tracks.vob"))},
    {"halves_vob", Itself(Real("halves.vob")), Itself(Real("halves.vob"))},
    {"late_track_vob", Itself(Real("late_track.vob")), Itself(Real("late_track.vob"))},
    {"long_two_tracks_vob", Itself(Real("long_two_tracks.vob")), Itself(Real("long_two_tracks.vob"))},
    {"long_three_tracks_vob", Itself(Real("long_three_tracks.vob")), Itself(Real("long_three_tracks.vob"))},
    {"long_ac3_two_tracks_vob", Itself(Real("long_ac3_two_tracks.vob")), Itself(Real("long_ac3_two_tracks.vob"))},
    {"long_mixed_tracks_vob", Itself(Real("long_mixed_tracks.vob")), Itself(Real("long_mixed_tracks.vob"))},
    {"one_track_mpg", Itself(Real("one_track.mpg")), Itself(Real("one_track.mpg"))},
    {"left_right_mpg", Itself(Real("left_right.mpg")), Itself(Real("left_right.mpg"))},
    {"long_one_track_mpg", Itself(Real("long_one_track.mpg")), Itself(Real("long_one_track.mpg"))},
    {"long_left_right_mpg", Itself(Real("long_left_right.mpg")), Itself(Real("long_left_right.mpg"))},
    {"videocd_real_dat", Itself(Real("videocd.dat")), Itself(Real("videocd.dat"))},
    {"long_videocd_dat", Itself(Real("long_videocd.dat")), Itself(Real("long_videocd.dat"))},
};

// Written from them.
const LengthCase kWritten[] = {
    {"far_stamp_near_the_end", FarStampNearTheEnd, Itself(Real("two_tracks.vob"))},
    {"far_stamp_at_the_start", FarStampAtTheStart, Itself(Real("two_tracks.vob"))},
    {"far_stamp_in_the_middle", FarStampInTheMiddle, Itself(Real("long_two_tracks.vob"))},
    {"empty_video_packet", EmptyVideoPacket, Itself(Real("two_tracks.vob"))},
    {"zero_tail_mpg", ZeroTailMpg, Itself(Real("one_track.mpg"))},
    {"zero_tail_vob", ZeroTailVob, Itself(Real("long_two_tracks.vob"))},
    {"cut_and_damaged_vob", CutVob, [] { return (Folder() / "cut.vob").string(); }},
};

void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.name; }
std::string NameOf(const testing::TestParamInfo<LengthCase>& info) { return info.param.name; }

class Length : public testing::TestWithParam<LengthCase> {};

TEST_P(Length, IsTheEndOfTheLastPacketFromTimeStampsWithinAFrame) {
  const std::string file = GetParam().file();
  const std::optional<double> truth = ProbedLengthMs(GetParam().truth());
  ASSERT_TRUE(truth) << "ffprobe gives no length of " << GetParam().truth();
  const std::optional<ProgramStreamLength> length = MeasureProgramStream(file);
  ASSERT_TRUE(length);
  EXPECT_TRUE(length->from_stamps);
  EXPECT_NEAR(length->duration / 1e4, *truth, kFrameMs);
}

INSTANTIATE_TEST_SUITE_P(Generated, Length, testing::ValuesIn(kLengths), NameOf);
INSTANTIATE_TEST_SUITE_P(Written, Length, testing::ValuesIn(kWritten), NameOf);

// Where the end shows no stamp that agrees with another, the length is what the bytes last at the rate
// the pack clock advances at over the head: an estimate, near the length, and never hours.
TEST(LengthWithoutStampsAtTheEnd, IsTheRateEstimate) {
  const std::string source = Real("long_two_tracks.vob");
  const Bytes bytes = ReadAll(source);
  const std::optional<ProgramStreamLength> length =
      MeasureProgramStream(Written("scattered.vob", WithScatteredEndStamps(bytes, 300 * 1024)));
  ASSERT_TRUE(length);
  EXPECT_FALSE(length->from_stamps);
  const std::optional<double> truth = ProbedLengthMs(source);
  ASSERT_TRUE(truth);
  EXPECT_NEAR(length->duration / 1e4, *truth, *truth * 0.2);
}

TEST(LengthOfWhatIsNoProgramStream, IsUnknown) {
  for (const char* name : {"empty.vob", "text.vob", "random.vob"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(MeasureProgramStream(Real(name)));
  }
  EXPECT_FALSE(MeasureProgramStream((Folder() / "missing.vob").string()));
}

// A container's duration is passed on only when a file of its size can have it.
TEST(PlausibleDuration, RefusesNoneZeroNegativeOverADayAndBeyondTheBytes) {
  constexpr REFERENCE_TIME kSecond = 10'000'000;
  struct Case {
    REFERENCE_TIME duration;
    std::uint64_t bytes;
    bool plausible;
  };
  const Case kCases[] = {
      {3 * kSecond, 200'000, true},
      {0, 200'000, false},
      {-kSecond, 200'000, false},
      {25 * 3600 * kSecond, 100'000'000'000, false},  // over a day, whatever the size
      {12000 * kSecond, 200'000, false},              // 3.3 hours in 200 kB: 17 bytes a second
      {400 * kSecond, 200'000, true},                 // 500 bytes a second: a speech codec's rate
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.duration) + " in " + std::to_string(c.bytes) + " bytes");
    EXPECT_EQ(platform::gst::IsPlausibleDuration(c.duration, c.bytes), c.plausible);
  }
}

// --- through the exports --------------------------------------------------------------------------------

std::uint64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

class DamagedProgramStream : public Playback, public testing::WithParamInterface<LengthCase> {};

// Opens with the true length, lands where a seek asks, and plays to Finished. (How long the seek takes
// is bench/open_length_bench's to measure.)
TEST_P(DamagedProgramStream, OpensWithItsTrueLengthSeeksWhereAskedAndPlaysToFinished) {
  if (GetParam().unplayable) GTEST_SKIP() << GetParam().unplayable;
  const std::string file = GetParam().file();
  const std::optional<double> truth = ProbedLengthMs(GetParam().truth());
  ASSERT_TRUE(truth);
  ASSERT_EQ(OpenFileRm(file.c_str(), VOD_MPEG_CARD_DIRECT), 0);
  EXPECT_NEAR(GetMediaLengthRm(), *truth, kFrameMs);
  PlayFileRm();
  ASSERT_TRUE(CaptureMore(0.2)) << "no sound came out";
  const int target = GetMediaLengthRm() / 2;
  SetPositionRm(target);
  ASSERT_TRUE(PollUntil([&] { return std::abs(GetPositionRm() - target) < 300; }, 5000))
      << "at " << GetPositionRm() << " ms, asked " << target;
  int state = 0;
  ASSERT_TRUE(PollUntil([&] { return (state = GetMediaStateRm()) == VOD_STATE_FINISHED; }, GetMediaLengthRm() + 3000))
      << "state " << state << " at " << GetPositionRm() << " ms";
}

INSTANTIATE_TEST_SUITE_P(Written, DamagedProgramStream, testing::ValuesIn(kWritten), NameOf);

// A lone far clock in the first pack, which the demultiplexer would take for the start of the media, is
// put back in line with the packs after it, and the stamps moved with it go back with it: the bytes the
// demultiplexer is shown differ from the undamaged file's in those fields alone, and by a few
// milliseconds at most. Two far packs at the start are no lone clock and are left as they are; an
// undamaged file needs no repair.
TEST(FirstPackClock, ALoneFarOneIsPutBackInLineWithItsStamps) {
  const Bytes original = ReadAll(Real("two_tracks.vob"));
  const std::optional<ProgramStreamLength> undamaged = MeasureProgramStream(Real("two_tracks.vob"));
  ASSERT_TRUE(undamaged);
  EXPECT_TRUE(undamaged->repairs.empty());
  const std::optional<ProgramStreamLength> two_far = MeasureProgramStream(Written("far_two.vob", WithFarStart(original, 2)));
  ASSERT_TRUE(two_far);
  EXPECT_TRUE(two_far->repairs.empty());

  const std::string damaged = Written("far_one.vob", WithFarStart(original, 1));
  const std::optional<ProgramStreamLength> length = MeasureProgramStream(damaged);
  ASSERT_TRUE(length);
  ASSERT_FALSE(length->repairs.empty());
  Bytes shown = ReadAll(damaged);
  for (const platform::gst::BytePatch& patch : length->repairs)
    std::copy(patch.bytes.begin(), patch.bytes.end(), shown.begin() + static_cast<std::ptrdiff_t>(patch.offset));
  ASSERT_EQ(shown.size(), original.size());
  constexpr std::int64_t kFewMs = kTicksPerSecond / 100;
  EXPECT_NEAR(ReadPackClock(shown, 0), ReadPackClock(original, 0), kFewMs);
  std::size_t second_pack = 4;
  while (!StartsAt(original, second_pack, 0xBA)) ++second_pack;
  std::size_t stamps = 0;
  for (std::uint8_t stream : {std::uint8_t{0xE0}, std::uint8_t{0xC0}, std::uint8_t{0xC1}, std::uint8_t{0xBD}}) {
    for (std::size_t packet : StampedPackets(original, stream)) {
      if (packet >= second_pack) break;
      ++stamps;
      EXPECT_NEAR(ReadStamp(shown.data() + packet + 9), ReadStamp(original.data() + packet + 9), kFewMs) << packet;
      if (const std::optional<std::size_t> dts = DecodingStamp(original, packet)) {
        EXPECT_NEAR(ReadStamp(shown.data() + *dts), ReadStamp(original.data() + *dts), kFewMs) << packet;
      }
    }
  }
  EXPECT_GT(stamps, 0u);
  std::vector<std::size_t> changed;
  for (std::size_t at = 0; at < shown.size(); ++at)
    if (shown[at] != original[at]) changed.push_back(at);
  for (std::size_t at : changed) {
    bool in_a_stamp_field = at >= 4 && at < 9;  // the pack's clock
    for (std::uint8_t stream : {std::uint8_t{0xE0}, std::uint8_t{0xC0}, std::uint8_t{0xC1}, std::uint8_t{0xBD}})
      for (std::size_t packet : StampedPackets(original, stream))
        in_a_stamp_field = in_a_stamp_field || (at >= packet + 9 && at < packet + (DecodingStamp(original, packet) ? 19 : 14));
    EXPECT_TRUE(in_a_stamp_field) << "byte " << at << " changed";
  }
}

// The pipeline of a file whose first two packs have a far clock ends at once, having played nothing: the
// graph then stands at the end of the length it stated, and the host's poll finds the media Finished
// rather than playing for ever.
TEST_F(Playback, PipelineThatEndsAtOnceLeavesTheMediaFinishedAtItsStatedLength) {
  const std::string file = Written("far_two_start.vob", WithFarStart(ReadAll(Real("two_tracks.vob")), 2));
  ASSERT_EQ(OpenFileRm(file.c_str(), VOD_MPEG_CARD_DIRECT), 0);
  const int length = GetMediaLengthRm();
  EXPECT_NEAR(length, *ProbedLengthMs(Real("two_tracks.vob")), kFrameMs);
  PlayFileRm();
  int state = 0;
  ASSERT_TRUE(PollUntil([&] { return (state = GetMediaStateRm()) == VOD_STATE_FINISHED; }, length + 3000))
      << "state " << state << " at " << GetPositionRm() << " ms";
  EXPECT_EQ(GetPositionRm(), length);
}

// A preallocated file of 4 GiB that holds three seconds of media: the open reads what it reads of any
// file, well under a megabyte, and tells the media's length. The zeros are a hole: they take no disk.
TEST_F(Playback, OpenOfAHugeFileWithAZeroTailReadsUnderAMegabyte) {
  const std::string file = Written("huge.vob", ReadAll(Real("two_tracks.vob")));
  fs::resize_file(file, std::uint64_t{4} << 30);
  const std::optional<double> truth = ProbedLengthMs(Real("two_tracks.vob"));
  ASSERT_TRUE(truth);
  const std::uint64_t before = BytesReadSoFar();
  ASSERT_EQ(OpenFileRm(file.c_str(), VOD_MPEG_CARD_DIRECT), 0);
  EXPECT_LT(BytesReadSoFar() - before, 1u << 20);
  EXPECT_NEAR(GetMediaLengthRm(), *truth, kFrameMs);
  CloseFileRm();
  fs::remove(file);
}

}  // namespace
}  // namespace gsttest
