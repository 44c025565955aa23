#include "platform/gst/flush_crossing.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform::gst {

namespace {

constexpr const char* kFlushStart = "vodengine-flush-start";
// Bounds the wait for a start that is on its way; one that the host's end refused never comes.
constexpr std::chrono::milliseconds kStartBound{1000};

GstPadProbeReturn FlushStartAsOurOwn(GstPad*, GstPadProbeInfo* info, gpointer) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) != GST_EVENT_FLUSH_START) return GST_PAD_PROBE_OK;
  GstEvent* ours = gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM_OOB, gst_structure_new_empty(kFlushStart));
  gst_event_set_seqnum(ours, gst_event_get_seqnum(event));
  gst_event_unref(event);
  GST_PAD_PROBE_INFO_DATA(info) = ours;
  return GST_PAD_PROBE_OK;
}

// The element's own handling, the same for every stream.
std::atomic<GstPadEventFunction> sent_to_the_host{nullptr};

gboolean RefusalIsNoFailure(GstPad* pad, GstObject* parent, GstEvent* event) {
  const bool serialized = GST_EVENT_IS_SERIALIZED(event);
  return sent_to_the_host.load()(pad, parent, event) || serialized;
}

struct FlushOrder {
  std::mutex lock;
  std::condition_variable delivered;
  bool started = false;  // a start went downstream, its stop not yet
  // Downstream refused a buffer since the last stop: the host's end then refuses a start, as it refuses
  // whatever else comes but a stop.
  bool refused = false;
};

// A buffer refused because of a flush is gone as the flush would have it; the streaming thread goes on to
// the stop, instead of stopping for a start that it did not see.
GstPadProbeReturn DeliverBuffer(GstPad* peer, GstPadProbeInfo* info, FlushOrder& order) {
  GstFlowReturn flow = gst_pad_chain(peer, GST_PAD_PROBE_INFO_BUFFER(info));
  if (flow == GST_FLOW_FLUSHING) flow = GST_FLOW_OK;
  if (flow != GST_FLOW_OK) {
    const std::lock_guard<std::mutex> held(order.lock);
    order.refused = true;
  }
  GST_PAD_PROBE_INFO_FLOW_RETURN(info) = flow;
  return GST_PAD_PROBE_HANDLED;
}

GstPadProbeReturn DeliverFlushStart(GstPad* peer, GstPadProbeInfo* info, FlushOrder& order) {
  GstEvent* ours = GST_PAD_PROBE_INFO_EVENT(info);
  GstEvent* flush = gst_event_new_flush_start();
  gst_event_set_seqnum(flush, gst_event_get_seqnum(ours));
  gst_event_unref(ours);
  // To the peer alone: this pad does not flush, so its streaming thread pushes on to the stop.
  const std::lock_guard<std::mutex> held(order.lock);
  gst_pad_send_event(peer, flush);
  order.started = true;
  order.delivered.notify_all();
  return GST_PAD_PROBE_HANDLED;
}

GstPadProbeReturn AwaitFlushStart(GstPad* pad, FlushOrder& order) {
  const bool linked = gst_pad_is_linked(pad);
  std::unique_lock<std::mutex> held(order.lock);
  if (linked && !order.refused) order.delivered.wait_for(held, kStartBound, [&order] { return order.started; });
  order.started = false;
  order.refused = false;
  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn DeliverInOrder(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto& order = *static_cast<FlushOrder*>(data);
  const bool buffer = GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER;
  GstEvent* event = buffer ? nullptr : GST_PAD_PROBE_INFO_EVENT(info);
  if (event && GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) return AwaitFlushStart(pad, order);
  if (event && !gst_event_has_name(event, kFlushStart)) return GST_PAD_PROBE_OK;
  GstPad* peer = gst_pad_get_peer(pad);
  if (!peer) return GST_PAD_PROBE_OK;
  const GstPadProbeReturn delivered = buffer ? DeliverBuffer(peer, info, order) : DeliverFlushStart(peer, info, order);
  gst_object_unref(peer);
  return delivered;
}

}  // namespace

void CrossFromTheMediaProcess(GstPad* to_host) {
  gst_pad_add_probe(to_host,
                    static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                    FlushStartAsOurOwn, nullptr, nullptr);
  GstPadEventFunction none = nullptr;
  sent_to_the_host.compare_exchange_strong(none, GST_PAD_EVENTFUNC(to_host));
  gst_pad_set_event_function(to_host, RefusalIsNoFailure);
}

void CrossIntoTheHost(GstPad* from_media) {
  gst_pad_add_probe(from_media,
                    static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                 GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                    DeliverInOrder, new FlushOrder, [](gpointer order) { delete static_cast<FlushOrder*>(order); });
}

}  // namespace platform::gst
