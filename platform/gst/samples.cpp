/*
 * Both functions change samples in place, after Writable has put a buffer that may be written into
 * the probe.
 */
#include "platform/gst/samples.h"

#include <cstdint>
#include <utility>

namespace platform::gst {

namespace {

// The probe's buffer, made writable in place of the one that came.
GstBuffer* Writable(GstPadProbeInfo* info) {
  // Takes over the probe's reference and may return a copy, so the result must go back into the
  // probe even if mapping then fails.
  GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
  GST_PAD_PROBE_INFO_DATA(info) = buffer;
  return buffer;
}

}  // namespace

void KeepChannels(GstPadProbeInfo* info, LONG mode) {
  if (mode != kLeftOnly && mode != kRightOnly) return;
  GstBuffer* buffer = Writable(info);
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) return;
  auto* samples = reinterpret_cast<gint16*>(map.data);
  // Four bytes a frame: 10 bytes give 2 frames, and the last 2 bytes stay as they are.
  const std::size_t frames = map.size / (2 * sizeof(gint16));
  for (std::size_t i = 0; i < frames; ++i) {
    if (mode == kLeftOnly)
      samples[2 * i + 1] = samples[2 * i];
    else
      samples[2 * i] = samples[2 * i + 1];
  }
  gst_buffer_unmap(buffer, &map);
}

void SwapByteOrder(GstPadProbeInfo* info) {
  GstBuffer* buffer = Writable(info);
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) return;
  // An odd last byte has no partner and stays.
  for (std::size_t i = 0; i + 1 < map.size; i += 2) std::swap(map.data[i], map.data[i + 1]);
  gst_buffer_unmap(buffer, &map);
}

}  // namespace platform::gst
