// The vendors' audio decoders: "In" to "Out", 16-bit PCM out. PCM from the splitter stand-ins passes
// through; MPEG audio (the system MPEG-1 splitter's output in the MP3 recipes) is decoded by the
// system's own MPEG audio decoder, held inside and reached through two pins of ours that nobody else
// sees.
#include "pins.h"
#include "standins.h"

namespace standins {

namespace {

// Published identifiers of the system's MPEG audio decoders: layers 1 and 2, and layer 3.
constexpr CLSID kMpegAudioDecoder = {0x4A2286E0, 0x7BEF, 0x11CE, {0x9B, 0xD9, 0x00, 0x00, 0xE2, 0x02, 0x59, 0x9C}};
constexpr CLSID kMp3Decoder = {0x38BE3000, 0xDBF4, 0x11D0, {0x86, 0x0E, 0x00, 0xA0, 0x24, 0xCF, 0xEF, 0x6D}};
constexpr GUID kMp3Subtype = {0x00000055, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Null means no system decoder fits. The caller then refuses the type, so non-audio majors and
// unlisted subtypes never reach CoCreateInstance.
const CLSID* DecoderFor(const AM_MEDIA_TYPE& type) {
  if (!IsEqualGUID(type.majortype, MEDIATYPE_Audio)) return nullptr;
  if (IsEqualGUID(type.subtype, kMp3Subtype)) return &kMp3Decoder;
  if (IsEqualGUID(type.subtype, MEDIASUBTYPE_MPEG1AudioPayload) || IsEqualGUID(type.subtype, MEDIASUBTYPE_MPEG1Packet) ||
      IsEqualGUID(type.subtype, MEDIASUBTYPE_MPEG1Payload)) {
    return &kMpegAudioDecoder;
  }
  return nullptr;
}

// Gives the first pin facing the wanted way, or an empty Ref when the filter has none or cannot
// enumerate its pins.
Ref<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION wanted) {
  Ref<IEnumPins> pins;
  if (filter->EnumPins(pins.Put()) != S_OK) return {};
  for (Ref<IPin> pin; pins->Next(1, pin.Put(), nullptr) == S_OK;) {
    PIN_DIRECTION direction;
    if (pin->QueryDirection(&direction) == S_OK && direction == wanted) return pin;
  }
  return {};
}

// Works in one of two modes, told apart by decoder_. When it is empty, PCM goes straight through
// PushFilter. When it is set, data entering "In" leaves by to_decoder_, and the decoder's PCM
// comes back through from_decoder_ to be pushed on to "Out".
class AudioDecoder : public PushFilter {
 public:
  explicit AudioDecoder(const CLSID& clsid)
      : PushFilter(clsid), to_decoder_(*this, L"to decoder"), from_decoder_(*this, L"from decoder") {
    AddInput(L"In");
    AddOutput(L"Out");
    to_decoder_.Uncounted();
    from_decoder_.Uncounted();
  }
  ~AudioDecoder() override { ReleaseDecoder(); }

  // Accepting a compressed type has a side effect: the inner decoder is created and connected
  // here, so OutputType has a PCM format to offer once this returns true. The decoder's own output
  // pin may bring nothing but 16-bit PCM.
  bool AcceptsInput(InputPin& pin, const AM_MEDIA_TYPE& type) override {
    if (&pin == &from_decoder_ || !decoder_) {
      if (IsPcm16(type)) return true;
    }
    return &pin != &from_decoder_ && StartDecoder(type);
  }

  void InputDisconnected(InputPin& pin) override {
    // Losing the outer input ends decoding, and the next connection may choose either mode. The
    // inner pin is excluded because ReleaseDecoder itself disconnects it.
    if (&pin != &from_decoder_) ReleaseDecoder();
  }

  HRESULT Receive(InputPin& from, IMediaSample* sample) override {
    // A compressed sample passes here twice in effect: first from "In" to the decoder, then as PCM
    // from from_decoder_, which falls through to the base class. The stream calls below split the
    // same way, so end of stream and flushes keep their order with the data.
    if (decoder_ && &from != &from_decoder_) return to_decoder_.Deliver(sample);
    return PushFilter::Receive(from, sample);
  }
  void EndOfStream(InputPin& from) override {
    if (decoder_ && &from != &from_decoder_) return to_decoder_.DeliverEndOfStream();
    PushFilter::EndOfStream(from);
  }
  void BeginFlush(InputPin& from) override {
    if (decoder_ && &from != &from_decoder_) return to_decoder_.DeliverBeginFlush();
    PushFilter::BeginFlush(from);
  }
  void EndFlush(InputPin& from) override {
    if (decoder_ && &from != &from_decoder_) return to_decoder_.DeliverEndFlush();
    PushFilter::EndFlush(from);
  }
  void NewSegment(InputPin& from, REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
    if (decoder_ && &from != &from_decoder_) return to_decoder_.DeliverNewSegment(start, stop, rate);
    PushFilter::NewSegment(from, start, stop, rate);
  }

  const AM_MEDIA_TYPE* OutputType(OutputPin& pin) override {
    if (&pin == &to_decoder_) return &compressed_;
    // "Out" offers exactly what the decoder settled on, and nothing until that connection exists.
    if (decoder_) return from_decoder_.Connected() ? &from_decoder_.Type() : nullptr;
    return PushFilter::OutputType(pin);
  }

 protected:
  HRESULT OnStateChange(FILTER_STATE to, REFERENCE_TIME start) override {
    // The inner decoder belongs to no graph, so its state has to be driven from here. It moves
    // first, and a failure leaves the base class's state change undone.
    if (decoder_) {
      const HRESULT hr = to == State_Stopped ? decoder_->Stop() : to == State_Paused ? decoder_->Pause()
                                                                                      : decoder_->Run(start);
      if (FAILED(hr)) return hr;
    }
    return PushFilter::OnStateChange(to, start);
  }

 private:
  bool StartDecoder(const AM_MEDIA_TYPE& type) {
    const CLSID* decoder_class = DecoderFor(type);
    if (!decoder_class || decoder_) return false;
    if (CoCreateInstance(*decoder_class, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, decoder_.PutVoid()) != S_OK) {
      return false;
    }
    ClearMediaType(compressed_);
    // Must precede the connection below, since OutputType reports this copy as the type of
    // to_decoder_.
    CopyMediaType(compressed_, type);
    Ref<IPin> decoder_in = PinOf(decoder_.Get(), PINDIR_INPUT);
    Ref<IPin> decoder_out = PinOf(decoder_.Get(), PINDIR_OUTPUT);
    // Input first: the decoder derives its output format from the connected input type.
    if (decoder_in && decoder_out && to_decoder_.Connect(decoder_in.Get(), &type) == S_OK &&
        decoder_out->Connect(&from_decoder_, nullptr) == S_OK) {
      return true;
    }
    ReleaseDecoder();
    return false;
  }

  void ReleaseDecoder() {
    if (!decoder_) return;
    // IPin::Disconnect breaks only its own end, so both ends of each link are told before the
    // decoder is dropped.
    if (IPin* peer = from_decoder_.Peer()) peer->Disconnect();
    from_decoder_.Disconnect();
    if (IPin* peer = to_decoder_.Peer()) peer->Disconnect();
    to_decoder_.Disconnect();
    decoder_.Reset();
    ClearMediaType(compressed_);
  }

  OutputPin to_decoder_;
  InputPin from_decoder_;
  Ref<IBaseFilter> decoder_;
  AM_MEDIA_TYPE compressed_{};
};

}  // namespace

HRESULT CreateAudioDecoder(const CLSID& clsid, REFIID iid, void** out) {
  return CreateFilterObject<AudioDecoder>(iid, out, clsid);
}

}  // namespace standins
