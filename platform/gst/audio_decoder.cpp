// The audio decoder: MPEG audio, AC3 or DVD LPCM on "In", PCM on "Out". The chain inside is chosen when
// the input connects, by the type it is offered; a type it cannot decode is refused at connection.
#include "platform/gst/filters.h"
#include "platform/gst/gst_filter.h"
#include "platform/gst/media_types.h"

namespace platform::gst {

namespace {

std::vector<const char*> ChainFor(const MediaType& type) {
  if (type.sub == subtypes::kMpegAudio || type.sub == subtypes::kMp3)
    return {"queue", "mpegaudioparse", "mpg123audiodec", "audioconvert", "audioresample"};
  if (type.sub == subtypes::kAc3) return {"queue", "ac3parse", "a52dec", "audioconvert", "audioresample"};
  if (type.sub == subtypes::kDvdLpcm) return {"queue", "dvdlpcmdec", "audioconvert", "audioresample"};
  return {};
}

class AudioDecoder final : public GstFilter {
 public:
  AudioDecoder(const CLSID& clsid, std::wstring class_name) : GstFilter(clsid, std::move(class_name)) {
    AddGhostedPin(L"In", PINDIR_INPUT,
                  {AudioKind(subtypes::kMpegAudio), AudioKind(subtypes::kMp3), AudioKind(subtypes::kAc3),
                   AudioKind(subtypes::kDvdLpcm)},
                  nullptr);
    AddGhostedPin(L"Out", PINDIR_OUTPUT, {PcmType(48000, 2)}, nullptr);
  }

 protected:
  bool Accepts(const BasePin&, const MediaType& type) const override { return !ChainFor(type).empty(); }

  void PinConnected(BasePin& pin) override {
    GstFilter::PinConnected(pin);
    if (pin.Direction() != PINDIR_INPUT) return;
    chain_ = AddChain(ChainFor(pin.ConnectionType()));
    if (chain_.empty()) return;
    GstPad* sink = gst_element_get_static_pad(chain_.front(), "sink");
    GstPad* src = gst_element_get_static_pad(chain_.back(), "src");
    Retarget(pin, sink);
    Retarget(*PinNamed(L"Out"), src);
    gst_object_unref(sink);
    gst_object_unref(src);
  }

  // Intelligent Connect tries decoders out and takes them away again: the chain goes with the input.
  void PinDisconnected(BasePin& pin) override {
    GstFilter::PinDisconnected(pin);
    if (pin.Direction() != PINDIR_INPUT) return;
    Retarget(pin, nullptr);
    Retarget(*PinNamed(L"Out"), nullptr);
    for (GstElement* element : chain_) Discard(element);
    chain_.clear();
  }

 private:
  std::vector<GstElement*> chain_;
};

}  // namespace

HRESULT CreateAudioDecoder(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<AudioDecoder>(riid, object, clsid, L"AudioDecoderFilter");
}

HRESULT CreateIntermediateAudioDecoder(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<AudioDecoder>(riid, object, clsid, L"Audio Decoder");
}

}  // namespace platform::gst
