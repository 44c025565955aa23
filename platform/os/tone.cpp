#include "platform/os/tone.h"

#include <gst/gst.h>

#include "platform/gst/audio_output.h"
#include "platform/gst/element_chain.h"

namespace vod::os {

namespace {

constexpr int kRate = 48000;
constexpr int kSamplesPerBuffer = 480;  // 10 ms

}  // namespace

// The tone goes where the installation's sound goes, but never into the capture file, which is the
// media's sound alone: headless or without a sound device it plays nowhere, and the caller rings the bell.
bool PlayTone(std::uint32_t frequency_hz, std::uint32_t duration_ms) {
  if (!gst_is_initialized()) return false;
  namespace gst = platform::gst;
  GstElement* pipeline = gst_pipeline_new(nullptr);
  gst_object_ref_sink(pipeline);
  GstElement* source = gst::AddTo(pipeline, "audiotestsrc");
  const gst::AudioOutput output = gst::AddAudioOutput(pipeline, {.name = "tone", .kept = false});
  bool played = false;
  if (source && output.destination == gst::AudioDestination::kDevice && gst_element_link(source, output.Entry())) {
    const int buffers = static_cast<int>(
        (static_cast<std::uint64_t>(duration_ms) * kRate / 1000 + kSamplesPerBuffer - 1) / kSamplesPerBuffer);
    g_object_set(source, "freq", static_cast<double>(frequency_hz), "num-buffers", buffers, "samplesperbuffer",
                 kSamplesPerBuffer, nullptr);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
      GstBus* bus = gst_element_get_bus(pipeline);
      GstMessage* message = gst_bus_timed_pop_filtered(
          bus, (duration_ms + 2000) * GST_MSECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
      played = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
      if (message) gst_message_unref(message);
      gst_object_unref(bus);
    }
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return played;
}

}  // namespace vod::os
