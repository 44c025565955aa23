// The audio decoders: compressed audio in, PCM out; the chain inside is made when the input connects, for
// the codec it is offered. Each is the last (or only) choice of the recipes that use it, so each takes
// every sound coding this machine decodes and refuses the rest at connection.
//
//   AudioDecoderFilter     "In"/"Out"
//   MatroskaAudioDecoder   "In"/"Out"
//   RealAudioDecoder       "In"/"Out"
//   DMO wrapper            "in0"/"out0" once IDMOWrapperFilter::Init names the Windows Media Audio decoder
//   Audio Decoder          "In"/"Out" (for Connect)

#include "platform/com/journal.h"
#include "platform/gst/codec_filter.h"
#include "platform/gst/filters.h"
#include "platform/gst/media_types.h"

namespace platform::gst {

namespace {

const GUID kWmaDecoderObject = {0x2EEB4ADF, 0x4578, 0x4D10, {0xBC, 0xA7, 0xBB, 0x95, 0x5F, 0x56, 0x32, 0x0A}};

std::vector<GUID> EveryAudioCoding() {
  std::vector<GUID> all;
  for (const Codec& codec : AudioCodecs()) all.push_back(codec.subtype);
  return all;
}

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
      : AudioDecoder(clsid, L"DMO Wrapper Filter", EveryAudioCoding(), false), wrapper_(*this) {}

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
  return CreateComObject<AudioDecoder>(riid, object, clsid, L"AudioDecoderFilter", EveryAudioCoding());
}

HRESULT CreateMatroskaAudioDecoder(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<AudioDecoder>(riid, object, clsid, L"MatroskaAudioDecoder", EveryAudioCoding());
}

HRESULT CreateRealAudioDecoder(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<AudioDecoder>(riid, object, clsid, L"RealAudioDecoder", EveryAudioCoding());
}

HRESULT CreateDmoWrapper(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<DmoWrapper>(riid, object, clsid);
}

HRESULT CreateIntermediateAudioDecoder(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<AudioDecoder>(riid, object, clsid, L"Audio Decoder", EveryAudioCoding());
}

}  // namespace platform::gst
