#include "platform/gst/stream_probe.h"

#include <gst/gst.h>

#include <mutex>

#include "platform/gst/media_types.h"

namespace platform::gst {

namespace {

// Finding the streams takes milliseconds for the files we play; a file that hangs the demultiplexer is
// given up on.
constexpr GstClockTime kProbeLimit = 5 * GST_SECOND;

struct Probe {
  GstElement* pipeline;
  std::mutex mutex;
  std::vector<std::string> pads;  // in the order they appeared
};

// Runs on the demultiplexer's streaming thread: each new stream gets a sink of its own, so that every
// stream flows while the demultiplexer looks for more.
void OnPadAdded(GstElement*, GstPad* pad, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  g_object_set(sink, "sync", FALSE, nullptr);
  gst_bin_add(GST_BIN(probe->pipeline), sink);
  gst_element_sync_state_with_parent(sink);
  GstPad* sink_pad = gst_element_get_static_pad(sink, "sink");
  gst_pad_link(pad, sink_pad);
  gst_object_unref(sink_pad);
  gchar* name = gst_pad_get_name(pad);
  std::lock_guard lock(probe->mutex);
  probe->pads.emplace_back(name);
  g_free(name);
}

// The demultiplexer has shown every stream: the waiting caller hears of it through the bus.
void OnNoMorePads(GstElement*, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  gst_element_post_message(probe->pipeline,
                           gst_message_new_application(GST_OBJECT(probe->pipeline), gst_structure_new_empty("probed")));
}

std::optional<MediaType> TypeOfPad(GstElement* demuxer, const std::string& name) {
  GstPad* pad = gst_element_get_static_pad(demuxer, name.c_str());
  if (!pad) return std::nullopt;
  GstCaps* caps = gst_pad_get_current_caps(pad);
  std::optional<MediaType> type = FromCaps(caps);
  if (caps) gst_caps_unref(caps);
  gst_object_unref(pad);
  return type;
}

}  // namespace

ProbeResult ProbeStreams(const std::string& path, const char* demuxer_factory) {
  ProbeResult result;
  GstElement* source = gst_element_factory_make("filesrc", nullptr);
  GstElement* demuxer = gst_element_factory_make(demuxer_factory, nullptr);
  if (!source || !demuxer) {
    if (source) gst_object_unref(source);
    if (demuxer) gst_object_unref(demuxer);
    return result;
  }
  Probe probe{gst_pipeline_new(nullptr), {}, {}};
  g_object_set(source, "location", path.c_str(), nullptr);
  gst_bin_add_many(GST_BIN(probe.pipeline), source, demuxer, nullptr);
  const gulong added = g_signal_connect(demuxer, "pad-added", G_CALLBACK(OnPadAdded), &probe);
  const gulong done = g_signal_connect(demuxer, "no-more-pads", G_CALLBACK(OnNoMorePads), &probe);
  // Playing, not looked: a stream that starts later than the others must get its turn to appear.
  if (gst_element_link(source, demuxer) &&
      gst_element_set_state(probe.pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
    GstBus* bus = gst_element_get_bus(probe.pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, kProbeLimit, static_cast<GstMessageType>(GST_MESSAGE_APPLICATION | GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    const bool looked = message && GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR;
    if (message) gst_message_unref(message);
    gst_object_unref(bus);
    if (looked) {
      gint64 ns = 0;
      if (gst_element_query_duration(probe.pipeline, GST_FORMAT_TIME, &ns) && ns > 0) result.duration = ns / 100;
      std::lock_guard lock(probe.mutex);
      for (const std::string& name : probe.pads)
        if (std::optional<MediaType> type = TypeOfPad(demuxer, name)) result.streams.push_back({name, *type});
    }
  }
  gst_element_set_state(probe.pipeline, GST_STATE_NULL);
  g_signal_handler_disconnect(demuxer, added);
  g_signal_handler_disconnect(demuxer, done);
  gst_object_unref(probe.pipeline);
  return result;
}

}  // namespace platform::gst
