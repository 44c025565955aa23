// The output stages of the GStreamer installation, headless with a capture file as the real-playback tests
// run: the 16-bit stereo stage makes any sound alike, the kept sound reaches the capture file through the
// stage's volume, and the sound that is not kept (the tone's) goes nowhere but at its pace, as no fallback.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "platform/os/tone.h"
#include "platform/gst/audio_output.h"
#include "platform/gst/element_chain.h"
#include "platform/gst/s16_stereo.h"
#include "platform/gst/sink_fallbacks.h"
#include "playback_fixture.h"

namespace gsttest {
namespace {

namespace gst = platform::gst;

// The fixture's installation, without a driver: the stages are put into pipelines of the test's own.
class OutputStages : public Playback {
 protected:
  void SetUp() override { ForgetCapture(); }
  void TearDown() override {
    if (pipeline_) {
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      gst_object_unref(pipeline_);
    }
    ForgetCapture();
  }

  // A fresh pipeline holding a test source with `caps` at its output; returns that caps filter.
  GstElement* Source(const char* caps, int buffers, const char* source = "audiotestsrc") {
    pipeline_ = gst_pipeline_new(nullptr);
    gst_object_ref_sink(pipeline_);
    const std::vector<GstElement*> chain = gst::AddChainTo(pipeline_, {source, "capsfilter"});
    if (chain.empty()) return nullptr;
    g_object_set(chain.front(), "num-buffers", buffers, nullptr);
    GstCaps* made = gst_caps_from_string(caps);
    g_object_set(chain.back(), "caps", made, nullptr);
    gst_caps_unref(made);
    return chain.back();
  }
  // Plays to the end of the stream; false on an error or when it never ends.
  bool PlayToTheEnd() {
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) return false;
    GstBus* bus = gst_element_get_bus(pipeline_);
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    return ended;
  }

  GstElement* pipeline_ = nullptr;
};

struct StereoCase {
  const char* name;
  const char* in;  // what reaches the stage
  gst::S16StereoNeeds needs;
  int rate;  // the rate out
};

const StereoCase kStereoCases[] = {
    {"six_float_channels", "audio/x-raw,format=F32LE,channels=6,rate=44100", {}, 44100},
    {"mono_resampled_keeps_its_rate", "audio/x-raw,format=S16LE,channels=1,rate=22050", {.resampled = true}, 22050},
    {"big_endian_24_bit", "audio/x-raw,format=S24BE,channels=2,rate=32000", {}, 32000},
    {"one_rate_for_every_track", "audio/x-raw,format=F32LE,channels=1,rate=44100", {.rate = 48000}, 48000},
};

class S16StereoStage : public OutputStages, public testing::WithParamInterface<StereoCase> {};

TEST_P(S16StereoStage, GivesInterleaved16BitStereoLittleEndianFirst) {
  const StereoCase& c = GetParam();
  GstElement* source = Source(c.in, 2);
  ASSERT_NE(source, nullptr);
  const gst::S16Stereo stage = gst::AddS16Stereo(pipeline_, c.needs);
  ASSERT_NE(stage.format, nullptr);
  GstElement* sink = gst::AddTo(pipeline_, "appsink");
  ASSERT_NE(sink, nullptr);
  g_object_set(sink, "sync", FALSE, nullptr);
  ASSERT_TRUE(gst_element_link(source, stage.convert));
  ASSERT_TRUE(gst_element_link(stage.format, sink));
  ASSERT_NE(gst_element_set_state(pipeline_, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND);
  ASSERT_NE(sample, nullptr);
  const GstStructure* format = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
  int channels = 0, rate = 0;
  EXPECT_STREQ(gst_structure_get_string(format, "format"), "S16LE");
  EXPECT_STREQ(gst_structure_get_string(format, "layout"), "interleaved");
  EXPECT_TRUE(gst_structure_get_int(format, "channels", &channels));
  EXPECT_TRUE(gst_structure_get_int(format, "rate", &rate));
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(rate, c.rate);
  gst_sample_unref(sample);
}

INSTANTIATE_TEST_SUITE_P(Generated, S16StereoStage, testing::ValuesIn(kStereoCases),
                         [](const testing::TestParamInfo<StereoCase>& info) { return std::string(info.param.name); });

// audiotestsrc's sine is 0.8 of full scale; the stage's volume halves it.
TEST_F(OutputStages, TheKeptSoundReachesTheCaptureFileThroughTheStagesVolume) {
  GstElement* source = Source("audio/x-raw,format=S16LE,channels=1,rate=48000", 25);
  ASSERT_NE(source, nullptr);
  gst::AudioOutput output = gst::AddAudioOutput(pipeline_, {.volume = true});
  ASSERT_EQ(output.destination, gst::AudioDestination::kCaptureFile);
  ASSERT_NE(output.volume, nullptr);
  g_object_set(output.volume, "volume", 0.5, nullptr);
  ASSERT_TRUE(gst_element_link(source, output.Entry()));
  ASSERT_TRUE(PlayToTheEnd());
  const wav::Audio heard = Captured();
  ASSERT_GT(heard.Seconds(), 0.2);
  const std::vector<float> mix = wav::Mix(heard);
  EXPECT_NEAR(wav::DominantFrequency(mix, heard.sample_rate, 0.05), 440, 2);
  EXPECT_NEAR(wav::LevelDb(mix, heard.sample_rate, 0.05), 20 * std::log10(0.8 * 0.5) - 3.01, 0.3);
}

bool NotedAsFallback(const std::string& output) {
  const std::vector<gst::SinkFallback> noted = gst::SinkFallbacks();
  return std::any_of(noted.begin(), noted.end(), [&](const gst::SinkFallback& f) { return f.output == output; });
}

// Headless is no fallback: nothing wanted a device.
TEST_F(OutputStages, TheSoundNotKeptPlaysHeadlessToItsEndAndNowhere) {
  GstElement* source = Source("audio/x-raw,format=S16LE,channels=2,rate=48000", 10);
  ASSERT_NE(source, nullptr);
  const gst::AudioOutput output = gst::AddAudioOutput(pipeline_, {.name = "not kept", .kept = false});
  ASSERT_EQ(output.destination, gst::AudioDestination::kHeadless);
  EXPECT_EQ(output.capture, nullptr);
  ASSERT_TRUE(gst_element_link(source, output.Entry()));
  ASSERT_TRUE(PlayToTheEnd());
  EXPECT_FALSE(std::filesystem::exists(capture_path_));
  EXPECT_FALSE(NotedAsFallback("not kept"));
}

TEST_F(OutputStages, HeadlessTheToneIsNotPlayedNotCapturedAndNoFallback) {
  EXPECT_FALSE(vod::os::PlayTone(2000, 50));
  EXPECT_FALSE(std::filesystem::exists(capture_path_));
  EXPECT_FALSE(NotedAsFallback("tone"));
}

}  // namespace
}  // namespace gsttest
