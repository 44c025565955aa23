/*
 * Turns what the COM graph does to a filter into calls on its bin. Joining or leaving a graph
 * moves the bin between pipelines, adding a pin can put a ghost pad on it, and connecting or
 * disconnecting an output pin links or unlinks two such pads, found through the ghosts_ map. The
 * free functions at the end step across a connection to the filter on its other side, so that a
 * decoder or renderer can offer its work to the filter upstream.
 */
#include "platform/gst/gst_filter.h"

#include "platform/com/journal.h"
#include "platform/graph/filter_graph_inspect.h"
#include "platform/graph/filter_graph_manager.h"
#include "platform/gst/element_chain.h"
#include "platform/gst/pipeline_playback.h"

namespace platform::gst {

GstFilter::GstFilter(const CLSID& clsid, std::wstring class_name)
    : BaseFilter(clsid, class_name), bin_(gst_bin_new(nullptr)) {
  // A new bin's reference is floating, and the first pipeline to add it would take it over.
  // Sinking it makes this filter an owner, so the bin outlives its removal from a pipeline and can
  // join another.
  gst_object_ref_sink(bin_);
}

GstFilter::~GstFilter() {
  // A filter dies out of any graph, so its bin is in no pipeline any more.
  gst_element_set_state(bin_, GST_STATE_NULL);
  gst_object_unref(bin_);
}

HRESULT GstFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  // The old pipeline gives the bin up first, since a bin has one parent at a time. On leaving,
  // `graph` is null, the cast below yields nullptr and playback_ stays cleared.
  if (playback_) {
    playback_->Remove(bin_);
    playback_ = nullptr;
  }
  const HRESULT hr = BaseFilter::JoinFilterGraph(graph, name);
  if (auto* manager = dynamic_cast<FilterGraphManager*>(graph)) {
    playback_ = dynamic_cast<PipelinePlayback*>(&manager->Playback());
    if (playback_) playback_->Add(bin_);
  }
  return hr;
}

GstPad* GstFilter::GhostOf(const BasePin& pin) const {
  const auto found = ghosts_.find(&pin);
  return found == ghosts_.end() ? nullptr : found->second;
}

const GstCaps* GstFilter::StreamCaps(const BasePin&) const { return nullptr; }

BasePin& GstFilter::AddGhostedPin(std::wstring name, PIN_DIRECTION direction, std::vector<MediaType> types,
                                  GstPad* target) {
  BasePin& pin = AddPin(name, direction, std::move(types));
  Ghost(pin, target);
  return pin;
}

void GstFilter::Ghost(const BasePin& pin, GstPad* target) {
  // Pad names must be unique within the bin, so two pins of one direction must be ghosted at
  // different pin counts. An output ghosted while the filter has 2 pins gets "out_2".
  const std::string pad_name = (pin.Direction() == PINDIR_INPUT ? "in_" : "out_") + std::to_string(PinCount());
  // A ghost pad takes its direction from its target; without one the direction has to be given.
  GstPad* ghost = target ? gst_ghost_pad_new(pad_name.c_str(), target)
                         : gst_ghost_pad_new_no_target(pad_name.c_str(),
                                                       pin.Direction() == PINDIR_INPUT ? GST_PAD_SINK : GST_PAD_SRC);
  // Activated before it is added, because a bin already paused or playing expects its new pads to
  // be active. The bin then owns the pad, and ghosts_ merely borrows it.
  gst_pad_set_active(ghost, TRUE);
  gst_element_add_pad(bin_, ghost);
  ghosts_[&pin] = ghost;
}

void GstFilter::Discard(GstElement* element) { RemoveFrom(bin_, element); }

void GstFilter::Retarget(const BasePin& pin, GstPad* target) {
  if (GstPad* ghost = GhostOf(pin)) gst_ghost_pad_set_target(GST_GHOST_PAD(ghost), target);
}

GstElement* GstFilter::Add(const char* factory, const char* name) { return AddTo(bin_, factory, name); }

GstElement* GstFilter::Adopt(GstElement* element) { return AdoptInto(bin_, element); }

std::vector<GstElement*> GstFilter::AddChain(const std::vector<const char*>& factories) {
  return AddChainTo(bin_, factories);
}

std::string GstFilter::UpstreamFile(const BasePin& input) {
  IPin* peer = nullptr;
  // ConnectedTo hands out a counted reference, which `held` releases; the cast is needed because
  // the COM method is not const.
  if (const_cast<BasePin&>(input).ConnectedTo(&peer) != S_OK || !peer) return "";
  const Ref<IPin> held = Ref<IPin>::Adopt(peer);
  return FileOf(peer);
}

std::string GstFilter::FileOf(IPin* output) {
  PIN_INFO info{};
  if (!output || output->QueryPinInfo(&info) != S_OK || !info.pFilter) return "";
  const Ref<IBaseFilter> filter = Ref<IBaseFilter>::Adopt(info.pFilter);
  IFileSourceFilter* source = nullptr;
  if (filter->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&source)) != S_OK || !source) return "";
  const Ref<IFileSourceFilter> held_source = Ref<IFileSourceFilter>::Adopt(source);
  LPOLESTR name = nullptr;
  if (source->GetCurFile(&name, nullptr) != S_OK || !name) return "";
  std::string path = Narrow(name);
  CoTaskMemFree(name);
  return path;
}

bool GstFilter::Accepts(const BasePin& input, const MediaType& type) const {
  if (input.Types().empty()) return true;
  for (const MediaType& accepted : input.Types())
    if (SameKind(accepted, type)) return true;
  return false;
}

void GstFilter::PinConnected(BasePin& pin) {
  // Only the output side makes the link, so a connection reported to both pins is linked once.
  if (pin.Direction() != PINDIR_OUTPUT) return;
  IPin* peer = nullptr;
  if (pin.ConnectedTo(&peer) != S_OK || !peer) return;
  const Ref<IPin> held = Ref<IPin>::Adopt(peer);
  GstFilter* other = GstFilterOf(peer);
  GstPad* mine = GhostOf(pin);
  GstPad* theirs = other ? other->GhostOf(*BasePinOf(peer)) : nullptr;
  // GStreamer's own checks would refuse pads whose bins do not yet share a pipeline, or whose caps
  // do not meet.
  if (mine && theirs) gst_pad_link_full(mine, theirs, GST_PAD_LINK_CHECK_NOTHING);
}

void GstFilter::PinDisconnected(BasePin& pin) {
  if (pin.Direction() != PINDIR_OUTPUT) return;
  GstPad* mine = GhostOf(pin);
  if (!mine) return;
  // The peer comes with a reference of its own, given back after the unlinking; an unlinked pad
  // has no peer and is left alone.
  if (GstPad* peer = gst_pad_get_peer(mine)) {
    gst_pad_unlink(mine, peer);
    gst_object_unref(peer);
  }
}

GstElement* GstFilter::AddTimeKeeper() {
  GstElement* sink = Add("fakesink");
  // A fakesink by default drops buffers as fast as they come; with sync it waits for each one's
  // time on the clock.
  if (sink) g_object_set(sink, "sync", TRUE, nullptr);
  return sink;
}

GstFilter::RenderingDecided GstFilter::WhileAlive(RenderingDecided decided) const {
  return [alive = Lifetime(), decided = std::move(decided)](bool apart) {
    if (alive.lock()) decided(apart);
  };
}

FilterAcross FilterAcrossFrom(const BasePin& pin) {
  const Ref<IPin> peer = PeerOf(const_cast<BasePin*>(&pin));
  GstFilter* filter = peer ? GstFilterOf(peer.Get()) : nullptr;
  const BasePin* across = peer ? BasePinOf(peer.Get()) : nullptr;
  return filter && across ? FilterAcross{filter, across} : FilterAcross{};
}

StreamDecoding DecodingBehind(const BasePin& input, const std::vector<Codec>& codecs, const Codec& codec) {
  const FilterAcross upstream = FilterAcrossFrom(input);
  const bool own_thread = upstream.filter && upstream.filter->SoleStreamOnOwnThread(*upstream.pin);
  // Both values come from addresses, not contents: `codecs` must be the VideoCodecs() list itself
  // to count as video, and `codec` an element of `codecs`, not a copy. The third element gives
  // index 2.
  return {.video = &codecs == &VideoCodecs(),
          .codec = static_cast<std::size_t>(&codec - codecs.data()),
          .place = {.threaded = own_thread, .in_pieces = own_thread},
          .gate = std::nullopt};
}

bool DecodedUpstream(const BasePin& input, const StreamDecoding& decoding, TrackGate* gate) {
  const FilterAcross upstream = FilterAcrossFrom(input);
  return upstream.filter && upstream.filter->DecodesApart(*upstream.pin, decoding, gate);
}

GstFilter::RenderingUpdate RenderedUpstream(const BasePin& input, const Rendering& rendering,
                                            GstFilter::RenderingDecided decided) {
  const FilterAcross upstream = FilterAcrossFrom(input);
  return upstream.filter ? upstream.filter->RendersApart(*upstream.pin, rendering, std::move(decided))
                         : GstFilter::RenderingUpdate{};
}

BasePin* BasePinOf(IPin* pin) { return dynamic_cast<BasePin*>(pin); }

GstFilter* GstFilterOf(IPin* pin) {
  BasePin* ours = BasePinOf(pin);
  return ours ? dynamic_cast<GstFilter*>(&ours->Filter()) : nullptr;
}

}  // namespace platform::gst
