// Detection of real files made by scripts/gen-media.sh, under their own and under misleading names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "detect/detect.h"
#include "detect/detect_fixtures.h"
#include "detect/mpeg_audio.h"
#include "platform/sim/world.h"

namespace {

using vod::MediaKind;

// Reads the generated files in place and keeps a directory for renamed copies, so the media folder
// itself is not changed.
class GeneratedMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::ResetWorld();
    // One file stands for the whole set. The assertion is fatal in SetUp, so GoogleTest skips the
    // test body and reports the missing media once instead of once per file.
    ASSERT_TRUE(std::filesystem::exists(Media("tone.wav")))
        << "no test media in " << VOD_MEDIA_DIR << ": run bash scripts/gen-media.sh " << VOD_MEDIA_DIR;
  }

  static std::string Media(const std::string& name) { return std::string(VOD_MEDIA_DIR) + "/" + name; }

  detect_test::TempDir dir_;
};

// Names and contents agree here, so a pass does not tell which of them decided. An exception is
// "tone.mp2": its extension is not in the table, so its kind has to come from the frames.
TEST_F(GeneratedMedia, EachFileDetectsAsItsKind) {
  const struct {
    const char* file;
    MediaKind kind;
  } cases[] = {
      {"program.vob", MediaKind::Vob},  {"program.mpg", MediaKind::Mpg},  {"videocd.dat", MediaKind::Dat},
      {"tagged.mp3", MediaKind::Mp3},   {"untagged.mp3", MediaKind::Mp3}, {"tone.mp2", MediaKind::Mp3},
      {"tone.wav", MediaKind::Wav},     {"clip.avi", MediaKind::Avi},     {"clip.wmv", MediaKind::Wmv},
      {"clip.rm", MediaKind::Rm},       {"clip.mkv", MediaKind::Mkv},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(vod::DetectMediaType(Media(c.file)), c.kind);
  }
}

TEST_F(GeneratedMedia, HeaderAndFrameCheckHoldUnderMisleadingNames) {
  const struct {
    const char* file;
    const char* copy_as;
    MediaKind kind;
  } cases[] = {
      {"videocd.dat", "film.avi", MediaKind::Dat},
      {"videocd.dat", "song.mp3", MediaKind::Dat},
      {"clip.avi", "song.mp3", MediaKind::Avi},
      {"clip.avi", "film.divx", MediaKind::Avi},
      {"tone.wav", "song.mp3", MediaKind::Wav},
      {"tone.wav", "film.mkv", MediaKind::Wav},
      {"clip.wmv", "film.avi", MediaKind::Wmv},
      {"clip.rm", "song.mp3", MediaKind::Rm},
      {"clip.rm", "film.vob", MediaKind::Rm},
      // no header signature: the name decides, the frame check only when the name says nothing
      {"mpeg_audio_stream", "mpeg_audio_stream", MediaKind::Mp3},
      {"tagged.mp3", "tagged_stream", MediaKind::Mp3},
      {"tone.mp2", "layer2_stream", MediaKind::Mp3},
      {"untagged.mp3", "stream.mpg", MediaKind::Mpg},
      {"program.vob", "program.mkv", MediaKind::Mkv},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " as " + c.copy_as);
    // Names such as "song.mp3" occur several times, so a later copy replaces the earlier one; this
    // relies on Copy overwriting.
    EXPECT_EQ(vod::DetectMediaType(dir_.Copy(Media(c.file), c.copy_as)), c.kind);
  }
}

// The tagged file has both an ID3v2 tag and a Xing frame and the other two have neither, so the
// duration is checked with and without a stored frame count.
TEST_F(GeneratedMedia, FrameReaderMeasuresTheEncodedAudio) {
  const struct {
    const char* file;
    const char* layer;
    bool tagged;
    bool xing;
    double bit_rate_kbps;
  } cases[] = {
      {"tagged.mp3", "Layer III", true, true, 128},
      {"untagged.mp3", "Layer III", false, false, 128},
      {"tone.mp2", "Layer II", false, false, 192},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    vod::TMPEGaudio reader;
    // Fatal, because the values below mean nothing after a failed read.
    ASSERT_TRUE(reader.ReadFromFile(Media(c.file)));
    EXPECT_TRUE(reader.Valid());
    EXPECT_EQ(reader.Layer(), c.layer);
    EXPECT_EQ(reader.Id3v2Size() > 0, c.tagged);
    EXPECT_EQ(reader.XingFrames().has_value(), c.xing);
    // The margin of 8 is narrower than the gap to the neighbouring standard rates: 120 to 136
    // leaves out 112 and 160.
    EXPECT_NEAR(reader.BitRateKbps(), c.bit_rate_kbps, 8);
    EXPECT_NEAR(reader.DurationSeconds(), 2.0, 0.1);  // the script encodes two seconds
  }
}

}  // namespace
