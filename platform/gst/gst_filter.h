// The filter base of the GStreamer installation: a COM filter that owns a bin. Each pin is a ghost pad
// of the bin; connecting two pins checks their media types as every filter does and then links the two
// ghost pads, so the graph's connections are the pipeline's links. A filter joining a graph puts its bin
// into the graph's pipeline and takes it out again when it leaves.
#pragma once

#include <gst/gst.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graph/base_filter.h"
#include "platform/gst/codecs.h"
#include "platform/gst/rendering.h"

namespace platform::gst {

class PipelinePlayback;
class TrackGate;

class GstFilter : public BaseFilter {
 public:
  GstFilter(const CLSID& clsid, std::wstring class_name);
  ~GstFilter() override;

  STDMETHOD(JoinFilterGraph)(IFilterGraph* graph, LPCWSTR name) override;

  GstElement* Bin() const { return bin_; }
  // The ghost pad behind one of this filter's pins.
  GstPad* GhostOf(const BasePin& pin) const;
  // The caps of the stream an output pin of this filter carries, as GStreamer found it; nullptr when not
  // known. The caller does not own them.
  virtual const GstCaps* StreamCaps(const BasePin& output) const;
  // Whether an output pin carries this filter's only stream, pushed by a streaming thread that serves
  // nothing else: what decodes it may run on that thread, with no queue and no thread of its own.
  virtual bool SoleStreamOnOwnThread(const BasePin&) const { return false; }
  // Whether the stream on an output pin is decoded, from now on, where it is demultiplexed: a splitter
  // whose demultiplexer plays in a media process takes its streams' decoding there until it first plays,
  // and the track's `gate` (if any) with it.
  virtual bool DecodesApart(const BasePin&, const StreamDecoding&, TrackGate*) { return false; }
  // The gate that keeps the track coming to `input` from its decoder while nobody hears it, or nullptr.
  virtual TrackGate* GateOf(const BasePin&) const { return nullptr; }
  // Whether the stream on an output pin is rendered where it is demultiplexed, as `rendering` says: the
  // renderer downstream then only keeps the stream's time. A file's streams are all rendered there or none
  // is, so the answer comes later: `decided` is told it once, before the graph's pipeline first takes a
  // state. Gives what takes the rendering's changes from then on (the sound's attenuation, the pictures'
  // window and size, each also a repaint); an empty function when the stream is rendered here, and
  // `decided` is never told.
  using RenderingUpdate = std::function<void(const Rendering&)>;
  using RenderingDecided = std::function<void(bool apart)>;
  virtual RenderingUpdate RendersApart(const BasePin&, const Rendering&, RenderingDecided) { return {}; }
  // Every filter of the graph has paused, and so made its offers: what this one gathered of its branches'
  // goes upstream now, or is refused (each `decided` told false). Before every state the graph's pipeline
  // takes; a filter acts on the first since its pins last changed.
  virtual void OffersMade() {}
  // The decoding this filter makes of the stream reaching `input`; nothing when it decodes none.
  virtual std::optional<StreamDecoding> DecodingOf(const BasePin&) const { return std::nullopt; }

 protected:
  // A pin whose ghost pad proxies `target` (nullptr: a target set later, with Retarget).
  BasePin& AddGhostedPin(std::wstring name, PIN_DIRECTION direction, std::vector<MediaType> types, GstPad* target);
  // Gives a pin made otherwise its ghost pad.
  void Ghost(const BasePin& pin, GstPad* target);
  void Retarget(const BasePin& pin, GstPad* target);
  // Takes an element of this filter out of its bin again.
  void Discard(GstElement* element);
  // An element made from `factory` and put into the bin; nullptr when the factory is not installed.
  GstElement* Add(const char* factory, const char* name = nullptr);
  // Puts an element made otherwise into the bin, which takes it over; returns it.
  GstElement* Adopt(GstElement* element);
  // A synced sink for a stream rendered elsewhere, whose buffers carry its times alone: the host's pipeline
  // keeps pace with them. nullptr when the factory is missing.
  GstElement* AddTimeKeeper();
  // Elements of one chain, linked in order; empty when one is missing or a link fails (nothing stays).
  std::vector<GstElement*> AddChain(const std::vector<const char*>& factories);
  // The pipeline of the graph this filter is in, or nullptr.
  PipelinePlayback* Playback() const { return playback_; }
  // `decided`, told only while this filter lives: a session may settle after the graph let it go.
  RenderingDecided WhileAlive(RenderingDecided decided) const;
  // Expires with this filter, for what another filter may call back later.
  std::weak_ptr<int> Lifetime() const { return alive_; }
  // The file loaded by the source upstream of `input`, or "" when there is none.
  static std::string UpstreamFile(const BasePin& input);
  // The file loaded by the source that owns `output`, or "" when it is no source.
  static std::string FileOf(IPin* output);

  // Input pins accept by major type and subtype; an input without listed types takes anything.
  bool Accepts(const BasePin& input, const MediaType& type) const override;
  // An output pin links its ghost pad to the peer's, once both sides of the connection stand.
  void PinConnected(BasePin& pin) override;
  void PinDisconnected(BasePin& pin) override;

 private:
  GstElement* bin_;
  std::map<const BasePin*, GstPad*> ghosts_;
  PipelinePlayback* playback_ = nullptr;
  std::shared_ptr<int> alive_ = std::make_shared<int>();
};

// The filter of ours on the other side of a connected pin, and its pin there; nullptrs when there is none.
struct FilterAcross {
  GstFilter* filter = nullptr;
  const BasePin* pin = nullptr;
};
FilterAcross FilterAcrossFrom(const BasePin& pin);

// How `codec`, one of `codecs`, decodes the stream reaching `input`: on the thread that stream comes in on
// when the filter upstream pushes it on a thread of its own.
StreamDecoding DecodingBehind(const BasePin& input, const std::vector<Codec>& codecs, const Codec& codec);
// Offers `decoding` of the stream reaching `input` to the filter upstream (GstFilter::DecodesApart), with
// the track's `gate`; true when that filter took it.
bool DecodedUpstream(const BasePin& input, const StreamDecoding& decoding, TrackGate* gate);

// Offers `rendering` of the stream reaching `input` to the filter upstream (GstFilter::RendersApart).
GstFilter::RenderingUpdate RenderedUpstream(const BasePin& input, const Rendering& rendering,
                                            GstFilter::RenderingDecided decided);

// The filter of ours behind a pin of another filter, or nullptr for a foreign pin.
GstFilter* GstFilterOf(IPin* pin);
BasePin* BasePinOf(IPin* pin);

}  // namespace platform::gst
