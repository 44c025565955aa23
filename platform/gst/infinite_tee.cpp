// The Infinite Pin Tee: the shared tee behaviour on a GStreamer tee. Each output pin is a request pad of
// the tee; once a pin is connected a queue goes behind its pad, so that each branch runs on its own
// thread. A pin nobody took stays a bare pad, which the tee may leave unlinked.
#include "platform/filters/infinite_tee.h"

#include <map>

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

 protected:
  void SpareOutputAdded(BasePin& pin) override { NewOutput(pin); }

  void PinConnected(BasePin& pin) override {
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
    InfiniteTeeBehaviour::PinDisconnected(pin);
    const auto found = queues_.find(&pin);
    if (found == queues_.end()) return;
    Retarget(pin, nullptr);
    Discard(found->second);
    queues_.erase(found);
    Retarget(pin, tee_pads_.at(&pin));
  }

 private:
  void NewOutput(const BasePin& pin) {
    GstPad* tee_pad = gst_element_request_pad_simple(tee_, "src_%u");
    tee_pads_[&pin] = tee_pad;
    Ghost(pin, tee_pad);
  }

  GstElement* tee_ = nullptr;
  std::map<const BasePin*, GstPad*> tee_pads_;
  std::map<const BasePin*, GstElement*> queues_;
};

}  // namespace

HRESULT CreateInfiniteTee(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<InfiniteTee>(riid, object, clsid);
}

}  // namespace platform::gst
