// The audio decoders: compressed audio in, PCM out. Each class takes its own codecs and refuses the others
// at connection; the chain inside is made when the input connects, for the codec it is offered.
//
//   AudioDecoderFilter     "In"/"Out": MPEG audio, AC3, DVD LPCM
//   MatroskaAudioDecoder   "In"/"Out": MPEG audio, AC3, AAC, Vorbis
//   RealAudioDecoder       "In"/"Out": cook, AC3, AAC
//   DMO wrapper            "in0"/"out0" once IDMOWrapperFilter::Init names the Windows Media Audio decoder
//   Audio Decoder          "In"/"Out": all of these (for Connect)
#include <functional>

#include "platform/com/journal.h"
#include <algorithm>

#include "platform/gst/filters.h"
#include "platform/gst/gst_filter.h"
#include "platform/gst/media_types.h"

namespace platform::gst {

namespace {

struct Codec {
  const GUID& subtype;
  std::vector<const char*> chain;
};

const std::vector<Codec>& Codecs() {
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

const GUID kWmaDecoderObject = {0x2EEB4ADF, 0x4578, 0x4D10, {0xBC, 0xA7, 0xBB, 0x95, 0x5F, 0x56, 0x32, 0x0A}};

class AudioDecoder : public GstFilter {
 public:
  AudioDecoder(const CLSID& clsid, std::wstring class_name, std::vector<GUID> takes, const wchar_t* in = L"In",
               const wchar_t* out = L"Out")
      : GstFilter(clsid, std::move(class_name)), takes_(std::move(takes)), out_name_(out) {
    if (in) AddPins(in, out);
  }

 protected:
  void AddPins(const wchar_t* in, const wchar_t* out) {
    std::vector<MediaType> accepted;
    for (const GUID& subtype : takes_) accepted.push_back(AudioKind(subtype));
    AddGhostedPin(in, PINDIR_INPUT, std::move(accepted), nullptr);
    AddGhostedPin(out, PINDIR_OUTPUT, {PcmType(48000, 2)}, nullptr);
  }

  bool Accepts(const BasePin&, const MediaType& type) const override { return IsAudio(type) && ChainFor(type.sub); }

  void PinConnected(BasePin& pin) override {
    GstFilter::PinConnected(pin);
    if (pin.Direction() != PINDIR_INPUT) return;
    const Codec* codec = ChainFor(pin.ConnectionType().sub);
    chain_ = codec ? AddChain(codec->chain) : std::vector<GstElement*>{};
    if (chain_.empty()) return;
    GstPad* sink = gst_element_get_static_pad(chain_.front(), "sink");
    GstPad* src = gst_element_get_static_pad(chain_.back(), "src");
    Retarget(pin, sink);
    Retarget(*PinNamed(out_name_), src);
    gst_object_unref(sink);
    gst_object_unref(src);
  }

  // Intelligent Connect tries decoders out and takes them away again: the chain goes with the input.
  void PinDisconnected(BasePin& pin) override {
    GstFilter::PinDisconnected(pin);
    if (pin.Direction() != PINDIR_INPUT) return;
    Retarget(pin, nullptr);
    Retarget(*PinNamed(out_name_), nullptr);
    for (GstElement* element : chain_) Discard(element);
    chain_.clear();
  }

  std::vector<GUID> takes_;

 private:
  const Codec* ChainFor(const GUID& subtype) const {
    if (std::find(takes_.begin(), takes_.end(), subtype) == takes_.end()) return nullptr;
    for (const Codec& codec : Codecs())
      if (codec.subtype == subtype) return &codec;
    return nullptr;
  }

  const wchar_t* out_name_;
  std::vector<GstElement*> chain_;
};

// The DMO wrapper has no pins until Init names the object it wraps; here that can only be the Windows
// Media Audio decoder.
class DmoWrapper final : public AudioDecoder {
 public:
  explicit DmoWrapper(const CLSID& clsid)
      : AudioDecoder(clsid, L"DMO Wrapper Filter", {subtypes::kWma1, subtypes::kWma2}, nullptr, L"out0"),
        wrapper_(*this) {}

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
      if (filter_.PinCount() == 0) filter_.AddPins(L"in0", L"out0");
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
  for (const Codec& codec : Codecs()) all.push_back(codec.subtype);
  return CreateComObject<AudioDecoder>(riid, object, clsid, L"Audio Decoder", std::move(all));
}

}  // namespace platform::gst
