// A decoder of the GStreamer installation: compressed media on its input, decoded on its output. Each
// class takes its own codecs and refuses the others at connection, as the vendors' decoders do; the chain
// of elements inside is made when the graph first pauses, for the codec the input was offered, and goes
// again when the input disconnects (intelligent Connect tries decoders out and takes them away again).
// A stream whose demultiplexer plays in a media process is decoded there, with it: a decoder that a
// hostile stream makes crash then ends that file, not the host. The filter's own bin then only hands the
// decoded stream on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/gst/codecs.h"
#include "platform/graph/installation.h"
#include "platform/gst/gst_filter.h"

namespace platform::gst {

class CodecFilter : public GstFilter {
 public:
  // `codecs` are all the installation knows of the kind; `takes` the subtypes this class decodes.
  CodecFilter(const CLSID& clsid, std::wstring class_name, const std::vector<Codec>& codecs, std::vector<GUID> takes);

  STDMETHOD(Pause)() override;
  std::optional<StreamDecoding> DecodingOf(const BasePin& input) const override;
  // A stream decoded where it is demultiplexed may be played there too.
  RenderingUpdate RendersApart(const BasePin& output, const Rendering& rendering, RenderingDecided decided) override;

 protected:
  // The pins: the input lists what of `takes` this machine decodes, wrapped in `kind`; the output offers
  // `offered`.
  void AddCodecPins(const wchar_t* in, const wchar_t* out, MediaType (*kind)(const GUID&), MediaType offered);

  bool Accepts(const BasePin& input, const MediaType& type) const override;
  // A stream whose caps its upstream knows is taken only when the decoding element takes those caps: a
  // coding refused once playing would end the song in silence.
  bool AcceptsConnection(const BasePin& input, IPin* connector, const MediaType& type) const override;
  void PinConnected(BasePin& pin) override;
  void PinDisconnected(BasePin& pin) override;

 private:
  // Makes the chain that decodes the connected input: in the host, or where its stream is demultiplexed.
  void Place();
  BasePin* Input() const;
  const Codec* CodecFor(const GUID& subtype) const;
  // What was refused, for the host to tell its user.
  DecoderRefusal Refused(const Codec* codec, const MediaType& type, const GstCaps* caps) const;
  // Why a stream is refused, for the diagnostic channel.
  std::string Refusal(const Codec* codec, const MediaType& type, const GstCaps* caps) const;

  const std::vector<Codec>& codecs_;
  std::vector<GUID> takes_;
  std::wstring out_name_;
  const Codec* connected_ = nullptr;  // the codec of the connected input
  bool placed_ = false;
  bool apart_ = false;  // decoded where the stream is demultiplexed
  std::vector<GstElement*> chain_;
};

}  // namespace platform::gst
