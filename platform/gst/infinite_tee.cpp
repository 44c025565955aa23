// The Infinite Pin Tee: the shared tee behaviour on a GStreamer tee. Each output pin is a request pad of
// the tee; once a pin is connected a queue goes behind its pad, so that each branch runs on its own
// thread. A pin nobody took stays a bare pad, which the tee may leave unlinked. Compressed video that
// every branch decodes alike (the card's and a preview's decoder) is decoded once, where it is
// demultiplexed, and the tee hands on the pictures. Pictures that every branch's renderer would show in
// a window are shown there too, in each of those windows, and the tee hands on their times.
#include "platform/filters/infinite_tee.h"

#include <map>
#include <optional>
#include <variant>

#include "platform/gst/filters.h"
#include "platform/gst/gst_filter.h"

namespace platform::gst {

namespace {

class InfiniteTee final : public filters::InfiniteTeeBehaviour<GstFilter> {
 public:
  explicit InfiniteTee(const CLSID& clsid) : InfiniteTeeBehaviour(clsid, L"Infinite Pin Tee") {
    tee_ = Add("tee");
    g_object_set(tee_, "allow-not-linked", TRUE, nullptr);
    GstPad* sink = gst_element_get_static_pad(tee_, "sink");
    AddGhostedPin(L"Input", PINDIR_INPUT, {}, sink);
    gst_object_unref(sink);
    NewOutput(AddPin(L"Output1", PINDIR_OUTPUT, {}));
  }
  ~InfiniteTee() override {
    for (auto& [pin, pad] : tee_pads_) gst_object_unref(pad);
  }

  // Asked by each branch's decoder as the graph first pauses; the first asks upstream for them all.
  bool DecodesApart(const BasePin&, const StreamDecoding& decoding, TrackGate* gate) override {
    if (gate) return false;
    if (!offered_) {
      offered_ = decoding;
      apart_ = EveryBranchDecodes(decoding) && Input() && DecodedUpstream(*Input(), decoding, nullptr);
    }
    return apart_ && Alike(*offered_, decoding);
  }

  // Asked by each branch's renderer as the graph first pauses; gathered until every filter has (OffersMade).
  RenderingUpdate RendersApart(const BasePin& output, const Rendering& rendering, RenderingDecided decided) override {
    const auto* shown = std::get_if<ShownPictures>(&rendering);
    if (!shown || shown->windows.size() != 1 || gathered_) return {};
    branches_[&output] = {shown->windows.front(), std::move(decided)};
    return [alive = Lifetime(), this, pin = &output](const Rendering& changed) {
      const auto* now = std::get_if<ShownPictures>(&changed);
      if (!alive.lock() || !now || now->windows.size() != 1) return;
      const auto found = branches_.find(pin);
      if (found == branches_.end()) return;
      found->second.window = now->windows.front();
      if (upstream_) upstream_(Gathered());
    };
  }

  // The branches' windows go upstream together when each connected branch offered its own; with no branch,
  // the pictures go nowhere, wherever they are decoded.
  void OffersMade() override {
    if (std::exchange(gathered_, true) || !Input() || !Input()->IsConnected()) return;
    bool every_branch = true;
    for (std::size_t i = 0; i < PinCount(); ++i) {
      const BasePin* output = PinAt(i);
      if (output->Direction() == PINDIR_OUTPUT && output->IsConnected() && !branches_.count(output)) every_branch = false;
    }
    if (every_branch)
      upstream_ = RenderedUpstream(*Input(), Gathered(), WhileAlive([this](bool apart) { Decided(apart); }));
    if (!upstream_) Decided(false);
  }

 protected:
  void SpareOutputAdded(BasePin& pin) override { NewOutput(pin); }

  void PinConnected(BasePin& pin) override {
    offered_.reset();
    Regather();
    if (pin.Direction() == PINDIR_OUTPUT && !queues_.count(&pin)) {
      GstElement* queue = Add("queue");
      GstPad* tee_pad = tee_pads_.at(&pin);
      Retarget(pin, nullptr);
      GstPad* queue_sink = gst_element_get_static_pad(queue, "sink");
      gst_pad_link(tee_pad, queue_sink);
      gst_object_unref(queue_sink);
      GstPad* queue_src = gst_element_get_static_pad(queue, "src");
      Retarget(pin, queue_src);
      gst_object_unref(queue_src);
      queues_[&pin] = queue;
    }
    InfiniteTeeBehaviour::PinConnected(pin);
  }

  void PinDisconnected(BasePin& pin) override {
    offered_.reset();
    Regather();
    InfiniteTeeBehaviour::PinDisconnected(pin);
    const auto found = queues_.find(&pin);
    if (found == queues_.end()) return;
    Retarget(pin, nullptr);
    Discard(found->second);
    queues_.erase(found);
    Retarget(pin, tee_pads_.at(&pin));
  }

 private:
  struct Branch {
    PictureRendering window;
    RenderingDecided decided;
  };

  ShownPictures Gathered() const {
    ShownPictures shown;
    for (std::size_t i = 0; i < PinCount(); ++i)
      if (const auto found = branches_.find(PinAt(i)); found != branches_.end())
        shown.windows.push_back(found->second.window);
    return shown;
  }
  void Decided(bool apart) {
    if (!apart) upstream_ = nullptr;
    for (auto& [pin, branch] : branches_)
      if (branch.decided) std::exchange(branch.decided, nullptr)(apart);
  }
  void Regather() {
    gathered_ = false;
    branches_.clear();
    upstream_ = nullptr;
  }

  static bool Alike(const StreamDecoding& one, const StreamDecoding& other) {
    return one.video == other.video && one.codec == other.codec;
  }
  // Whether the filter behind each connected output decodes the stream as `decoding` does.
  bool EveryBranchDecodes(const StreamDecoding& decoding) {
    for (std::size_t i = 0; i < PinCount(); ++i) {
      BasePin* output = PinAt(i);
      if (output->Direction() != PINDIR_OUTPUT || !output->IsConnected()) continue;
      const FilterAcross branch = FilterAcrossFrom(*output);
      const std::optional<StreamDecoding> its = branch.filter ? branch.filter->DecodingOf(*branch.pin) : std::nullopt;
      if (!its || !Alike(*its, decoding)) return false;
    }
    return true;
  }

  void NewOutput(const BasePin& pin) {
    GstPad* tee_pad = gst_element_request_pad_simple(tee_, "src_%u");
    tee_pads_[&pin] = tee_pad;
    Ghost(pin, tee_pad);
  }

  GstElement* tee_ = nullptr;
  std::map<const BasePin*, GstPad*> tee_pads_;
  std::map<const BasePin*, GstElement*> queues_;
  std::optional<StreamDecoding> offered_;  // the first branch's decoding, since the pins last changed
  bool apart_ = false;                     // and whether upstream decodes it
  std::map<const BasePin*, Branch> branches_;  // the renderers that offered, since the pins last changed
  bool gathered_ = false;                      // and their offers went upstream, or were refused
  RenderingUpdate upstream_;                   // while the pictures are, or may be, shown elsewhere
};

}  // namespace

HRESULT CreateInfiniteTee(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<InfiniteTee>(riid, object, clsid);
}

}  // namespace platform::gst
