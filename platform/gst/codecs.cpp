#include "platform/gst/codecs.h"

#include <algorithm>
#include <string_view>

#include "platform/gst/element_chain.h"
#include "platform/gst/media_types.h"

namespace platform::gst {

namespace {

using Chain = std::vector<const char*>;

// Decoded sound leaves every audio chain in a form the next filter's PCM input takes.
Chain Sound(Chain chain) {
  chain.insert(chain.end(), {"audioconvert", "audioresample"});
  return chain;
}

// What the decoder of a stream alone on its thread hands on at a time, rather than each frame (24 to
// 26 ms of MPEG audio): every piece costs each element after it a pass and the sink a wake-up. Nothing
// else has to keep pace with it; a volume change is heard a piece later at most.
constexpr gint64 kSoundPieceNs = 100 * GST_MSECOND;

}  // namespace

const std::vector<Codec>& VideoCodecs() {
  using namespace subtypes;
  static const std::vector<Codec> codecs = {
      {kMpeg1Video, "MPEG-1", {{"queue", "mpegvideoparse", "avdec_mpeg2video"}, {"queue", "mpegvideoparse", "mpeg2dec"}}},
      {kMpeg2Video, "MPEG-2", {{"queue", "mpegvideoparse", "avdec_mpeg2video"}, {"queue", "mpegvideoparse", "mpeg2dec"}}},
      {kMp4v, "MPEG-4 part 2", {{"queue", "avdec_mpeg4"}}},
      {kDivx, "DivX 4/5", {{"queue", "avdec_mpeg4"}}},
      {kXvid, "Xvid", {{"queue", "avdec_mpeg4"}}},
      {kDiv3, "DivX 3 (MS MPEG-4 v3)", {{"queue", "avdec_msmpeg4"}}},
      {kMp42, "MS MPEG-4 v2", {{"queue", "avdec_msmpeg4v2"}}},
      {kMpg4, "MS MPEG-4 v1", {{"queue", "avdec_msmpeg4v1"}}},
      {kH264, "H.264", {{"queue", "h264parse", "avdec_h264"}}},
      {kHevc, "HEVC", {{"queue", "h265parse", "avdec_h265"}}},
      {kVp8, "VP8", {{"queue", "vp8dec"}, {"queue", "avdec_vp8"}}},
      {kVp9, "VP9", {{"queue", "vp9dec"}, {"queue", "avdec_vp9"}}},
      {kRv10, "RealVideo 1", {{"queue", "avdec_rv10"}}},
      {kRv20, "RealVideo 2", {{"queue", "avdec_rv20"}}},
      {kRv30, "RealVideo 3", {{"queue", "avdec_rv30"}}},
      {kRv40, "RealVideo 4", {{"queue", "avdec_rv40"}}},
      {kWmv1, "WMV 7", {{"queue", "avdec_wmv1"}}},
      {kWmv2, "WMV 8", {{"queue", "avdec_wmv2"}}},
      {kWmv3, "WMV 9", {{"queue", "avdec_wmv3"}}},
      {kWvc1, "VC-1", {{"queue", "avdec_vc1"}}},
  };
  return codecs;
}

const std::vector<Codec>& AudioCodecs() {
  using namespace subtypes;
  static const std::vector<Codec> codecs = {
      {kMpegAudio, "MPEG audio layer I/II",
       {Sound({"queue", "mpegaudioparse", "mpg123audiodec"}), Sound({"queue", "mpegaudioparse", "avdec_mp2float"})}},
      // After a seek's flush mpg123audiodec gives about 17 ms more silence than avdec_mp3 before the sound.
      {kMp3, "MP3", {Sound({"queue", "mpegaudioparse", "avdec_mp3"}), Sound({"queue", "mpegaudioparse", "mpg123audiodec"})}},
      // a52dec writes past its buffer when a frame's channel layout byte is damaged: the last resort only.
      {kAc3, "AC-3", {Sound({"queue", "ac3parse", "avdec_ac3"}), Sound({"queue", "ac3parse", "a52dec"})}},
      {kEac3, "E-AC-3", {Sound({"queue", "ac3parse", "avdec_eac3"})}},
      {kDts, "DTS", {Sound({"queue", "dcaparse", "avdec_dca"}), Sound({"queue", "dtsdec"})}},
      {kDvdLpcm, "DVD LPCM", {Sound({"queue", "dvdlpcmdec"})}},
      {kAac, "AAC", {Sound({"queue", "aacparse", "avdec_aac"})}},
      {kVorbis, "Vorbis", {Sound({"queue", "vorbisdec"})}},
      {kOpus, "Opus", {Sound({"queue", "opusdec"})}},
      {kFlac, "FLAC", {Sound({"queue", "flacparse", "flacdec"}), Sound({"queue", "flacparse", "avdec_flac"})}},
      {kPcm, "PCM", {Sound({"queue"})}},
      {kMulaw, "mu-law", {Sound({"queue", "mulawdec"})}},
      {kAlaw, "A-law", {Sound({"queue", "alawdec"})}},
      {kImaAdpcm, "IMA ADPCM", {Sound({"queue", "adpcmdec"}), Sound({"queue", "avdec_adpcm_ima_wav"})}, nullptr, true},
      {kMsAdpcm, "MS ADPCM", {Sound({"queue", "adpcmdec"}), Sound({"queue", "avdec_adpcm_ms"})}, nullptr, true},
      {kCook, "RealAudio cook", {Sound({"queue", "avdec_cook"})}, nullptr, true},
      {kRa144, "RealAudio 14.4", {Sound({"queue", "capssetter", "avdec_real_144"})},
       "audio/x-pn-realaudio, raversion=(int)1", true},
      {kRa288, "RealAudio 28.8", {Sound({"queue", "avdec_real_288"})}, nullptr, true},
      {kSipr, "RealAudio sipr", {Sound({"queue", "avdec_sipr"})}, nullptr, true},
      {kAtrac3, "ATRAC3", {Sound({"queue", "avdec_atrac3"})}, nullptr, true},
      {kWma1, "WMA 1", {Sound({"queue", "avdec_wmav1"})}},
      {kWma2, "WMA 2", {Sound({"queue", "avdec_wmav2"})}},
      {kWmaPro, "WMA Pro", {Sound({"queue", "avdec_wmapro"})}},
      {kWmaLossless, "WMA Lossless", {Sound({"queue", "avdec_wmalossless"})}},
  };
  return codecs;
}

const Codec* FindCodec(const std::vector<Codec>& codecs, const GUID& subtype) {
  for (const Codec& codec : codecs)
    if (codec.subtype == subtype) return &codec;
  return nullptr;
}

const char* CodingName(const GUID& subtype) {
  for (const std::vector<Codec>* codecs : {&VideoCodecs(), &AudioCodecs()})
    if (const Codec* codec = FindCodec(*codecs, subtype)) return codec->name;
  return nullptr;
}

std::vector<const char*> InstalledChain(const Codec& codec) {
  for (const Chain& chain : codec.chains) {
    bool all = true;
    for (const char* factory : chain) all = all && Installed(factory);
    if (all) return chain;
  }
  return {};
}

std::vector<const char*> InstalledCodecElements() {
  std::vector<const char*> elements;
  for (const std::vector<Codec>* codecs : {&VideoCodecs(), &AudioCodecs()})
    for (const Codec& codec : *codecs)
      for (const char* factory : InstalledChain(codec))
        if (std::find_if(elements.begin(), elements.end(), [&](const char* known) {
              return std::string_view(known) == factory;
            }) == elements.end())
          elements.push_back(factory);
  return elements;
}

void ConfigureChain(const Codec& codec, const std::vector<GstElement*>& chain) {
  // An hour: any drift of the container's stamps within it is taken for loose stamping.
  constexpr const char* kTolerance = "3600000000000";
  for (GstElement* element : chain) {
    GObjectClass* type = G_OBJECT_GET_CLASS(element);
    if (codec.restamp && g_object_class_find_property(type, "join")) {
      GstCaps* caps = gst_caps_from_string(codec.restamp);
      // Not joined: the caps' own name replaces the stream's.
      g_object_set(element, "caps", caps, "join", FALSE, nullptr);
      gst_caps_unref(caps);
    }
    if (codec.loosely_stamped && g_object_class_find_property(type, "tolerance"))
      gst_util_set_object_arg(G_OBJECT(element), "tolerance", kTolerance);
  }
}

bool Decodes(const Codec& codec, const GstCaps* caps) {
  const std::vector<const char*> chain = InstalledChain(codec);
  if (chain.empty()) return false;
  // A restamped stream is what its decoder takes by construction.
  if (!caps || codec.restamp) return true;
  // The first element past the queue is the one that reads the coding (a parser or the decoder).
  for (const char* factory : chain) {
    if (std::string_view(factory) == "queue") continue;
    GstElementFactory* found = gst_element_factory_find(factory);
    if (!found) return false;
    const bool takes = gst_element_factory_can_sink_any_caps(found, caps);
    gst_object_unref(found);
    return takes;
  }
  return true;
}

std::vector<GstElement*> AddDecodingChain(GstElement* bin, const Codec& codec, DecodingPlace place) {
  std::vector<const char*> factories = InstalledChain(codec);
  // The chain's queue gives the decoding a thread of its own; a stream that has one to itself needs no
  // other, and each buffer handed from thread to thread wakes both.
  if (place.threaded && !factories.empty() && std::string_view(factories.front()) == "queue")
    factories.erase(factories.begin());
  std::vector<GstElement*> chain = factories.empty() ? std::vector<GstElement*>{} : AddChainTo(bin, factories);
  ConfigureChain(codec, chain);
  if (place.in_pieces)
    for (GstElement* element : chain)
      if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "min-latency"))
        g_object_set(element, "min-latency", kSoundPieceNs, nullptr);
  return chain;
}

const Codec* CodecOf(const StreamDecoding& decoding) {
  const std::vector<Codec>& codecs = decoding.video ? VideoCodecs() : AudioCodecs();
  return decoding.codec < codecs.size() ? &codecs[decoding.codec] : nullptr;
}

}  // namespace platform::gst
