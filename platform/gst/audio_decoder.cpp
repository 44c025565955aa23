// The audio decoders: compressed audio in, PCM out. Each class takes its own codecs and refuses the others
// at connection; the chain inside is made when the input connects, for the codec it is offered.
//
//   AudioDecoderFilter     "In"/"Out": MPEG audio, AC3, DVD LPCM
//   MatroskaAudioDecoder   "In"/"Out": MPEG audio, AC3, AAC, Vorbis
//   RealAudioDecoder       "In"/"Out": cook, AC3, AAC
//   DMO wrapper            "in0"/"out0" once IDMOWrapperFilter::Init names the Windows Media Audio decoder
//   Audio Decoder          "In"/"Out": all of these (for Connect)

#include "platform/com/journal.h"
#include "platform/gst/codec_filter.h"
#include "platform/gst/filters.h"
#include "platform/gst/media_types.h"

namespace platform::gst {

const std::vector<Codec>& AudioCodecs() {
  using namespace subtypes;
  static const std::vector<Codec> codecs = {
      {kMpegAudio, {"queue", "mpegaudioparse", "mpg123audiodec", "audioconvert", "audioresample"}},
      {kMp3, {"queue", "mpegaudioparse", "mpg123audiodec", "audioconvert", "audioresample"}},
      {kAc3, {"queue", "ac3parse", "a52dec", "audioconvert", "audioresample"}},
      {kDvdLpcm, {"queue", "dvdlpcmdec", "audioconvert", "audioresample"}},
      {kAac, {"queue", "aacparse", "avdec_aac", "audioconvert", "audioresample"}},
      {kVorbis, {"queue", "vorbisdec", "audioconvert", "audioresample"}},
      {kCook, {"queue", "avdec_cook", "audioconvert", "audioresample"}},
      {kWma1, {"queue", "avdec_wmav1", "audioconvert", "audioresample"}},
      {kWma2, {"queue", "avdec_wmav2", "audioconvert", "audioresample"}},
  };
  return codecs;
}

namespace {

const GUID kWmaDecoderObject = {0x2EEB4ADF, 0x4578, 0x4D10, {0xBC, 0xA7, 0xBB, 0x95, 0x5F, 0x56, 0x32, 0x0A}};

class AudioDecoder : public CodecFilter {
 public:
  AudioDecoder(const CLSID& clsid, std::wstring class_name, std::vector<GUID> takes, bool pins_now = true)
      : CodecFilter(clsid, std::move(class_name), AudioCodecs(), std::move(takes)) {
    if (pins_now) AddCodecPins(L"In", L"Out", AudioKind, PcmType(48000, 2));
  }
};

// The DMO wrapper has no pins until Init names the object it wraps; here that can only be the Windows
// Media Audio decoder.
class DmoWrapper final : public AudioDecoder {
 public:
  explicit DmoWrapper(const CLSID& clsid)
      : AudioDecoder(clsid, L"DMO Wrapper Filter", {subtypes::kWma1, subtypes::kWma2}, false), wrapper_(*this) {}

 protected:
  void* ExtraInterface(REFIID riid) override {
    if (IsEqualGUID(riid, IID_IDMOWrapperFilter)) return static_cast<IDMOWrapperFilter*>(&wrapper_);
    return nullptr;
  }

 private:
  class WrapperFacet final : public Facet<IDMOWrapperFilter> {
   public:
    explicit WrapperFacet(DmoWrapper& filter) : Facet(filter), filter_(filter) {}
    STDMETHOD(Init)(REFCLSID dmo, REFCLSID category) override {
      filter_.Journal("Init(" + GuidText(dmo) + ", " + GuidText(category) + ")");
      if (!IsEqualGUID(dmo, kWmaDecoderObject)) return REGDB_E_CLASSNOTREG;
      if (filter_.PinCount() == 0) filter_.AddCodecPins(L"in0", L"out0", AudioKind, PcmType(48000, 2));
      return S_OK;
    }

   private:
    DmoWrapper& filter_;
  };

  WrapperFacet wrapper_;
};

}  // namespace

HRESULT CreateAudioDecoder(const CLSID& clsid, REFIID riid, void** object) {
  using namespace subtypes;
  return CreateComObject<AudioDecoder>(riid, object, clsid, L"AudioDecoderFilter",
                                       std::vector<GUID>{kMpegAudio, kMp3, kAc3, kDvdLpcm});
}

HRESULT CreateMatroskaAudioDecoder(const CLSID& clsid, REFIID riid, void** object) {
  using namespace subtypes;
  return CreateComObject<AudioDecoder>(riid, object, clsid, L"MatroskaAudioDecoder",
                                       std::vector<GUID>{kMpegAudio, kMp3, kAc3, kAac, kVorbis});
}

HRESULT CreateRealAudioDecoder(const CLSID& clsid, REFIID riid, void** object) {
  using namespace subtypes;
  return CreateComObject<AudioDecoder>(riid, object, clsid, L"RealAudioDecoder", std::vector<GUID>{kCook, kAc3, kAac});
}

HRESULT CreateDmoWrapper(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<DmoWrapper>(riid, object, clsid);
}

HRESULT CreateIntermediateAudioDecoder(const CLSID& clsid, REFIID riid, void** object) {
  std::vector<GUID> all;
  for (const Codec& codec : AudioCodecs()) all.push_back(codec.subtype);
  return CreateComObject<AudioDecoder>(riid, object, clsid, L"Audio Decoder", std::move(all));
}

}  // namespace platform::gst
