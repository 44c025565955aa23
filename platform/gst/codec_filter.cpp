/*
 * Decides which compressed streams a decoder filter takes, and builds the elements that decode
 * them. A connection is checked against the codec table and, where the upstream filter knows them,
 * the stream's real caps. The connected codec is then remembered, and the first Pause or
 * RendersApart, whichever comes first, has Place build the chain and point both pins at it. Place
 * asks for the decoding to be done upstream before it builds a decoder here. Disconnecting the
 * input undoes all of this, so the filter can be connected again with another codec.
 */
#include "platform/gst/codec_filter.h"

#include <algorithm>
#include <string_view>

#include "os/diagnostics.h"
#include "platform/gst/decoder_refusals.h"
#include "platform/gst/track_gate.h"

namespace platform::gst {

// The codec table is held by reference and must outlive the filter.
CodecFilter::CodecFilter(const CLSID& clsid, std::wstring class_name, const std::vector<Codec>& codecs,
                         std::vector<GUID> takes)
    : GstFilter(clsid, std::move(class_name)), codecs_(codecs), takes_(std::move(takes)) {}

void CodecFilter::AddCodecPins(const wchar_t* in, const wchar_t* out, MediaType (*kind)(const GUID&),
                               MediaType offered) {
  std::vector<MediaType> accepted;
  // No stream is known yet, so null caps ask about the codec alone; a subtype that cannot be
  // decoded here is not offered.
  for (const GUID& subtype : takes_)
    if (const Codec* codec = CodecFor(subtype); codec && Decodes(*codec, nullptr)) accepted.push_back(kind(subtype));
  // Both pins start without a target; Place gives them one once the codec is known.
  AddGhostedPin(in, PINDIR_INPUT, std::move(accepted), nullptr);
  AddGhostedPin(out, PINDIR_OUTPUT, {std::move(offered)}, nullptr);
  out_name_ = out;
}

const Codec* CodecFilter::CodecFor(const GUID& subtype) const {
  // The table may know more codings than this class takes, so the class's own list is asked first.
  if (std::find(takes_.begin(), takes_.end(), subtype) == takes_.end()) return nullptr;
  return FindCodec(codecs_, subtype);
}

bool CodecFilter::Accepts(const BasePin&, const MediaType& type) const {
  const Codec* codec = CodecFor(type.sub);
  return codec && Decodes(*codec, nullptr);
}

bool CodecFilter::AcceptsConnection(const BasePin&, IPin* connector, const MediaType& type) const {
  const Codec* codec = CodecFor(type.sub);
  const GstFilter* upstream = GstFilterOf(connector);
  const BasePin* output = BasePinOf(connector);
  // Caps are available when the other end is one of our own filters; otherwise they stay null and
  // the codec alone decides.
  const GstCaps* caps = upstream && output ? upstream->StreamCaps(*output) : nullptr;
  if (codec && Decodes(*codec, caps)) return true;
  NoteDecoderRefusal(Refused(codec, type, caps));
  if (vod::diag::On()) vod::diag::Line("decoder: " + JournalName() + " refuses " + Refusal(codec, type, caps));
  return false;
}

// Whatever is unknown is left as an empty string: the coding when neither table names it, the
// stream when there are no caps.
DecoderRefusal CodecFilter::Refused(const Codec* codec, const MediaType& type, const GstCaps* caps) const {
  const char* name = codec ? codec->name : CodingName(type.sub);
  const GstStructure* stream = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
  return {JournalName(), IsEqualGUID(type.major, MEDIATYPE_Video) ? "video" : "audio", name ? name : "",
          stream ? gst_structure_get_name(stream) : ""};
}

std::string CodecFilter::Refusal(const Codec* codec, const MediaType& type, const GstCaps* caps) const {
  std::string stream = "a stream";
  if (caps) {
    gchar* text = gst_caps_to_string(caps);
    stream = text;
    g_free(text);
    // Codec data runs to kilobytes; its name and first fields say what the stream is.
    if (stream.size() > 200) stream = stream.substr(0, 200) + "...";
  }
  const char* name = codec ? codec->name : CodingName(type.sub);
  stream += std::string(" (") + (name ? name : "a coding no decoder here knows") + ")";
  // The reasons go from general to particular: no codec, then no installed element for it, and
  // what remains is an element that rejects the caps.
  if (!codec) return stream + ": not one of its codings";
  if (InstalledChain(*codec).empty()) return stream + ": no element to decode it is installed";
  return stream + ": its decoding element does not take these caps";
}

void CodecFilter::PinConnected(BasePin& pin) {
  GstFilter::PinConnected(pin);
  if (pin.Direction() != PINDIR_INPUT) return;
  connected_ = CodecFor(pin.ConnectionType().sub);
  // A new connection may bring another codec, so the next Pause has to place a chain for it.
  placed_ = false;
}

HRESULT CodecFilter::Pause() {
  if (!placed_ && connected_) Place();
  return GstFilter::Pause();
}

BasePin* CodecFilter::Input() const {
  for (std::size_t i = 0; i < PinCount(); ++i)
    if (PinAt(i)->Direction() == PINDIR_INPUT) return PinAt(i);
  return nullptr;
}

std::optional<StreamDecoding> CodecFilter::DecodingOf(const BasePin& input) const {
  if (!connected_ || input.Direction() != PINDIR_INPUT) return std::nullopt;
  return DecodingBehind(input, codecs_, *connected_);
}

// An empty update means the rendering stays here, which is the answer whenever the stream is not
// decoded upstream.
GstFilter::RenderingUpdate CodecFilter::RendersApart(const BasePin&, const Rendering& rendering,
                                                     RenderingDecided decided) {
  // The renderer may pause before this filter does.
  if (!placed_ && connected_) Place();
  BasePin* input = Input();
  return apart_ && input ? RenderedUpstream(*input, rendering, std::move(decided)) : RenderingUpdate{};
}

void CodecFilter::Place() {
  // Set before anything can fail, so a failed attempt is not repeated at each Pause, but only
  // after the input connects anew.
  placed_ = true;
  apart_ = false;
  BasePin* input = Input();
  BasePin* output = PinNamed(out_name_);
  if (!output || !input || !input->IsConnected()) return;
  // Decoded where it is demultiplexed, the chain there the one that would be made here, its queue and
  // all; a gate downstream that keeps the track from its decoder goes with it.
  StreamDecoding decoding = DecodingBehind(*input, codecs_, *connected_);
  const FilterAcross downstream = FilterAcrossFrom(*output);
  TrackGate* gate = downstream.filter ? downstream.filter->GateOf(*downstream.pin) : nullptr;
  // The decoding upstream starts with the gate as it stands now, open or closed.
  if (gate) decoding.gate = gate->Heard();
  apart_ = DecodedUpstream(*input, decoding, gate);
  // Handed on decoded, on the thread its stream comes in on.
  chain_ = apart_ ? AddChain({"identity"}) : AddDecodingChain(Bin(), *connected_, decoding.place);
  // With no chain the pins keep their null targets, and apart_ keeps its value.
  if (chain_.empty()) return;
  GstPad* sink = gst_element_get_static_pad(chain_.front(), "sink");
  GstPad* src = gst_element_get_static_pad(chain_.back(), "src");
  Retarget(*input, sink);
  Retarget(*output, src);
  gst_object_unref(sink);
  gst_object_unref(src);
}

void CodecFilter::PinDisconnected(BasePin& pin) {
  GstFilter::PinDisconnected(pin);
  if (pin.Direction() != PINDIR_INPUT) return;
  connected_ = nullptr;
  placed_ = false;
  apart_ = false;
  // Both pins let go of the chain before its elements are discarded, so neither is left targeting
  // a pad of a removed element.
  Retarget(pin, nullptr);
  Retarget(*PinNamed(out_name_), nullptr);
  for (GstElement* element : chain_) Discard(element);
  chain_.clear();
}

}  // namespace platform::gst
