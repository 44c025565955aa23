// The frame reader over whole files: where it looks, what counts as a frame, and its verdict.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "detect/detect_fixtures.h"
#include "detect/mpeg_audio.h"
#include "platform/sim/world.h"

namespace {

using detect_test::Append;
using detect_test::Bytes;
using detect_test::Frame;
using detect_test::FrameRun;
using detect_test::Id3v2Tag;
using detect_test::MemoryFile;
using detect_test::Put;
using detect_test::Text;

// MPEG 1 Layer III, 128 kbit/s, 44100 Hz, stereo: 417-byte frames.
constexpr std::array<std::uint8_t, 4> kLayer3 = {0xFF, 0xFB, 0x90, 0x00};
constexpr std::size_t kLayer3Length = 417;
// MPEG 1 Layer II, 256 kbit/s, 48000 Hz: 768-byte frames.
constexpr std::array<std::uint8_t, 4> kLayer2 = {0xFF, 0xFD, 0xC4, 0x00};
constexpr std::size_t kLayer2Length = 768;

// Bytes searched for a frame pair in each window, written out rather than read from the reader.
constexpr std::size_t kWindow = 3458;

Bytes Zeros(std::size_t size) { return Bytes(size, 0); }

// The file is taken by value, so callers can reuse one base such as `tagged` for several cases
// without the runs piling up in it.
Bytes WithRunAt(Bytes file, std::size_t offset, std::size_t run_size) {
  Put(file, offset, FrameRun(kLayer3, kLayer3Length, run_size));
  return file;
}

// Where the frame pair was found; nullopt when none was.
std::optional<std::uint64_t> FoundAt(const vod::TMPEGaudio& reader) {
  // Asking for the frame first keeps "found at offset 0" apart from "not found", which an offset
  // alone could not do.
  if (!reader.Frame()) return std::nullopt;
  return reader.FrameOffset();
}

struct FindCase {
  const char* name;
  Bytes file;
  std::optional<std::uint64_t> frame_offset;  // nullopt: no frame pair found
  const char* layer;
};

// A header counts only when another one starts exactly one frame length further on, with all four
// of its bytes inside the file.
TEST(MpegAudioReader, FindsAFrameOnlyWhereTwoHeadersFollowEachOther) {
  Bytes lone_header = Frame(kLayer3, kLayer3Length);
  lone_header.resize(20000, 0);
  Bytes wrong_distance = lone_header;
  // The second header goes to 416 instead of 417, one byte before the place the first header's
  // frame length points to.
  Put(wrong_distance, kLayer3Length - 1, Bytes(kLayer3.begin(), kLayer3.end()));
  // Two 0xFF bytes in a row already have all sync bits set, so the search has to reject such false
  // starts and go on byte by byte until the real pair at 100.
  Bytes after_garbage(100, 0xFF);
  Append(after_garbage, FrameRun(kLayer3, kLayer3Length, 20000));
  Bytes second_header_truncated = Frame(kLayer3, kLayer3Length);
  // Three of the four header bytes stand at 417, so the second header cannot be confirmed; the
  // next case adds the fourth byte and is found.
  Append(second_header_truncated, {0xFF, 0xFB, 0x90});
  Bytes second_header_complete = Frame(kLayer3, kLayer3Length);
  Append(second_header_complete, Bytes(kLayer3.begin(), kLayer3.end()));
  Bytes layer2 = FrameRun(kLayer2, kLayer2Length, 20000);

  const FindCase cases[] = {
      {"pair_at_start", FrameRun(kLayer3, kLayer3Length, 20000), 0, "Layer III"},
      {"layer2_pair", layer2, 0, "Layer II"},
      {"after_0xff_garbage", after_garbage, 100, "Layer III"},
      {"lone_header", lone_header, std::nullopt, "Layer ?"},
      {"second_header_one_byte_early", wrong_distance, std::nullopt, "Layer ?"},
      {"second_header_truncated_at_end", second_header_truncated, std::nullopt, "Layer ?"},
      {"file_ends_right_after_second_header", second_header_complete, 0, "Layer III"},
      {"half_a_header", {0xFF, 0xFB}, std::nullopt, "Layer ?"},
      {"empty", {}, std::nullopt, "Layer ?"},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile file(c.file);
    vod::TMPEGaudio reader;
    reader.ReadFrom(file);
    EXPECT_EQ(FoundAt(reader), c.frame_offset);
    EXPECT_EQ(reader.Layer(), c.layer);
    // Valid() is checked only for the cases without a pair, because a found pair does not make a
    // file valid. The 421 bytes that end right after the second header play 421 * 8 / 128000 =
    // 0.026 s, less than the tenth of a second that the verdict asks for.
    if (!c.frame_offset) {
      EXPECT_FALSE(reader.Valid());
    }
  }
}

struct TagCase {
  const char* name;
  Bytes file;
  std::uint64_t tag_size;
  std::optional<std::uint64_t> frame_offset;
  const char* layer;
};

// The tag size decides where the search starts, so each case checks the size and the offset
// together. The size includes the 10-byte tag header: 6000 bytes of content give 6010.
TEST(MpegAudioReader, SkipsALeadingId3v2TagBeforeLooking) {
  // A Layer II pair inside the tag must not be taken: the search starts after the tag.
  Bytes decoy_in_tag = Id3v2Tag(6000, false, FrameRun(kLayer2, kLayer2Length, 3000));
  Append(decoy_in_tag, FrameRun(kLayer3, kLayer3Length, 20000));
  // A footer adds another 10 bytes: 10 + 100 + 10 = 120, which is also where the first frame lies.
  Bytes with_footer = Id3v2Tag(100, true);
  Append(with_footer, FrameRun(kLayer3, kLayer3Length, 20000));
  // Size bytes of a tag carry seven bits each, so 0x80 with its top bit set cannot be one. The ten
  // bytes then count as ordinary data, the search starts at 0 and meets the first frame at 10.
  Bytes not_syncsafe = {'I', 'D', '3', 4, 0, 0, 0, 0, 0x01, 0x80};
  Append(not_syncsafe, FrameRun(kLayer3, kLayer3Length, 20000));
  // Four bytes of 0x7F are the largest size a tag can state, 0x0FFFFFFF. The frames at offset 10
  // stay unfound, because the search would start far beyond the end of the file.
  Bytes tag_beyond_end = {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F};
  Append(tag_beyond_end, FrameRun(kLayer3, kLayer3Length, 2000));

  const TagCase cases[] = {
      {"decoy_inside_tag", decoy_in_tag, 6010, 6010, "Layer III"},
      {"footer_counted", with_footer, 120, 120, "Layer III"},
      {"size_not_syncsafe_is_no_tag", not_syncsafe, 0, 10, "Layer III"},
      {"tag_larger_than_file", tag_beyond_end, 10 + 0x0FFFFFFF, std::nullopt, "Layer ?"},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile file(c.file);
    vod::TMPEGaudio reader;
    reader.ReadFrom(file);
    EXPECT_EQ(reader.Id3v2Size(), c.tag_size);
    EXPECT_EQ(FoundAt(reader), c.frame_offset);
    EXPECT_EQ(reader.Layer(), c.layer);
  }
}

// The second window starts in the middle of the audio: past the tag by half of what follows it.
TEST(MpegAudioReader, LooksAgainInTheMiddleOfTheAudio) {
  Bytes tagged = Id3v2Tag(1000, false);  // 1010 bytes
  // This leaves 41010 - 1010 = 40000 bytes of audio, so the second window starts at 1010 + 20000 =
  // 21010.
  tagged.resize(41010, 0);
  // 20 KB of tag over 8 KB of audio whose frames begin only past its first window: half of the audio's
  // size taken from the start of the file would lie inside the tag.
  Bytes large_tag = Id3v2Tag(20470, false);  // 20480 bytes
  large_tag.resize(20480 + 8192, 0);
  // The audio's middle is 20480 + 4096 = 24576. The run starts 96 bytes before that, so the first
  // header the second window can see is the next one, at 24480 + 417 = 24897.
  large_tag = WithRunAt(large_tag, 20480 + 4000, 4192);
  // The run must not lengthen the file: the audio has to stay at 8192 bytes for its middle to stay
  // at 4096.
  large_tag.resize(20480 + 8192);
  // In the untagged 40000-byte files the windows cover 0 to 3457 and 3458 bytes from 20000 on.
  // Runs at 3458 and at 30000 lie outside both and must be missed. The short run at 20000 in the
  // tagged file ends before that file's second window at 21010.
  const FindCase cases[] = {
      {"middle_of_untagged_file", WithRunAt(Zeros(40000), 20000, 3000), 20000, "Layer III"},
      {"middle_of_the_audio_after_a_tag", WithRunAt(tagged, 1010 + 20000, 3000), 21010, "Layer III"},
      {"half_the_audio_from_the_file_start", WithRunAt(tagged, 20000, 700), std::nullopt, "Layer ?"},
      {"large_tag_over_short_audio", large_tag, 20480 + 4000 + 417, "Layer III"},
      {"only_at_three_quarters", WithRunAt(Zeros(40000), 30000, 3000), std::nullopt, "Layer ?"},
      {"just_past_the_first_window", WithRunAt(Zeros(40000), kWindow, 3000), std::nullopt, "Layer ?"},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile file(c.file);
    vod::TMPEGaudio reader;
    reader.ReadFrom(file);
    EXPECT_EQ(FoundAt(reader), c.frame_offset);
    EXPECT_EQ(reader.Layer(), c.layer);
  }
}

// The cost of a look must not grow with the file: megabyte files are used so that a reader
// scanning on would exceed the limits at once.
TEST(MpegAudioReader, ReadsOnlyTheTagHeaderAndTwoWindows) {
  Bytes tagged_middle = Id3v2Tag(5000, false);
  tagged_middle.resize(1'000'000, 0);
  // The run starts at 5010 + 994990 / 2 = 502505, the exact start of the second window.
  tagged_middle = WithRunAt(tagged_middle, 5010 + (1'000'000 - 5010) / 2, 3000);
  struct Case {
    const char* name;
    Bytes file;
    bool second_window;
  } cases[] = {
      {"frames_at_start", FrameRun(kLayer3, kLayer3Length, 1'000'000), false},
      {"frames_in_middle", WithRunAt(Zeros(1'000'000), 500'000, 3000), true},
      {"tagged_frames_in_middle", tagged_middle, true},
      {"no_frames", Zeros(1'000'000), true},
      {"shorter_than_a_window", Zeros(kWindow - 1), false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile file(c.file);
    vod::TMPEGaudio reader;
    reader.ReadFrom(file);
    // One read is for the tag header and one for each window. The second window is left out when
    // the first has found a pair, or when the file is shorter than a window.
    EXPECT_EQ(file.Reads().size(), c.second_window ? 3u : 2u);
    // This allows 10 + 2 * 3458 = 6926 bytes in all.
    EXPECT_LE(file.BytesRequested(), 10 + 2 * kWindow);
  }
}

struct LimitCase {
  const char* name;
  Bytes file;
  bool valid;
};

// Takes a range of pointers so that tables of different lengths can share it.
void ExpectVerdicts(const LimitCase* begin, const LimitCase* end) {
  for (const LimitCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    MemoryFile file(c->file);
    vod::TMPEGaudio reader;
    reader.ReadFrom(file);
    // Without a frame the file would be invalid anyway. Requiring one makes sure that a false
    // verdict comes from the playing time or the bit rate.
    ASSERT_TRUE(reader.Frame().has_value());
    EXPECT_EQ(reader.Valid(), c->valid) << "bit rate " << reader.BitRateKbps() << ", " << reader.DurationSeconds() << " s";
  }
}

// Cuts the run to the exact byte, since the verdict changes between 1599 and 1600 bytes.
Bytes Layer3Run(std::size_t exact_size) {
  Bytes run = FrameRun(kLayer3, kLayer3Length, exact_size);
  run.resize(exact_size);
  return run;
}

// Without a frame count in the file, the playing time is the size after the tag times 8 over the
// bit rate. The lower limit is inclusive: 1600 bytes give exactly 0.1 s and pass, 1599 give
// 0.09994 s and fail.
TEST(MpegAudioReader, WithoutXingHeaderPlaysFileSizeOverBitRate) {
  // 128 kbit/s: 0.1 s are 1600 bytes; a tag does not count as playing time.
  Bytes tagged_short = Id3v2Tag(1000, false);
  // Together with the tag the file has 2609 bytes, which would play 0.163 s and pass if the tag
  // were counted.
  Append(tagged_short, Layer3Run(1599));
  Bytes tagged_enough = Id3v2Tag(1000, false);
  Append(tagged_enough, Layer3Run(1600));
  const LimitCase cases[] = {
      {"exactly_a_tenth", Layer3Run(1600), true},
      {"just_under_a_tenth", Layer3Run(1599), false},
      {"tagged_just_under", tagged_short, false},
      {"tagged_exactly", tagged_enough, true},
      {"two_seconds", Layer3Run(32000), true},
  };
  ExpectVerdicts(std::begin(cases), std::end(cases));
}

// A first frame carrying a Xing or Info header, followed by plain frames up to `file_size`.
struct XingFrame {
  std::array<std::uint8_t, 4> header;
  std::size_t frame_length;
  // Counted from the start of the frame, so it includes the four header bytes as well as the side
  // information.
  std::size_t tag_offset;
  const char* tag;
  // Bit 0 announces the frame count and bit 1 the byte count; XingStream leaves out a field whose
  // bit is not set.
  std::uint32_t flags;
  std::uint32_t frames;
  std::uint32_t bytes;
};

Bytes BigEndian(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

Bytes XingStream(const XingFrame& x, std::size_t file_size) {
  Bytes first = Frame(x.header, x.frame_length);
  Put(first, x.tag_offset, Text(x.tag));
  Put(first, x.tag_offset + 4, BigEndian(x.flags));
  // The optional fields begin after the four letters of the tag and the four bytes of flags.
  std::size_t at = x.tag_offset + 8;
  if (x.flags & 1) {
    Put(first, at, BigEndian(x.frames));
    // The position moves only when a frame count was written, so a byte count without one would
    // directly follow the flags.
    at += 4;
  }
  if (x.flags & 2) Put(first, at, BigEndian(x.bytes));
  Append(first, FrameRun(x.header, x.frame_length, file_size));
  // The appended run alone is asked to fill `file_size`, so the stream is cut back here. The exact
  // size matters where the header has no byte count and the bit rate is taken from the file size.
  first.resize(file_size);
  return first;
}

// MPEG 1 Layer III, 128 kbit/s, 48000 Hz, stereo: 384-byte frames of 0.024 s, Xing header at 36.
constexpr std::array<std::uint8_t, 4> kLayer3At48k = {0xFF, 0xFB, 0x94, 0x00};

XingFrame At48k(std::uint32_t flags, std::uint32_t frames, std::uint32_t bytes) {
  return {kLayer3At48k, 384, 36, "Xing", flags, frames, bytes};
}

// Both bit rate limits are inclusive. The 20000-byte file would play 1.25 s by its size alone, so
// the four-frame cases can fail only if the header is read, under the name Xing as well as Info.
TEST(MpegAudioReader, XingHeaderGivesPlayingTimeAndAverageBitRate) {
  // 1000 frames of 0.024 s play 24 s: 448 kbit/s are 1,344,000 bytes, 8 kbit/s 24,000 bytes.
  const LimitCase cases[] = {
      {"bit_rate_448", XingStream(At48k(3, 1000, 1'344'000), 20000), true},
      {"bit_rate_above_448", XingStream(At48k(3, 1000, 1'344'001), 20000), false},
      {"bit_rate_8", XingStream(At48k(3, 1000, 24'000), 20000), true},
      {"bit_rate_below_8", XingStream(At48k(3, 1000, 23'999), 20000), false},
      {"no_byte_count_uses_file_size_8k", XingStream(At48k(1, 1000, 0), 24'000), true},
      {"no_byte_count_uses_file_size_below_8k", XingStream(At48k(1, 1000, 0), 23'999), false},
      {"five_frames_play_0_12_s", XingStream(At48k(3, 5, 5 * 384), 20000), true},
      {"four_frames_play_0_096_s", XingStream(At48k(3, 4, 4 * 384), 20000), false},
      {"zero_frames", XingStream(At48k(3, 0, 20000), 20000), false},
      {"info_header_counts_too", XingStream({kLayer3At48k, 384, 36, "Info", 3, 4, 4 * 384}, 20000), false},
  };
  ExpectVerdicts(std::begin(cases), std::end(cases));
}

// The tag lies after the 4-byte frame header and the side information: 4 + 9 = 13, 4 + 17 = 21,
// and 36 for MPEG 1 stereo.
TEST(MpegAudioReader, FindsXingHeaderAfterTheSideInformationOfItsVersionAndMode) {
  // MPEG 2 Layer III, 64 kbit/s, 22050 Hz, mono: 208-byte frames of 576 samples, side information 9 bytes.
  constexpr std::array<std::uint8_t, 4> kMpeg2Mono = {0xFF, 0xF3, 0x80, 0xC0};
  // MPEG 1 Layer III, mono: side information 17 bytes.
  constexpr std::array<std::uint8_t, 4> kMpeg1Mono = {0xFF, 0xFB, 0x90, 0xC0};
  // MPEG 2.5 Layer III, 64 kbit/s, 11025 Hz, stereo: side information 17 bytes.
  constexpr std::array<std::uint8_t, 4> kMpeg25Stereo = {0xFF, 0xE3, 0x80, 0x00};
  struct Case {
    const char* name;
    XingFrame frame;
    // Is nullopt where the tag stands at an offset that does not fit the frame. The header is then
    // ignored, and the time comes from the file size: 20000 * 8 / 64000 = 2.5 s.
    std::optional<std::uint32_t> frames_seen;
    // Frames times samples per frame over the sample rate, with 1152 samples for MPEG 1 and 576
    // for MPEG 2 and 2.5.
    double seconds;
  } cases[] = {
      {"mpeg2_mono_at_13", {kMpeg2Mono, 208, 13, "Xing", 3, 100, 20800}, 100, 100 * 576 / 22050.0},
      {"mpeg2_mono_not_at_36", {kMpeg2Mono, 208, 36, "Xing", 3, 100, 20800}, std::nullopt, 20000 * 8 / 64000.0},
      {"mpeg1_mono_at_21", {kMpeg1Mono, 417, 21, "Info", 3, 200, 83400}, 200, 200 * 1152 / 44100.0},
      {"mpeg1_stereo_at_36", {kLayer3, 417, 36, "Xing", 3, 200, 83400}, 200, 200 * 1152 / 44100.0},
      {"mpeg25_stereo_at_21", {kMpeg25Stereo, 417, 21, "Xing", 3, 50, 20850}, 50, 50 * 576 / 11025.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFile file(XingStream(c.frame, 20000));
    vod::TMPEGaudio reader;
    reader.ReadFrom(file);
    ASSERT_TRUE(reader.Frame().has_value());
    EXPECT_EQ(reader.XingFrames(), c.frames_seen);
    EXPECT_NEAR(reader.DurationSeconds(), c.seconds, 1e-9);
    EXPECT_TRUE(reader.Valid());
  }
}

class MpegAudioReaderFiles : public ::testing::Test {
 protected:
  void SetUp() override { world_ = &sim::ResetWorld(); }
  sim::World* world_ = nullptr;
  detect_test::TempDir dir_;
};

TEST_F(MpegAudioReaderFiles, FileThatCannotBeReadIsInvalid) {
  // The content would be valid audio, so only the failed read can make the verdict false.
  const std::string unreadable = dir_.Write("locked.bin", FrameRun(kLayer3, kLayer3Length, 20000));
  world_->MakeUnreadable(unreadable);
  const std::string folder = dir_.PathOf("folder");
  std::filesystem::create_directories(folder);
  for (const std::string& path : {unreadable, dir_.PathOf("missing.bin"), folder}) {
    SCOPED_TRACE(path);
    vod::TMPEGaudio reader;
    reader.ReadFromFile(path);
    EXPECT_FALSE(reader.Valid());
    EXPECT_EQ(reader.Layer(), "Layer ?");
  }
  vod::TMPEGaudio reader;
  EXPECT_FALSE(reader.ReadFromFile(unreadable));
  EXPECT_FALSE(reader.ReadFromFile(dir_.PathOf("missing.bin")));
}

// One reader is used for both files on purpose: a frame, layer or verdict left from the first
// would show up after the second.
TEST_F(MpegAudioReaderFiles, ReadingAgainForgetsThePreviousFile) {
  const std::string audio = dir_.Write("audio.bin", FrameRun(kLayer3, kLayer3Length, 20000));
  const std::string zeros = dir_.Write("zeros.bin", Zeros(20000));
  vod::TMPEGaudio reader;
  EXPECT_TRUE(reader.ReadFromFile(audio));
  EXPECT_TRUE(reader.Valid());
  // The result only says that the file could be read. That it holds no audio is told by Valid().
  EXPECT_TRUE(reader.ReadFromFile(zeros));
  EXPECT_FALSE(reader.Valid());
  EXPECT_EQ(reader.Layer(), "Layer ?");
}

}  // namespace
