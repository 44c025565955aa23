// An MPEG audio file's length from its first frames, against ffprobe's packets: the length a file has
// when its parser has no estimate yet, without reading it through.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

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

TEST(MpegAudioLengthOfWhatHasNoFrames, IsUnknown) {
  for (const char* name : {"real/text.vob", "real/empty.vob", "real/tone.wav"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(platform::gst::MpegAudioFileDuration(std::string(VOD_MEDIA_DIR) + "/" + name));
  }
}

}  // namespace
}  // namespace gsttest
