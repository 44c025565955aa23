#include "platform/gst/codec_filter.h"

#include <algorithm>
#include <string_view>

#include "os/diagnostics.h"
#include "platform/gst/decoder_refusals.h"

namespace platform::gst {

namespace {

// What the decoder of a stream alone on its thread hands on at a time, rather than each frame (24 to
// 26 ms of MPEG audio): every piece costs each element after it a pass and the sink a wake-up. Nothing
// else has to keep pace with it; a volume change is heard a piece later at most.
constexpr gint64 kSoundPieceNs = 100 * GST_MSECOND;

void HandOnInPieces(const std::vector<GstElement*>& chain) {
  for (GstElement* element : chain)
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "min-latency"))
      g_object_set(element, "min-latency", kSoundPieceNs, nullptr);
}

}  // namespace

CodecFilter::CodecFilter(const CLSID& clsid, std::wstring class_name, const std::vector<Codec>& codecs,
                         std::vector<GUID> takes)
    : GstFilter(clsid, std::move(class_name)), codecs_(codecs), takes_(std::move(takes)) {}

void CodecFilter::AddCodecPins(const wchar_t* in, const wchar_t* out, MediaType (*kind)(const GUID&),
                               MediaType offered) {
  std::vector<MediaType> accepted;
  for (const GUID& subtype : takes_)
    if (const Codec* codec = CodecFor(subtype); codec && Decodes(*codec, nullptr)) accepted.push_back(kind(subtype));
  AddGhostedPin(in, PINDIR_INPUT, std::move(accepted), nullptr);
  AddGhostedPin(out, PINDIR_OUTPUT, {std::move(offered)}, nullptr);
  out_name_ = out;
}

const Codec* CodecFilter::CodecFor(const GUID& subtype) const {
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
  const GstCaps* caps = upstream && output ? upstream->StreamCaps(*output) : nullptr;
  if (codec && Decodes(*codec, caps)) return true;
  NoteDecoderRefusal(Refused(codec, type, caps));
  if (vod::diag::On()) vod::diag::Line("decoder: " + JournalName() + " refuses " + Refusal(codec, type, caps));
  return false;
}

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
  if (!codec) return stream + ": not one of its codings";
  if (InstalledChain(*codec).empty()) return stream + ": no element to decode it is installed";
  return stream + ": its decoding element does not take these caps";
}

bool CodecFilter::UpstreamHasOwnThread(const BasePin& input) {
  IPin* peer = nullptr;
  if (const_cast<BasePin&>(input).ConnectedTo(&peer) != S_OK || !peer) return false;
  const Ref<IPin> held = Ref<IPin>::Adopt(peer);
  const GstFilter* upstream = GstFilterOf(peer);
  const BasePin* output = BasePinOf(peer);
  return upstream && output && upstream->SoleStreamOnOwnThread(*output);
}

void CodecFilter::PinConnected(BasePin& pin) {
  GstFilter::PinConnected(pin);
  if (pin.Direction() != PINDIR_INPUT) return;
  const Codec* codec = CodecFor(pin.ConnectionType().sub);
  std::vector<const char*> factories = codec ? InstalledChain(*codec) : std::vector<const char*>{};
  const bool own_thread = UpstreamHasOwnThread(pin);
  // The chain's queue gives the decoding a thread of its own; a stream that has one to itself needs no
  // other, and each buffer handed from thread to thread wakes both.
  if (own_thread && !factories.empty() && std::string_view(factories.front()) == "queue")
    factories.erase(factories.begin());
  chain_ = factories.empty() ? std::vector<GstElement*>{} : AddChain(factories);
  if (chain_.empty()) return;
  ConfigureChain(*codec, chain_);
  if (own_thread) HandOnInPieces(chain_);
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
