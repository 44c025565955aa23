/*
 * Plays a tone through a short-lived GStreamer pipeline and blocks the caller until it has ended.
 * PulseAudio is tried first, then ALSA; a missing element, a failed start, an error or a timeout
 * moves on to the next sink. GStreamer must already be initialised, as PlayTone does not do it.
 */
#include "os/linux/tone.h"

#include <gst/gst.h>

#include <cstdlib>
#include <string>

namespace vod::os {

namespace {

constexpr int kRate = 48000;
constexpr int kSamplesPerBuffer = 480;  // 10 ms

// Unset, empty and "0" mean not headless; any other value, even "false", means headless.
bool WantsHeadless() {
  const char* headless = std::getenv("VODENGINE_HEADLESS");
  return headless && *headless && std::string(headless) != "0";
}

}  // namespace

bool PlayTone(std::uint32_t frequency_hz, std::uint32_t duration_ms) {
  if (WantsHeadless() || !gst_is_initialized()) return false;
  for (const char* factory : {"pulsesink", "alsasink"}) {
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* source = gst_element_factory_make("audiotestsrc", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* sink = gst_element_factory_make(factory, nullptr);
    if (!source || !convert || !sink) {
      // Elements not yet in the pipeline have to be released one by one; once added, they go with
      // it.
      for (GstElement* made : {source, convert, sink})
        if (made) gst_object_unref(made);
      gst_object_unref(pipeline);
      continue;
    }
    // Rounded up to whole buffers: 125 ms is 6000 samples, or 12.5 buffers, so 13 are played. In
    // 32 bits the product would overflow from about 89 seconds on.
    const int buffers = static_cast<int>(
        (static_cast<std::uint64_t>(duration_ms) * kRate / 1000 + kSamplesPerBuffer - 1) / kSamplesPerBuffer);
    g_object_set(source, "freq", static_cast<double>(frequency_hz), "num-buffers", buffers, "samplesperbuffer",
                 kSamplesPerBuffer, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, convert, sink, nullptr);
    gst_element_link_many(source, convert, sink, nullptr);
    bool played = false;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
      GstBus* bus = gst_element_get_bus(pipeline);
      // Waits up to two seconds longer than the tone, which leaves the sink time to start; a
      // timeout gives a null message.
      GstMessage* message = gst_bus_timed_pop_filtered(
          bus, (duration_ms + 2000) * GST_MSECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
      played = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
      if (message) gst_message_unref(message);
      gst_object_unref(bus);
    }
    // GStreamer requires the NULL state before the last reference goes, after a failed start too.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (played) return true;
  }
  return false;
}

}  // namespace vod::os
