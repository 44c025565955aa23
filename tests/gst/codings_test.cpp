// How the GStreamer installation tells codings apart and which it decodes: the caps a demultiplexer gives
// a stream decide its type, and a decoder takes a stream only when its decoding element takes those caps,
// so that nothing accepted at connection is refused once playing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "os/diagnostics.h"
#include "platform/gst/codecs.h"
#include "platform/gst/loading_ahead.h"
#include "platform/gst/media_types.h"
#include "playback_fixture.h"

namespace gsttest {
namespace {

using namespace platform::gst;
using platform::MediaType;

struct CapsCase {
  const char* caps;  // as the demultiplexers give them
  GUID subtype;
  bool video;
};

// Caps seen from mpegpsdemux, matroskademux, avidemux, rmdemux, asfdemux and wavparse on files made the
// way real ones are.
const CapsCase kClassified[] = {
    {"audio/x-private1-ac3", subtypes::kAc3, false},
    {"audio/x-ac3, framed=(boolean)true, channels=(int)6, rate=(int)48000", subtypes::kAc3, false},
    {"audio/x-private1-dts", subtypes::kDts, false},
    {"audio/x-private1-lpcm", subtypes::kDvdLpcm, false},
    {"audio/x-eac3", subtypes::kEac3, false},
    {"audio/mpeg, mpegversion=(int)1, layer=(int)2", subtypes::kMpegAudio, false},
    {"audio/mpeg, mpegversion=(int)1, layer=(int)3", subtypes::kMp3, false},
    {"audio/mpeg, mpegversion=(int)4, stream-format=(string)raw", subtypes::kAac, false},
    {"audio/x-opus, channel-mapping-family=(int)0", subtypes::kOpus, false},
    {"audio/x-mulaw, rate=(int)8000, channels=(int)1", subtypes::kMulaw, false},
    {"audio/x-alaw, rate=(int)8000, channels=(int)1", subtypes::kAlaw, false},
    {"audio/x-adpcm, layout=(string)dvi, block_align=(int)1024", subtypes::kImaAdpcm, false},
    {"audio/x-adpcm, layout=(string)microsoft, block_align=(int)1024", subtypes::kMsAdpcm, false},
    {"audio/x-raw, format=(string)F32LE, layout=(string)interleaved, rate=(int)48000, channels=(int)1",
     subtypes::kPcm, false},
    {"video/x-unknown-fourcc, fourcc=(uint)1248030828, rate=(int)8000, channels=(int)1", subtypes::kRa144, false},
    {"audio/x-pn-realaudio, raversion=(int)8", subtypes::kCook, false},
    {"audio/x-wma, wmaversion=(int)3", subtypes::kWmaPro, false},
    {"video/x-divx, divxversion=(int)3, width=(int)160, height=(int)120", subtypes::kDiv3, true},
    {"video/x-msmpeg, msmpegversion=(int)43", subtypes::kDiv3, true},
    {"video/x-divx, divxversion=(int)5", subtypes::kDivx, true},
    {"video/mpeg, mpegversion=(int)4, systemstream=(boolean)false", subtypes::kMp4v, true},
    {"video/x-h264, stream-format=(string)avc, alignment=(string)au", subtypes::kH264, true},
    {"video/x-h265, stream-format=(string)hvc1, alignment=(string)au", subtypes::kHevc, true},
    {"video/x-vp8", subtypes::kVp8, true},
    {"video/x-vp9", subtypes::kVp9, true},
    {"video/x-pn-realvideo, rmversion=(int)1", subtypes::kRv10, true},
    {"video/x-wmv, wmvversion=(int)3, format=(string)WVC1", subtypes::kWvc1, true},
    {"video/x-wmv, wmvversion=(int)3, format=(string)WMV3", subtypes::kWmv3, true},
    // What nothing here knows is still sound or picture: its pin exists, and no decoder takes it.
    {"video/x-cinepak", subtypes::kOtherVideo, true},
    {"audio/x-gsm", subtypes::kOtherAudio, false},
};

TEST_F(Playback, EachStreamIsTypedByTheCodingItsCapsName) {
  for (const CapsCase& c : kClassified) {
    SCOPED_TRACE(c.caps);
    GstCaps* caps = gst_caps_from_string(c.caps);
    ASSERT_NE(caps, nullptr);
    const std::optional<MediaType> type = FromCaps(caps);
    gst_caps_unref(caps);
    ASSERT_TRUE(type.has_value());
    EXPECT_TRUE(type->sub == c.subtype);
    EXPECT_EQ(IsVideo(*type), c.video);
    EXPECT_EQ(IsAudio(*type), !c.video);
  }
  GstCaps* subtitles = gst_caps_from_string("text/x-raw, format=(string)utf8");
  EXPECT_FALSE(FromCaps(subtitles).has_value()) << "neither sound nor picture";
  gst_caps_unref(subtitles);
}

struct DecodeCase {
  GUID subtype;
  const char* caps;
  bool decodes;
};

// A stream its type alone would hand to a decoder is refused when the decoding element refuses its caps:
// DivX 3 once passed for DivX 4 and "played" silent and black for 0.2 s.
bool IsVideoSubtype(const GUID& subtype) { return FindCodec(VideoCodecs(), subtype) != nullptr; }

const DecodeCase kDecoded[] = {
    {subtypes::kDiv3, "video/x-divx, divxversion=(int)3", true},
    {subtypes::kDivx, "video/x-divx, divxversion=(int)3", false},
    {subtypes::kDivx, "video/x-divx, divxversion=(int)5", true},
    {subtypes::kH264, "video/x-h264, stream-format=(string)avc, alignment=(string)au", true},
    {subtypes::kAc3, "audio/x-private1-ac3", true},
    {subtypes::kDts, "audio/x-private1-dts", true},
    {subtypes::kDvdLpcm, "audio/x-private1-lpcm", true},
    {subtypes::kAac, "audio/x-ac3", false},
    {subtypes::kImaAdpcm, "audio/x-adpcm, layout=(string)dvi", true},
    // The demultiplexer names RealAudio 14.4 by its FOURCC only; the chain gives it the caps its decoder takes.
    {subtypes::kRa144, "video/x-unknown-fourcc, fourcc=(uint)1248030828", true},
};

TEST_F(Playback, ADecoderTakesAStreamOnlyWhenItsDecodingElementTakesTheCaps) {
  for (const DecodeCase& c : kDecoded) {
    SCOPED_TRACE(c.caps);
    const Codec* codec = FindCodec(IsVideoSubtype(c.subtype) ? VideoCodecs() : AudioCodecs(), c.subtype);
    ASSERT_NE(codec, nullptr);
    GstCaps* caps = gst_caps_from_string(c.caps);
    EXPECT_EQ(Decodes(*codec, caps), c.decodes);
    gst_caps_unref(caps);
  }
}

// With the diagnostic channel on, a refused stream says which decoder refused it and with which caps.
TEST_F(Playback, ARefusalIsExplainedOnTheDiagnosticChannel) {
  const std::string log = capture_path_ + ".log";
  std::filesystem::remove(log);
  ::setenv("VODENGINE_LOG", log.c_str(), 1);
  EXPECT_EQ(Open("raw_picture.mkv"), -406);
  ::unsetenv("VODENGINE_LOG");
  vod::diag::On();  // lets go of the file
  std::ifstream file(log);
  std::stringstream lines;
  lines << file.rdbuf();
  for (const char* decoder : {"RMVB_Video_Decoder", "DivX_Viedo_Decoder"})
    EXPECT_NE(lines.str().find(std::string("decoder: ") + decoder + " refuses video/x-raw, format=(string)I420"),
              std::string::npos)
        << lines.str();
  EXPECT_NE(lines.str().find("open: OpenFileRm = -406"), std::string::npos) << lines.str();
  std::filesystem::remove(log);
}

TEST_F(Playback, CodingsOfNoTableHaveNoDecoder) {
  EXPECT_EQ(FindCodec(VideoCodecs(), subtypes::kOtherVideo), nullptr);
  EXPECT_EQ(FindCodec(AudioCodecs(), subtypes::kOtherAudio), nullptr);
  EXPECT_EQ(CodingName(subtypes::kOtherVideo), nullptr);
  EXPECT_STREQ(CodingName(subtypes::kH264), "H.264");
}

// The plugins of what the graphs are made of are loaded when the installation starts, before any file
// is opened: the first file's start-up does not wait for them.
TEST_F(Playback, TheGraphsPluginsAreLoadedBeforeTheFirstFileOpens) {
  WaitForLoadingAhead();
  // A demultiplexer, the MPEG-2 picture's decoder (libav), the MPEG audio layer II decoder and the sound
  // output's converter and volume, each from a plugin of its own.
  for (const char* factory : {"matroskademux", "avdec_mpeg2video", "mpg123audiodec", "audioconvert", "volume"}) {
    SCOPED_TRACE(factory);
    GstElementFactory* found = gst_element_factory_find(factory);
    ASSERT_NE(found, nullptr);
    GstPlugin* plugin = gst_plugin_feature_get_plugin(GST_PLUGIN_FEATURE(found));
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(gst_plugin_is_loaded(plugin));
    gst_object_unref(plugin);
    gst_object_unref(found);
  }
}

}  // namespace
}  // namespace gsttest
