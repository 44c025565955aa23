// The card recipes on the GStreamer installation with the emulated decoder card, headless: what the
// card plays is captured (its sound to a WAV file, its picture to a PNG file), so a test hears which
// track reaches it, in which byte order, with which channel mode, and sees its picture.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "library/load_hooks.h"
#include "platform/com/runtime.h"
#include "platform/gst/classes.h"
#include "platform/gst/gst_filter.h"
#include "platform/gst/media_types.h"
#include "platform/start/start_installation.h"
#include "vodengine.h"
#include "gst/host_elements.h"
#include "gst/processes.h"
#include "pace.h"
#include "picture_analysis.h"
#include "wav_analysis.h"

namespace card_test {

using gsttest::Brightness;
namespace {

using Clock = std::chrono::steady_clock;

std::string Media(const std::string& name) { return std::string(VOD_MEDIA_DIR) + "/real/" + name; }
std::string Temporary(const std::string& suffix) {
  return (std::filesystem::temp_directory_path() / ("vodengine-card-" + std::to_string(::getpid()) + suffix)).string();
}

const std::string kSound = Temporary(".wav");
const std::string kCardPicture = Temporary(".card.png");
const std::string kHostPicture = Temporary(".png");

// The average brightness, 0 to 255, of a PNG file, read through GStreamer; -1 when it cannot be read.
class Card : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (started_) return;
    started_ = true;
    ::setenv("VODENGINE_INSTALLATION", "gst", 1);
    ::setenv("VODENGINE_HEADLESS", "1", 1);
    ::setenv("VODENGINE_CARD", "1", 1);
    ::setenv("VODENGINE_AUDIO_OUT", kSound.c_str(), 1);
    ::setenv("VODENGINE_CARD_PICTURE_OUT", kCardPicture.c_str(), 1);
    ::setenv("VODENGINE_PICTURE_OUT", kHostPicture.c_str(), 1);
    ASSERT_STREQ(platform::StartDefaultInstallation(), "gst");
    vod::OnLibraryLoad();
  }
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(Media("long_two_tracks.vob")))
        << "run bash scripts/gen-media.sh " << VOD_MEDIA_DIR;
    Forget();
    ASSERT_EQ(InitDriverRm(), VOD_INIT_CARD) << "card mode";
  }
  void TearDown() override {
    CloseFileRm();
    FreeDriverRm();
    Forget();
  }
  static void Forget() {
    for (const std::string& path : {kSound, kCardPicture, kHostPicture}) std::filesystem::remove(path);
  }

  static bool PollUntil(const std::function<bool()>& done, int limit_ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(limit_ms);
    while (Clock::now() < until) {
      GetMediaStateRm();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }
  static wav::Audio Captured() {
    std::error_code error;
    if (std::filesystem::file_size(kSound, error) < 44 || error) return {};
    return wav::Read(kSound);
  }
  static bool CaptureMore(double seconds) {
    const double start = Captured().Seconds();
    return PollUntil([&] { return Captured().Seconds() >= start + seconds; }, 5000);
  }
  // The tone of the last 0.3 s heard on `channel` (-1: both).
  static double RecentFrequency(int channel = -1) {
    const wav::Audio audio = Captured();
    const std::vector<float> samples = channel < 0 ? wav::Mix(audio) : audio.samples.at(channel);
    return wav::DominantFrequency(samples, audio.sample_rate, audio.Seconds() - 0.3, audio.Seconds());
  }

  static bool started_;
};

bool Card::started_ = false;

struct CardCase {
  const char* file;
  int mode;          // the MPEG output mode handed to OpenFileRm
  double track0_hz;  // what the card (or, in mode 4, the sound renderer) plays first
  double track1_hz;  // after SelectAudioChannelRm(1); 0 where the file has one track
};

// Modes 1 and 2 route tracks to the card splitter, in stream order; mode 3 through the switcher, whose
// first input takes the last stream; mode 4 in stream order to the sound renderer.
const CardCase kCases[] = {
    {"long_two_tracks.vob", VOD_MPEG_CARD_DIRECT, 440, 880},
    {"long_two_tracks.vob", VOD_MPEG_CARD_PREVIEW, 440, 880},
    {"long_two_tracks.vob", VOD_MPEG_CARD_PCM, 880, 440},
    {"long_two_tracks.vob", VOD_MPEG_CARD_DIRECTSOUND, 440, 880},
    // A disc's AC-3 tracks, which the card decodes itself in modes 1 and 2.
    {"long_ac3_two_tracks.vob", VOD_MPEG_CARD_DIRECT, 440, 880},
    {"long_ac3_two_tracks.vob", VOD_MPEG_CARD_PREVIEW, 440, 880},
    {"long_ac3_two_tracks.vob", VOD_MPEG_CARD_PCM, 880, 440},
    {"long_ac3_two_tracks.vob", VOD_MPEG_CARD_DIRECTSOUND, 440, 880},
    {"untagged.mp3", 1, 440, 0},
    {"tone.wav", 1, 440, 0},
    {"clip.avi", 1, 440, 0},
};

class EachCardRecipe : public Card, public testing::WithParamInterface<CardCase> {};

TEST_P(EachCardRecipe, PlaysInRealTimeWithTheRoutedTrackAndTheCardsPicture) {
  const CardCase& c = GetParam();
  SetVideoHandleRm(platform::CreateHostWindow(320, 240));
  SetVideoWatchRm(1);
  ASSERT_EQ(OpenFileRm(Media(c.file).c_str(), c.mode), 0);
  PlayFileRm();
  ASSERT_TRUE(CaptureMore(0.3)) << "no sound came out";
  // The card's decoding, and the preview's, go where the file is demultiplexed, as every decoder's does.
  const std::vector<std::string> decoders = gsttest::DecodersInTheHost();
  EXPECT_TRUE(decoders.empty()) << "the host decodes with " << decoders.front();
  // The system clock of modes 3 and 4 and of the AVI card keeps real time as well.
  const pace::Reading before = pace::Read();
  ASSERT_TRUE(CaptureMore(0.6));
  const pace::Rate rate = pace::Between(before, pace::Read());
  EXPECT_TRUE(pace::AllowsRealTime(rate, 0.1)) << rate;
  EXPECT_NEAR(RecentFrequency(), c.track0_hz, 8);
  if (c.track1_hz > 0) {
    SelectAudioChannelRm(1);
    ASSERT_TRUE(CaptureMore(0.7));
    EXPECT_NEAR(RecentFrequency(), c.track1_hz, 8) << "track 1";
  }
  const bool with_video = std::string(c.file).find(".vob") != std::string::npos || std::string(c.file) == "clip.avi";
  if (with_video) {
    EXPECT_TRUE(PollUntil([] { return std::filesystem::exists(kCardPicture); }, 6000)) << "the card's picture";
    // The test pattern, not a black screen.
    EXPECT_GT(Brightness(kCardPicture), 60);
  }
  // The previews of modes 2 to 4 and of the AVI card show the picture in the host window too.
  if (c.mode >= VOD_MPEG_CARD_PREVIEW || std::string(c.file) == "clip.avi") {
    EXPECT_TRUE(PollUntil([] { return std::filesystem::exists(kHostPicture); }, 6000)) << "the preview's picture";
    EXPECT_GT(Brightness(kHostPicture), 60);
  }
}

INSTANTIATE_TEST_SUITE_P(Generated, EachCardRecipe, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CardCase>& info) {
                           std::string name = std::string(info.param.file) + "_mode" + std::to_string(info.param.mode);
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST_F(Card, TheCardsAudioModeKeepsTheChannelTheHostChose) {
  struct Case {
    int code;
    double left_hz, right_hz;
  };
  ASSERT_EQ(OpenFileRm(Media("long_left_right.mpg").c_str(), VOD_MPEG_CARD_DIRECT), 0);
  PlayFileRm();
  ASSERT_TRUE(CaptureMore(0.3));
  for (const Case& c : {Case{VOD_CHANNEL_LEFT, 440, 440}, Case{VOD_CHANNEL_RIGHT, 1000, 1000},
                        Case{VOD_CHANNEL_BOTH, 440, 1000}}) {
    SCOPED_TRACE("channel code " + std::to_string(c.code));
    SelectAudioChannelRm(c.code);
    ASSERT_TRUE(CaptureMore(0.6));
    EXPECT_NEAR(RecentFrequency(0), c.left_hz, 8);
    EXPECT_NEAR(RecentFrequency(1), c.right_hz, 8);
  }
}

TEST_F(Card, ABrighterSettingGivesABrighterPicture) {
  double brightness[2] = {};
  const int settings[2] = {50, 90};
  for (int i = 0; i < 2; ++i) {
    std::filesystem::remove(kCardPicture);
    ASSERT_EQ(OpenFileRm(Media("long_two_tracks.vob").c_str(), VOD_MPEG_CARD_DIRECT), 0);
    EXPECT_EQ(SetB_S_CRm(settings[i], 50, 50), 0);
    PlayFileRm();
    ASSERT_TRUE(PollUntil([] { return std::filesystem::exists(kCardPicture); }, 8000));
    brightness[i] = Brightness(kCardPicture);
    CloseFileRm();
  }
  ASSERT_GE(brightness[0], 0);
  EXPECT_GT(brightness[1], brightness[0] + 30) << "at 50: " << brightness[0] << ", at 90: " << brightness[1];
}

// A swapper that leaves the byte order as it is, where the card's is: its output still says big-endian.
class PassThrough final : public platform::gst::GstFilter {
 public:
  explicit PassThrough(const CLSID& clsid) : GstFilter(clsid, L"PassThrough") {
    GstElement* convert = Add("audioconvert");
    GstElement* stereo = Add("capsfilter");
    GstCaps* caps = gst_caps_from_string("audio/x-raw,format=S16LE,layout=interleaved,channels=2");
    g_object_set(stereo, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_element_link(convert, stereo);
    GstPad* in = gst_element_get_static_pad(convert, "sink");
    GstPad* out = gst_element_get_static_pad(stereo, "src");
    AddGhostedPin(L"Input", PINDIR_INPUT, {platform::gst::AudioKind(platform::gst::subtypes::kPcm)}, in);
    AddGhostedPin(L"Output", PINDIR_OUTPUT, {platform::gst::AudioKind(platform::gst::subtypes::kPcmBigEndian)}, out);
    gst_object_unref(in);
    gst_object_unref(out);
  }
};

TEST_F(Card, WithoutTheByteSwapTheCardPlaysNoise) {
  platform::com::ClassInfo info;
  info.name = L"PassThrough";
  info.create = [](REFIID riid, void** object) {
    return platform::CreateComObject<PassThrough>(riid, object, platform::gst::classes::PcmSwapper);
  };
  const platform::com::ClassInfo* swapper = platform::com::Classes().Find(platform::gst::classes::PcmSwapper);
  ASSERT_NE(swapper, nullptr);
  const platform::com::ClassInfo kept = *swapper;
  platform::com::Classes().Register(platform::gst::classes::PcmSwapper, info);
  ASSERT_EQ(OpenFileRm(Media("tone.wav").c_str(), 1), 0);
  PlayFileRm();
  ASSERT_TRUE(CaptureMore(0.6));
  const wav::Audio heard = Captured();
  const std::vector<float> mix = wav::Mix(heard);
  EXPECT_LT(wav::ToneShare(mix, heard.sample_rate, 440, heard.Seconds() - 0.4, heard.Seconds()), 0.5)
      << "the tone must not survive the wrong byte order";
  CloseFileRm();
  platform::com::Classes().Register(platform::gst::classes::PcmSwapper, kept);
  // With the real swapper the same file is heard as it is.
  Forget();
  ASSERT_EQ(OpenFileRm(Media("tone.wav").c_str(), 1), 0);
  PlayFileRm();
  ASSERT_TRUE(CaptureMore(0.6));
  const wav::Audio clean = Captured();
  EXPECT_GT(wav::ToneShare(wav::Mix(clean), clean.sample_rate, 440, clean.Seconds() - 0.4, clean.Seconds()), 0.8);
}

// The card's splitter plays in a media process: a demultiplexer that crashes there (here: the process
// killed) ends the file, not the host, and the next file plays on the card.
TEST_F(Card, ASplitterKilledWhilePlayingFinishesTheMediaAndTheNextFilePlays) {
  ASSERT_EQ(OpenFileRm(Media("long_two_tracks.vob").c_str(), VOD_MPEG_CARD_DIRECT), 0);
  PlayFileRm();
  ASSERT_TRUE(CaptureMore(0.5));
  EXPECT_NEAR(RecentFrequency(), 440, 8);
  const std::optional<pid_t> media = gsttest::MediaProcessOf(::getpid());
  ASSERT_TRUE(media) << "no media process plays the file";
  ASSERT_EQ(::kill(*media, SIGKILL), 0);
  // The file lasts 8 s, and it is 0.5 s in: only the kill can finish it this soon.
  EXPECT_TRUE(PollUntil([] { return GetMediaStateRm() == VOD_STATE_FINISHED; }, 2000)) << GetMediaStateRm();
  CloseFileRm();
  Forget();
  ASSERT_EQ(OpenFileRm(Media("long_two_tracks.vob").c_str(), VOD_MPEG_CARD_DIRECT), 0);
  PlayFileRm();
  ASSERT_TRUE(CaptureMore(0.5));
  EXPECT_NEAR(RecentFrequency(), 440, 8);
}

}  // namespace
}  // namespace card_test
