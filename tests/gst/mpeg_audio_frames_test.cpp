// An MPEG audio file's length from its first frames, against ffprobe's packets: the length a file has
// when its parser has no estimate yet, without reading it through.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/gst/mpeg_audio_frames.h"
#include "probed_length.h"

namespace gsttest {
namespace {

constexpr double kFrameMs = 27;  // one layer III frame at 44.1 kHz

class MpegAudioLength : public testing::TestWithParam<const char*> {};

TEST_P(MpegAudioLength, IsTheFilesFramesWithinAFrame) {
  const std::string path = std::string(VOD_MEDIA_DIR) + "/" + GetParam();
  const std::optional<double> truth = ProbedLengthMs(path);
  ASSERT_TRUE(truth) << "ffprobe gives no length of " << path;
  const std::optional<REFERENCE_TIME> duration = platform::gst::MpegAudioFileDuration(path);
  ASSERT_TRUE(duration);
  EXPECT_NEAR(*duration / 1e4, *truth, kFrameMs);
}

// With and without tags in front, layer II and III, a stream with no container at all.
INSTANTIATE_TEST_SUITE_P(Generated, MpegAudioLength,
                         testing::Values("real/untagged.mp3", "real/tagged.mp3", "real/tone.mp2", "real/long_tone.mp3",
                                         "real/long_tone.mp2", "mpeg_audio_stream", "tagged.mp3", "tone.mp2"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// A preallocated file's zeros after the frames, with or without an ID3v1 tag between, whose fields end in
// zeros of their own: the length is the frames' as before. The zeros once counted as frames at the first
// frame's bit rate: a 3-second file with a megabyte of them lasted 47 s.
TEST(MpegAudioLengthWithAZeroTail, IsTheFramesLength) {
  namespace fs = std::filesystem;
  const fs::path written = fs::temp_directory_path() / ("vodengine-zero-tail-" + std::to_string(::getpid()) + ".mp3");
  std::vector<std::uint8_t> id3v1 = {'T', 'A', 'G', 'a', ' ', 's', 'o', 'n', 'g'};
  id3v1.resize(128, 0);
  struct Case {
    const char* origin;
    bool tag;
    std::size_t zeros;
  };
  for (const Case& c : {Case{"real/untagged.mp3", false, 1 << 20}, Case{"real/tone.mp2", false, 8 << 20},
                        Case{"real/tagged.mp3", true, 1 << 20}, Case{"real/untagged.mp3", true, 0},
                        Case{"real/long_tone.mp3", false, 5000}}) {
    SCOPED_TRACE(std::string(c.origin) + (c.tag ? " with a tag, " : ", ") + std::to_string(c.zeros) + " zeros");
    const std::string origin = std::string(VOD_MEDIA_DIR) + "/" + c.origin;
    const std::optional<double> truth = ProbedLengthMs(origin);
    ASSERT_TRUE(truth);
    std::ifstream in(origin, std::ios::binary);
    std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    if (c.tag) bytes.insert(bytes.end(), id3v1.begin(), id3v1.end());
    bytes.resize(bytes.size() + c.zeros, 0);
    std::ofstream(written, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::optional<REFERENCE_TIME> duration = platform::gst::MpegAudioFileDuration(written.string());
    ASSERT_TRUE(duration);
    EXPECT_NEAR(*duration / 1e4, *truth, kFrameMs);
  }
  fs::remove(written);
}

TEST(MpegAudioLengthOfWhatHasNoFrames, IsUnknown) {
  for (const char* name : {"real/text.vob", "real/empty.vob", "real/tone.wav"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(platform::gst::MpegAudioFileDuration(std::string(VOD_MEDIA_DIR) + "/" + name));
  }
}

}  // namespace
}  // namespace gsttest
