// Real files through the exports on the GStreamer installation: what opens, how long it is, how many
// tracks it has, that it plays in real time to its last second, and what is heard.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "engine/engine_state.h"
#include "pace.h"
#include "platform/gst/gst_filter.h"
#include "platform/start/start_installation.h"
#include "picture_analysis.h"
#include "playback_fixture.h"
#include "vodengine.h"

namespace gsttest {
namespace {

constexpr double kFrequencyTolerance = 8.0;

struct FileCase {
  const char* name;
  int tracks;       // what GetAudioTrackRm reports after the open
  int length_ms;    // the file's duration
  double heard_hz;  // the tone of the track that plays as track 0
  bool picture = false;  // it has a picture, which the host window must show
};

// Track 0 is the last audio stream of a program stream: the switcher's first input takes the
// demultiplexer's last audio output. MP3 and WAV graphs leave the track count as the last open left it,
// which after InitDriverRm is 0.
const FileCase kFiles[] = {
    {"one_track.mpg", 1, 3000, 440},
    {"two_tracks.vob", 2, 3000, 880},
    {"three_tracks.vob", 3, 3000, 1320},
    {"videocd.dat", 1, 3000, 440},
    {"tagged.mp3", 0, 3000, 440},
    {"untagged.mp3", 0, 3000, 440},
    {"tone.mp2", 0, 3000, 440},
    {"tone.wav", 0, 3000, 440},
    // One track each: the AVI, RealMedia, Windows Media and Matroska recipes set the count to 1.
    {"clip.avi", 1, 3040, 440},
    {"clip.divx", 1, 3040, 440},
    {"clip.rm", 1, 3030, 440},
    {"clip.wmv", 1, 3092, 440},
    {"one_track.mkv", 1, 3031, 440},
    // As discs, encoders and downloads make them: DVD audio codings, the codings of downloads, the WAVE
    // codings beyond PCM, RealVideo 1 with RealAudio 14.4, and names that spell other kinds.
    {"ac3.vob", 1, 3000, 440, true},
    {"ac3_5.1.vob", 1, 3000, 440, true},
    {"dts.vob", 1, 3000, 440, true},
    {"lpcm.vob", 1, 3000, 440, true},
    {"h264_aac.mkv", 1, 3000, 440, true},
    {"vp9_opus.mkv", 1, 3000, 440, true},
    {"hevc.mkv", 1, 3000, 440, true},
    {"vp8_vorbis.webm", 1, 3000, 440, true},
    {"Artist.feat.Avi.Name.-.Song.(Live).mkv", 1, 3000, 440, true},
    {"h264.avi", 1, 3000, 440, true},
    {"div3.avi", 1, 3000, 440, true},
    {"mulaw.wav", 0, 3000, 440},
    {"alaw.wav", 0, 3000, 440},
    {"ima_adpcm.wav", 0, 3000, 440},
    {"ms_adpcm.wav", 0, 3000, 440},
    {"float.wav", 0, 3000, 440},
    {"s24.wav", 0, 3000, 440},
    {"rv10_ra144.rm", 1, 3000, 440, true},
    // Windows Media with two audio streams: the first one plays, and the picture with it.
    {"two_audio.wmv", 1, 3043, 440, true},
};

class EachFile : public Playback, public testing::WithParamInterface<FileCase> {};

TEST_P(EachFile, OpensWithItsTracksAndLengthAndPlaysInRealTimeToItsLastSecond) {
  const FileCase& file = GetParam();
  if (file.picture) {
    SetVideoHandleRm(platform::CreateHostWindow(320, 240));
    SetVideoWatchRm(1);
  }
  ASSERT_EQ(Open(file.name), 0);
  EXPECT_EQ(GetAudioTrackRm(), file.tracks);
  EXPECT_NEAR(GetMediaLengthRm(), file.length_ms, 100);

  PlayFileRm();
  ASSERT_TRUE(CaptureMore(0.3)) << "no sound came out";
  const pace::Reading before = pace::Read();
  ASSERT_TRUE(CaptureMore(0.8));
  const pace::Rate rate = pace::Between(before, pace::Read());
  EXPECT_TRUE(pace::AllowsRealTime(rate, 0.1)) << rate;
  EXPECT_NEAR(RecentFrequency(), file.heard_hz, kFrequencyTolerance);

  int state = 0;
  ASSERT_TRUE(PollUntil([&] { return (state = GetMediaStateRm()) == VOD_STATE_FINISHED; }, file.length_ms + 3000))
      << "state " << state;
  EXPECT_GE(GetPositionRm(), GetMediaLengthRm() - 1000);
  if (file.picture) {
    ASSERT_TRUE(std::filesystem::exists(picture_path_)) << "no picture of the host window";
    // The test pattern, not a black window.
    EXPECT_GT(Brightness(picture_path_), 60);
  }
}

INSTANTIATE_TEST_SUITE_P(Generated, EachFile, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<FileCase>& info) { return TestNameOf(info.param.name); });

// The Matroska recipe's first video decoder takes RealVideo only: MPEG-4 and H.264 fall to the second,
// and a picture neither takes (uncompressed, which no decoder decodes) ends the open.
TEST_F(Playback, MatroskaVideoFallsToTheSecondDecoderAndACodecNeitherTakesEndsTheOpen) {
  for (const char* name : {"one_track.mkv", "h264.mkv"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Open(name), 0);
    vod::ComPtr<IBaseFilter> found;
    EXPECT_EQ(vod::EngineState.Graph->FindFilterByName(L"DivX_Viedo_Decoder", found.Put()), S_OK);
    EXPECT_NE(vod::EngineState.Graph->FindFilterByName(L"RMVB_Video_Decoder", found.Put()), S_OK)
        << "taken out again";
    CloseFileRm();
  }
  EXPECT_EQ(Open("raw_picture.mkv"), -406);
}

// A track whose first packet lies five seconds in is found: it is track 0 (the last stream), silent until
// its sound begins, and the other track plays from the start.
TEST_F(Playback, ATrackThatStartsLateIsFoundAndHeardOnceItBegins) {
  ASSERT_EQ(Open("late_track.vob"), 0);
  ASSERT_EQ(GetAudioTrackRm(), 2);
  EXPECT_NEAR(GetMediaLengthRm(), 8000, 100);
  PlayFileRm();
  ASSERT_TRUE(PollUntil([] { return GetPositionRm() > 6000; }, 8000));
  ASSERT_TRUE(CaptureMore(0.3));
  EXPECT_NEAR(RecentFrequency(), 880, kFrequencyTolerance) << "the late track";
  SelectAudioChannelRm(1);
  ASSERT_TRUE(CaptureMore(0.5));
  EXPECT_NEAR(RecentFrequency(), 440, kFrequencyTolerance) << "the first track";
}

// --- what the host chooses while playing -------------------------------------------------------------

TEST_F(Playback, EveryTrackOfAMultiTrackFileCanBeChosenWhilePlaying) {
  struct Case {
    const char* name;
    std::vector<double> track_hz;  // by track number: the streams in reverse
  };
  for (const Case& c : {Case{"long_two_tracks.vob", {880, 440}}, Case{"long_three_tracks.vob", {1320, 880, 440}},
                        Case{"long_two_tracks.mkv", {880, 440}},
                        // AC-3, AC-3 and MP2 on one disc; AC-3 and AAC in one download
                        Case{"long_mixed_tracks.vob", {1320, 880, 440}}, Case{"long_ac3_two_tracks.vob", {880, 440}},
                        Case{"long_h264_ac3_aac.mkv", {880, 440}}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Open(c.name), 0);
    ASSERT_EQ(GetAudioTrackRm(), static_cast<int>(c.track_hz.size()));
    PlayFileRm();
    ASSERT_TRUE(CaptureMore(0.3));
    // Back and forth, so that each switch lands on a track other than the one playing.
    std::vector<int> order;
    for (int i = static_cast<int>(c.track_hz.size()) - 1; i >= 0; --i) order.push_back(i);
    order.push_back(0);
    for (const int track : order) {
      SelectAudioChannelRm(track);
      ASSERT_TRUE(CaptureMore(0.7));
      EXPECT_NEAR(RecentFrequency(), c.track_hz[track], kFrequencyTolerance) << "track " << track;
    }
    CloseFileRm();
    ForgetCapture();
  }
}

// Counts the buffers that reach the elements of each track's decoder in the host, by track number: what
// it decodes, or, when it decodes in the media process, what comes of that.
class DecoderFeeds {
 public:
  explicit DecoderFeeds(int tracks) : counts_(static_cast<std::size_t>(tracks)) {
    vod::ComPtr<IBaseFilter> found;
    EXPECT_EQ(vod::EngineState.Graph->FindFilterByName(L"Track Switcher", found.Put()), S_OK);
    auto* switcher = dynamic_cast<platform::BaseFilter*>(found.Get());
    if (!switcher) return;
    for (int track = 0; track < tracks; ++track) {
      platform::BasePin* input = switcher->PinNamed(L"Input " + std::to_wstring(track + 1));
      IPin* peer = nullptr;
      if (!input || input->ConnectedTo(&peer) != S_OK) continue;
      platform::gst::GstFilter* decoder = platform::gst::GstFilterOf(peer);
      peer->Release();
      for (std::size_t i = 0; decoder && i < decoder->PinCount(); ++i) {
        if (decoder->PinAt(i)->Direction() != PINDIR_INPUT) continue;
        GstPad* element_sink = gst_ghost_pad_get_target(GST_GHOST_PAD(decoder->GhostOf(*decoder->PinAt(i))));
        probes_.push_back({element_sink, gst_pad_add_probe(element_sink, GST_PAD_PROBE_TYPE_BUFFER, Count,
                                                           &counts_[static_cast<std::size_t>(track)], nullptr)});
      }
    }
    EXPECT_EQ(probes_.size(), counts_.size()) << "a decoder in front of every input";
  }
  ~DecoderFeeds() {
    for (const auto& [pad, probe] : probes_) {
      gst_pad_remove_probe(pad, probe);
      gst_object_unref(pad);
    }
  }
  std::vector<int> Counts() const {
    std::vector<int> now;
    for (const std::atomic<int>& count : counts_) now.push_back(count.load());
    return now;
  }

 private:
  static GstPadProbeReturn Count(GstPad*, GstPadProbeInfo*, gpointer count) {
    ++*static_cast<std::atomic<int>*>(count);
    return GST_PAD_PROBE_OK;
  }

  std::vector<std::atomic<int>> counts_;
  std::vector<std::pair<GstPad*, gulong>> probes_;
};

// Only the heard track is decoded; a switch feeds the chosen track's decoder, starves the one left, and
// the new tone follows within the bound of the test above.
TEST_F(Playback, OnlyTheHeardTracksDecoderIsFedAndASwitchFeedsTheChosenOne) {
  struct Case {
    const char* name;
    int heard, chosen, never;  // the track heard first, the one switched to, the one never heard
    double chosen_hz;
  };
  for (const Case& c : {Case{"long_three_tracks.vob", 0, 2, 1, 440}, Case{"long_mixed_tracks.vob", 1, 0, 2, 1320}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Open(c.name), 0);
    ASSERT_EQ(GetAudioTrackRm(), 3);
    SelectAudioChannelRm(c.heard);
    // The decoders make their elements as the graph first pauses.
    PauseFileRm();
    const DecoderFeeds feeds(3);
    PlayFileRm();
    ASSERT_TRUE(CaptureMore(0.5));
    const std::vector<int> before = feeds.Counts();
    EXPECT_GT(before[c.heard], 0) << "the heard track";
    EXPECT_EQ(before[c.chosen], 0);
    EXPECT_EQ(before[c.never], 0);

    SelectAudioChannelRm(c.chosen);
    ASSERT_TRUE(CaptureMore(0.7));
    EXPECT_NEAR(RecentFrequency(), c.chosen_hz, kFrequencyTolerance) << "track " << c.chosen;
    // With the decoder in the media process, what the queues behind the gate held when it closed still
    // comes through, at the pace the switcher takes it: its stream's queue and the switcher's, about 2 s.
    ASSERT_TRUE(CaptureMore(2.0, 8000));
    const std::vector<int> switched = feeds.Counts();
    ASSERT_TRUE(CaptureMore(0.7));
    const std::vector<int> after = feeds.Counts();
    EXPECT_GT(after[c.chosen], switched[c.chosen]) << "the chosen track is fed as it plays";
    EXPECT_EQ(after[c.heard], switched[c.heard]) << "the track left is fed no more";
    EXPECT_EQ(after[c.never], 0) << "a track never heard is never fed";
    CloseFileRm();
    ForgetCapture();
  }
}

TEST_F(Playback, ChannelCodesPlayBothChannelsTheLeftOneOrTheRightOne) {
  constexpr double kLeftHz = 440, kRightHz = 1000;
  struct Case {
    int code;
    double left_hz, right_hz;  // what each output channel carries
  };
  const Case cases[] = {{VOD_CHANNEL_LEFT, kLeftHz, kLeftHz},
                        {VOD_CHANNEL_RIGHT, kRightHz, kRightHz},
                        {VOD_CHANNEL_BOTH, kLeftHz, kRightHz}};
  ASSERT_EQ(Open("long_left_right.mpg"), 0);
  PlayFileRm();
  ASSERT_TRUE(CaptureMore(0.3));
  for (const Case& c : cases) {
    SCOPED_TRACE("channel code " + std::to_string(c.code));
    SelectAudioChannelRm(c.code);
    ASSERT_TRUE(CaptureMore(0.6));
    const wav::Audio audio = Captured();
    ASSERT_EQ(audio.channels, 2);
    const double end = audio.Seconds();
    EXPECT_NEAR(wav::DominantFrequency(audio.samples[0], audio.sample_rate, end - 0.3, end), c.left_hz,
                kFrequencyTolerance);
    EXPECT_NEAR(wav::DominantFrequency(audio.samples[1], audio.sample_rate, end - 0.3, end), c.right_hz,
                kFrequencyTolerance);
  }
}

// The same rules for every container: volume and seeking act on what is heard. The RealMedia file has no
// index, as ffmpeg writes it: the splitter seeks by one it makes of the file's packets.
class EachContainer : public Playback, public testing::WithParamInterface<const char*> {};

TEST_P(EachContainer, VolumeFiftyLowersTheLevelByThreeDecibels) {
  ASSERT_EQ(Open(GetParam()), 0);
  PlayFileRm();
  ASSERT_TRUE(CaptureMore(0.6));
  const wav::Audio full = Captured();
  const double full_db = wav::LevelDb(wav::Mix(full), full.sample_rate, full.Seconds() - 0.4, full.Seconds());
  SetVolumeRm(50);
  ASSERT_TRUE(CaptureMore(0.8));
  const wav::Audio lowered = Captured();
  const double lowered_db =
      wav::LevelDb(wav::Mix(lowered), lowered.sample_rate, lowered.Seconds() - 0.4, lowered.Seconds());
  EXPECT_NEAR(full_db - lowered_db, 3.0, 0.5);
}

// The file's tone changes halfway: 440 Hz for its first four seconds, 660 Hz after.
TEST_P(EachContainer, SeekingMovesThePositionAndTheSoundThatFollows) {
  ASSERT_EQ(Open(GetParam()), 0);
  PlayFileRm();
  ASSERT_TRUE(CaptureMore(0.4));
  EXPECT_NEAR(RecentFrequency(), 440, kFrequencyTolerance);
  SetPositionRm(5000);
  // Until a seek takes effect the engine answers the position asked, so only the media moving on from
  // there shows that it did; unsought, the media would not get there within the bound.
  EXPECT_TRUE(PollUntil([] { return GetPositionRm() > 5100; }, 3000)) << GetPositionRm();
  // What is captured from the seek on follows it: the sound before it was written before it returned.
  ASSERT_TRUE(CaptureMore(0.6));
  EXPECT_NEAR(RecentFrequency(), 660, kFrequencyTolerance);
}

INSTANTIATE_TEST_SUITE_P(Generated, EachContainer,
                         testing::Values("halves.vob", "halves.avi", "halves.rm", "halves.wmv", "halves.mkv",
                                         "halves.mp3", "halves.mp2", "halves_mulaw.wav"),
                         [](const testing::TestParamInfo<const char*>& info) { return TestNameOf(info.param); });

TEST_F(Playback, StopRewindsAndPlayStartsAgainFromTheBeginning) {
  ASSERT_EQ(Open("halves.vob"), 0);
  PlayFileRm();
  ASSERT_TRUE(CaptureMore(0.3));
  SetPositionRm(5000);
  ASSERT_TRUE(CaptureMore(0.5));
  StopFileRm();
  EXPECT_EQ(GetMediaStateRm(), VOD_STATE_STOPPED);
  EXPECT_LT(GetPositionRm(), 100);
  PlayFileRm();
  ASSERT_TRUE(CaptureMore(0.6));
  EXPECT_LT(GetPositionRm(), 2000);
  EXPECT_NEAR(RecentFrequency(), 440, kFrequencyTolerance) << "the start of the file plays again";
}

// --- what is seen ------------------------------------------------------------------------------------

// Width and height from a PNG file's header, or {0, 0}.
std::pair<int, int> PngSize(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  unsigned char header[24] = {};
  if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return {0, 0};
  const auto be32 = [&](int at) {
    return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3];
  };
  if (std::string(reinterpret_cast<char*>(header + 1), 3) != "PNG") return {0, 0};
  return {be32(16), be32(20)};
}

TEST_F(Playback, TheHostWindowIsPicturedHalfwayWithThePictureInIt) {
  constexpr LONG kWidth = 320, kHeight = 240;
  SetVideoHandleRm(platform::CreateHostWindow(kWidth, kHeight));
  SetVideoWatchRm(1);
  ASSERT_EQ(Open("long_two_tracks.vob"), 0);
  PlayFileRm();
  ASSERT_TRUE(PollUntil([] { return GetPositionRm() > 3000; }, 6000));
  EXPECT_FALSE(std::filesystem::exists(picture_path_)) << "taken before the middle";
  ASSERT_TRUE(PollUntil([&] { return std::filesystem::exists(picture_path_); }, 3000));
  EXPECT_GE(GetPositionRm(), 3900);
  EXPECT_EQ(PngSize(picture_path_), std::make_pair(static_cast<int>(kWidth), static_cast<int>(kHeight)));
  // A black window compresses to almost nothing; the test pattern does not.
  EXPECT_GT(std::filesystem::file_size(picture_path_), 4096u);
}

}  // namespace
}  // namespace gsttest
