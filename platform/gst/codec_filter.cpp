#include "platform/gst/codec_filter.h"

#include <algorithm>

namespace platform::gst {

CodecFilter::CodecFilter(const CLSID& clsid, std::wstring class_name, const std::vector<Codec>& codecs,
                         std::vector<GUID> takes)
    : GstFilter(clsid, std::move(class_name)), codecs_(codecs), takes_(std::move(takes)) {}

void CodecFilter::AddCodecPins(const wchar_t* in, const wchar_t* out, MediaType (*kind)(const GUID&),
                               MediaType offered) {
  std::vector<MediaType> accepted;
  for (const GUID& subtype : takes_) accepted.push_back(kind(subtype));
  AddGhostedPin(in, PINDIR_INPUT, std::move(accepted), nullptr);
  AddGhostedPin(out, PINDIR_OUTPUT, {std::move(offered)}, nullptr);
  out_name_ = out;
}

const Codec* FindCodec(const std::vector<Codec>& codecs, const GUID& subtype) {
  for (const Codec& codec : codecs)
    if (codec.subtype == subtype) return &codec;
  return nullptr;
}

const Codec* CodecFilter::CodecFor(const GUID& subtype) const {
  if (std::find(takes_.begin(), takes_.end(), subtype) == takes_.end()) return nullptr;
  return FindCodec(codecs_, subtype);
}

bool CodecFilter::Accepts(const BasePin&, const MediaType& type) const { return CodecFor(type.sub) != nullptr; }

void CodecFilter::PinConnected(BasePin& pin) {
  GstFilter::PinConnected(pin);
  if (pin.Direction() != PINDIR_INPUT) return;
  const Codec* codec = CodecFor(pin.ConnectionType().sub);
  chain_ = codec ? AddChain(codec->chain) : std::vector<GstElement*>{};
  if (chain_.empty()) return;
  GstPad* sink = gst_element_get_static_pad(chain_.front(), "sink");
  GstPad* src = gst_element_get_static_pad(chain_.back(), "src");
  Retarget(pin, sink);
  Retarget(*PinNamed(out_name_), src);
  gst_object_unref(sink);
  gst_object_unref(src);
}

void CodecFilter::PinDisconnected(BasePin& pin) {
  GstFilter::PinDisconnected(pin);
  if (pin.Direction() != PINDIR_INPUT) return;
  Retarget(pin, nullptr);
  Retarget(*PinNamed(out_name_), nullptr);
  for (GstElement* element : chain_) Discard(element);
  chain_.clear();
}

}  // namespace platform::gst
