// The audio stream switcher: one input per track ("Input 1" to "Input 8"), "Out" carrying the one
// enabled through IAMStreamSelect. Each connected input becomes a branch into an input-selector, made
// to one PCM format so that switching tracks while playing needs no new negotiation downstream. Only the
// enabled track is decoded: a gate in front of each other track's decoder holds its data back. Where the
// tracks are demultiplexed and decoded in a media process, they meet in a selector of the same making
// there, in front of the sound's output, and this filter hands on the heard track's times.
#include <map>
#include <memory>
#include <optional>
#include <variant>

#include "platform/com/journal.h"
#include "platform/com/runtime.h"
#include "platform/gst/codec_filter.h"
#include "platform/gst/element_chain.h"
#include "platform/gst/filters.h"
#include "platform/gst/gst_filter.h"
#include "platform/gst/media_types.h"
#include "platform/gst/s16_stereo.h"
#include "platform/gst/stream_select.h"
#include "platform/gst/track_gate.h"

namespace platform::gst {

namespace {

constexpr int kInputs = 8;

class StreamSwitcher final : public GstFilter, public StreamChoice {
 public:
  explicit StreamSwitcher(const CLSID& clsid) : GstFilter(clsid, L"StreamSwitcher"), select_(*this, *this) {
    selector_ = Add("input-selector");
    for (int i = 1; i <= kInputs; ++i)
      AddGhostedPin(L"Input " + std::to_wstring(i), PINDIR_INPUT, {AudioKind(subtypes::kPcm)}, nullptr);
    GstPad* src = gst_element_get_static_pad(selector_, "src");
    AddGhostedPin(L"Out", PINDIR_OUTPUT, {PcmType(kSwitchedRate, 2)}, src);
    gst_object_unref(src);
  }

  TrackGate* GateOf(const BasePin& input) const override {
    const auto found = branches_.find(&input);
    return found == branches_.end() ? nullptr : found->second.gate.get();
  }

  // Inputs in pin order that carry a track.
  std::vector<const BasePin*> Streams() const {
    std::vector<const BasePin*> streams;
    for (std::size_t i = 0; i < PinCount(); ++i)
      if (PinAt(i)->Direction() == PINDIR_INPUT && PinAt(i)->IsConnected()) streams.push_back(PinAt(i));
    return streams;
  }
  LONG StreamCount() const override { return static_cast<LONG>(Streams().size()); }
  LONG EnabledStream() const override { return enabled_; }
  MediaType TypeOfStream(LONG index) const override { return Streams().at(index)->ConnectionType(); }
  std::wstring NameOfStream(LONG index) const override { return Streams().at(index)->Name(); }

  // The sound's output goes upstream of every track, marked as one of a switch; they are all played there
  // or none is (DemultiplexerSession::Settle), so the first answer is every track's.
  RenderingUpdate RendersApart(const BasePin&, const Rendering& rendering, RenderingDecided decided) override {
    const auto* sound = std::get_if<SoundRendering>(&rendering);
    const std::vector<const BasePin*> streams = Streams();
    if (!sound || streams.empty()) return {};
    SoundRendering switched = *sound;
    switched.switched = true;
    auto once = std::make_shared<RenderingDecided>(WhileAlive([this, decided = std::move(decided)](bool apart) {
      if (apart) HandOnTimes();
      decided(apart);
    }));
    std::vector<RenderingUpdate> updates;
    for (const BasePin* input : streams) {
      RenderingUpdate update = RenderedUpstream(*input, switched, [once](bool apart) {
        if (*once) std::exchange(*once, nullptr)(apart);
      });
      // A track played here keeps every track here: the session then settles them all so.
      if (!update) return {};
      updates.push_back(std::move(update));
    }
    // One track's update changes the one output there.
    return [first = updates.front()](const Rendering& changed) {
      const auto* now = std::get_if<SoundRendering>(&changed);
      if (!now) return;
      SoundRendering switched = *now;
      switched.switched = true;
      first(switched);
    };
  }

  HRESULT EnableStream(LONG index) override {
    const std::vector<const BasePin*> streams = Streams();
    if (index < 0 || index >= static_cast<LONG>(streams.size())) return E_INVALIDARG;
    const auto branch = branches_.find(streams[index]);
    if (branch == branches_.end()) return E_FAIL;
    for (auto& [pin, other] : branches_)
      if (pin != streams[index]) other.gate->SetHeard(false, std::nullopt);
    branch->second.gate->SetHeard(true, PlayingBehind(selector_));
    g_object_set(selector_, "active-pad", branch->second.selector_pad, nullptr);
    enabled_ = index;
    return S_OK;
  }

 protected:
  void* ExtraInterface(REFIID riid) override {
    if (IsEqualGUID(riid, IID_IAMStreamSelect)) return static_cast<IAMStreamSelect*>(&select_);
    return nullptr;
  }
  bool Accepts(const BasePin& input, const MediaType& type) const override {
    return input.Direction() == PINDIR_INPUT && type.sub == subtypes::kPcm;
  }

  void PinConnected(BasePin& pin) override {
    GstFilter::PinConnected(pin);
    if (pin.Direction() != PINDIR_INPUT) return;
    Branch branch;
    branch.elements = AddChain({"queue"});
    if (!Extend(Bin(), branch.elements, AddS16Stereo(Bin(), {.rate = kSwitchedRate}).Elements())) return;
    branch.selector_pad = gst_element_request_pad_simple(selector_, "sink_%u");
    GstPad* out = gst_element_get_static_pad(branch.elements.back(), "src");
    gst_pad_link(out, branch.selector_pad);
    gst_object_unref(out);
    GstPad* in = gst_element_get_static_pad(branch.elements.front(), "sink");
    Retarget(pin, in);
    gst_object_unref(in);
    const bool first = Streams().size() == 1;
    branch.gate = std::make_shared<TrackGate>(EntryOf(pin), first);
    branches_[&pin] = branch;
    if (first) g_object_set(selector_, "active-pad", branch.selector_pad, nullptr);
  }

  void PinDisconnected(BasePin& pin) override {
    GstFilter::PinDisconnected(pin);
    const auto found = branches_.find(&pin);
    if (found == branches_.end()) return;
    Retarget(pin, nullptr);
    for (GstElement* element : found->second.elements) Discard(element);
    gst_element_release_request_pad(selector_, found->second.selector_pad);
    gst_object_unref(found->second.selector_pad);
    branches_.erase(found);
  }

 private:
  struct Branch {
    std::vector<GstElement*> elements;
    GstPad* selector_pad = nullptr;
    std::shared_ptr<TrackGate> gate;
  };

  // Each branch carries its track's times alone, which pass as they are.
  void HandOnTimes() {
    for (auto& [pin, branch] : branches_) {
      GstElement* through = Add("identity");
      if (!through) continue;
      GstPad* last = gst_element_get_static_pad(branch.elements.back(), "src");
      gst_pad_unlink(last, branch.selector_pad);
      gst_object_unref(last);
      GstPad* out = gst_element_get_static_pad(through, "src");
      gst_pad_link(out, branch.selector_pad);
      gst_object_unref(out);
      GstPad* in = gst_element_get_static_pad(through, "sink");
      Retarget(*pin, in);
      gst_object_unref(in);
    }
  }

  // Where a track's data enters before it is decoded: the input of the decoder in front of `input`, or
  // `input` itself for a track that comes decoded.
  GstPad* EntryOf(BasePin& input) {
    IPin* peer = nullptr;
    if (input.ConnectedTo(&peer) == S_OK && peer) {
      const Ref<IPin> held = Ref<IPin>::Adopt(peer);
      if (auto* decoder = dynamic_cast<CodecFilter*>(GstFilterOf(peer)))
        for (std::size_t i = 0; i < decoder->PinCount(); ++i)
          if (decoder->PinAt(i)->Direction() == PINDIR_INPUT) return decoder->GhostOf(*decoder->PinAt(i));
    }
    return GhostOf(input);
  }

  GstElement* selector_ = nullptr;
  std::map<const BasePin*, Branch> branches_;
  LONG enabled_ = 0;
  StreamSelectFacet select_;
};

}  // namespace

HRESULT CreateStreamSwitcher(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<StreamSwitcher>(riid, object, clsid);
}

}  // namespace platform::gst
