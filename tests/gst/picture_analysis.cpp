/*
 * Decodes one PNG to 8-bit grey through a short-lived GStreamer pipeline and averages the bytes of
 * the single frame pulled from it.
 */
#include "picture_analysis.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

namespace gsttest {

double Brightness(const std::string& png) {
  const std::string description = "filesrc location=\"" + png +
                                  "\" ! pngdec ! videoconvert ! video/x-raw,format=GRAY8 ! appsink name=out sync=false";
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  if (!pipeline) return -1;
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  // Going to PLAYING may complete asynchronously, so the pull waits for the frame; a timeout or an
  // early end gives null, and the result stays -1.
  GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 5 * GST_SECOND);
  double brightness = -1;
  GstMapInfo map;
  if (sample && gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ)) {
    double sum = 0;
    for (gsize i = 0; i < map.size; ++i) sum += map.data[i];
    brightness = map.size ? sum / map.size : -1;
    gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
  }
  if (sample) gst_sample_unref(sample);
  // The lookup by name returned a reference of its own, released apart from the pipeline's.
  gst_object_unref(sink);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return brightness;
}

}  // namespace gsttest
