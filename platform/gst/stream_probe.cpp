#include "platform/gst/stream_probe.h"

#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "os/diagnostics.h"
#include "platform/gst/announcing_source.h"
#include "platform/gst/byte_limit.h"
#include "platform/gst/demultiplexer_front.h"
#include "platform/gst/error_text.h"
#include "platform/gst/media_types.h"
#include "platform/gst/plausible_duration.h"

namespace platform::gst {

namespace {

// Finding the streams takes milliseconds for the files we play; a file that hangs the demultiplexer is
// given up on.
constexpr GstClockTime kProbeLimit = 5 * GST_SECOND;

struct Probe {
  GstElement* pipeline;
  std::mutex mutex;
  std::condition_variable started;  // a stream showed its first buffer, or the probe is over
  std::vector<std::string> pads;    // in the order they appeared
  std::set<std::string> flowing;    // the streams that showed a buffer
  bool over = false;  // the bus carried an error or the end of the stream: no more buffers will come
};

// The thread that posts an error or the end: a caller waiting for the streams' first buffers hears of it
// at once. The message still goes to the bus, where the caller reads what it was.
GstBusSyncReply OnMessage(GstBus*, GstMessage* message, gpointer data) {
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR || GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
    auto* probe = static_cast<Probe*>(data);
    std::lock_guard lock(probe->mutex);
    probe->over = true;
    probe->started.notify_all();
  }
  return GST_BUS_PASS;
}

// The sink's streaming thread: the stream has data.
GstPadProbeReturn OnBuffer(GstPad* pad, GstPadProbeInfo*, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  gchar* name = static_cast<gchar*>(g_object_get_data(G_OBJECT(pad), "stream"));
  std::lock_guard lock(probe->mutex);
  if (probe->flowing.insert(name).second) probe->started.notify_all();
  return GST_PAD_PROBE_OK;
}

// Each stream gets a sink of its own, so that every stream flows while the demultiplexer looks for more.
void Attach(Probe& probe, GstPad* pad) {
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  // Not async: a sink that joins a playing pipeline must not hold its stream until the others preroll.
  g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
  gst_bin_add(GST_BIN(probe.pipeline), sink);
  gst_element_sync_state_with_parent(sink);
  GstPad* sink_pad = gst_element_get_static_pad(sink, "sink");
  gchar* name = gst_pad_get_name(pad);
  g_object_set_data_full(G_OBJECT(sink_pad), "stream", g_strdup(name), g_free);
  gst_pad_add_probe(sink_pad, GST_PAD_PROBE_TYPE_BUFFER, OnBuffer, &probe, nullptr);
  gst_pad_link(pad, sink_pad);
  gst_object_unref(sink_pad);
  std::lock_guard lock(probe.mutex);
  probe.pads.emplace_back(name);
  g_free(name);
}

void OnPadAdded(GstElement*, GstPad* pad, gpointer data) { Attach(*static_cast<Probe*>(data), pad); }

// The demultiplexer has shown every stream: the waiting caller hears of it through the bus.
void OnNoMorePads(GstElement*, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  gst_element_post_message(probe->pipeline,
                           gst_message_new_application(GST_OBJECT(probe->pipeline), gst_structure_new_empty("probed")));
}

// A parser whose output pad exists from the start shows no new pad and says no more about pads.
bool AttachStaticPads(Probe& probe, GstElement* demuxer) {
  bool any = false;
  GstIterator* pads = gst_element_iterate_src_pads(demuxer);
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
    Attach(probe, GST_PAD(g_value_get_object(&item)));
    g_value_reset(&item);
    any = true;
  }
  g_value_unset(&item);
  gst_iterator_free(pads);
  return any;
}

GstMessageType Awaited() {
  return static_cast<GstMessageType>(GST_MESSAGE_APPLICATION | GST_MESSAGE_ERROR | GST_MESSAGE_EOS);
}

// Waits for `wanted` (an application message's name, or EOS); false on an error or when time runs out.
bool Await(GstBus* bus, std::string_view wanted, bool& ended) {
  while (GstMessage* message = gst_bus_timed_pop_filtered(bus, kProbeLimit, Awaited())) {
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    const bool application = type == GST_MESSAGE_APPLICATION &&
                             gst_structure_has_name(gst_message_get_structure(message), std::string(wanted).c_str());
    if (type == GST_MESSAGE_ERROR) vod::diag::Line("probe: " + ErrorText(message));
    gst_message_unref(message);
    if (type == GST_MESSAGE_ERROR) return false;
    if (type == GST_MESSAGE_EOS) {
      ended = true;
      return true;
    }
    if (application) return true;
  }
  vod::diag::Line("probe: no answer within " + std::to_string(kProbeLimit / GST_SECOND) + " s");
  return false;
}

// Until every stream has shown where it starts; false when one never does. The end of the stream before
// then leaves the streams that were found; an error leaves none.
bool AwaitFirstBuffers(Probe& probe, GstBus* bus, bool& ended) {
  std::unique_lock lock(probe.mutex);
  const auto all_started = [&] { return !probe.pads.empty() && probe.flowing.size() >= probe.pads.size(); };
  probe.started.wait_for(lock, std::chrono::seconds(2), [&] { return all_started() || probe.over; });
  if (all_started()) return true;
  if (probe.over) {
    lock.unlock();
    return Await(bus, "", ended) && ended;
  }
  vod::diag::Line("probe: " + std::to_string(probe.flowing.size()) + " of " + std::to_string(probe.pads.size()) +
                  " streams showed data within 2 s");
  return false;
}

std::optional<ProbedStream> StreamOfPad(GstElement* demuxer, const std::string& name) {
  GstPad* pad = gst_element_get_static_pad(demuxer, name.c_str());
  if (!pad) return std::nullopt;
  std::shared_ptr<GstCaps> caps(gst_pad_get_current_caps(pad), [](GstCaps* held) {
    if (held) gst_caps_unref(held);
  });
  gst_object_unref(pad);
  std::optional<MediaType> type = FromCaps(caps.get());
  if (!type) return std::nullopt;
  return ProbedStream{name, std::move(*type), std::move(caps)};
}

ProbeResult Abandon(GstElement* pipeline, ProbeResult result) {
  gst_object_unref(pipeline);
  return result;
}

}  // namespace

ProbeResult ProbeStreamsHere(const std::string& path, const char* demuxer_factory,
                             const std::vector<std::uint8_t>& announcement, const std::optional<ShownBytes>& shown,
                             bool pushed) {
  ProbeResult result;
  GstElement* source = gst_element_factory_make("filesrc", nullptr);
  GstElement* demuxer = gst_element_factory_make(demuxer_factory, nullptr);
  if (!source || !demuxer) {
    for (GstElement* made : {source, demuxer})
      if (made) gst_object_unref(made);
    return result;
  }
  Probe probe{gst_pipeline_new(nullptr), {}, {}, {}, {}};
  g_object_set(source, "location", path.c_str(), nullptr);
  gst_bin_add_many(GST_BIN(probe.pipeline), source, demuxer, nullptr);
  const std::optional<Front> front =
      AddFront(probe.pipeline, demuxer, {.limited = shown.has_value(), .pushed = pushed, .announced = !announcement.empty()});
  if (!front || !gst_element_link(source, front->entry)) return Abandon(probe.pipeline, result);
  if (front->limit) SetShownBytes(front->limit, *shown);
  if (front->announcer) SetAnnouncement(front->announcer, announcement);
  const gulong added = g_signal_connect(demuxer, "pad-added", G_CALLBACK(OnPadAdded), &probe);
  const gulong done = g_signal_connect(demuxer, "no-more-pads", G_CALLBACK(OnNoMorePads), &probe);
  const bool fixed_pads = AttachStaticPads(probe, demuxer);
  GstBus* bus = gst_element_get_bus(probe.pipeline);
  gst_bus_set_sync_handler(bus, OnMessage, &probe, nullptr);
  bool ended = false;
  // Playing, not prerolled: a stream that starts later than the others must get its turn to appear.
  if (gst_element_set_state(probe.pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE &&
      (fixed_pads || Await(bus, "probed", ended)) && (ended || AwaitFirstBuffers(probe, bus, ended))) {
    gint64 estimate = 0;
    if (!gst_element_query_duration(probe.pipeline, GST_FORMAT_TIME, &estimate)) estimate = 0;
    {
      std::lock_guard lock(probe.mutex);
      for (const std::string& name : probe.pads)
        if (std::optional<ProbedStream> stream = StreamOfPad(demuxer, name)) result.streams.push_back(*stream);
    }
    result.duration = PlausibleDuration(estimate / 100, path);
  }
  gst_element_set_state(probe.pipeline, GST_STATE_NULL);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  g_signal_handler_disconnect(demuxer, added);
  g_signal_handler_disconnect(demuxer, done);
  gst_object_unref(probe.pipeline);
  return result;
}

}  // namespace platform::gst
