/*
 * Records what is played through two appsinks: sound goes to a WAV file sample by sample, and one
 * video frame goes to a picture file. Attach fixes the raw format on the caps filter and registers
 * a static OnSample, which gets the capture object back as its user data. From then on the
 * streaming thread does the work: it pulls a sample, uses it and releases it. The window placement
 * is set from another thread, so a mutex guards it.
 */
#include "platform/gst/captures.h"

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>

#include "os/diagnostics.h"
#include "platform/gst/outputs.h"
#include "platform/os/files.h"

namespace platform::gst {

bool CaptureFileUsable(const std::string& path, const char* what) {
  const std::string refused = vod::os::linux_files::WhyNotWritable(path);
  if (refused.empty()) return true;
  vod::diag::Line(std::string(what) + " capture: refused " + path + ", " + refused + "; playing without it");
  return false;
}

void SoundCapture::Attach(GstElement* caps_filter, GstElement* app_sink) {
  GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                      "interleaved", nullptr);
  g_object_set(caps_filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  // Paced by the pipeline's clock, as a sound device would take it.
  g_object_set(app_sink, "sync", TRUE, nullptr);
  // The sink copies this struct, so it may live on the stack, but it keeps the bare this pointer:
  // the capture must outlive the sink's callbacks.
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = OnSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(app_sink), &callbacks, this, nullptr);
}

GstFlowReturn SoundCapture::OnSample(GstAppSink* sink, gpointer self) {
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_OK;
  auto* capture = static_cast<SoundCapture*>(self);
  // The file takes the format of the first sound; what follows keeps it (the stream switcher makes every
  // track alike).
  if (!capture->writer_) {
    GstAudioInfo info;
    // Caps that do not parse cost just this sample; writer_ stays empty, so the next one tries
    // again.
    if (!gst_audio_info_from_caps(&info, gst_sample_get_caps(sample))) {
      gst_sample_unref(sample);
      return GST_FLOW_OK;
    }
    capture->writer_ =
        std::make_unique<WavWriter>(capture->path_, GST_AUDIO_INFO_RATE(&info), GST_AUDIO_INFO_CHANNELS(&info));
  }
  GstMapInfo map;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    capture->writer_->Write(map.data, map.size);
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

void PictureCapture::Attach(GstElement* caps_filter, GstElement* app_sink) {
  GstCaps* caps = gst_caps_from_string("video/x-raw,format=RGB");
  g_object_set(caps_filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  // With one buffer and dropping on, a slow picture write makes the sink discard old frames
  // instead of holding up the pipeline.
  g_object_set(app_sink, "sync", TRUE, "max-buffers", 1, "drop", TRUE, nullptr);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = OnSample;
  gst_app_sink_set_callbacks(GST_APP_SINK(app_sink), &callbacks, this, nullptr);
}

void PictureCapture::Place(const WindowPicture& where) {
  std::lock_guard lock(mutex_);
  where_ = where;
}

GstFlowReturn PictureCapture::OnSample(GstAppSink* sink, gpointer data) {
  auto* self = static_cast<PictureCapture*>(data);
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_OK;
  if (!self->written_.load() && self->AtPictureMoment(GST_ELEMENT(sink), sample)) {
    WindowPicture where;
    {
      // Held for the copy alone, so Place does not wait while the picture is written.
      std::lock_guard lock(self->mutex_);
      where = self->where_;
    }
    // A false result leaves the flag clear, and the next frame past the moment tries again.
    self->written_.store(WritePicture(self->path_, sample, where));
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

bool PictureCapture::AtPictureMoment(GstElement* sink, GstSample* sample) const {
  const GstBuffer* buffer = gst_sample_get_buffer(sample);
  const GstSegment* segment = gst_sample_get_segment(sample);
  if (!buffer || !segment || !GST_BUFFER_PTS_IS_VALID(buffer)) return false;
  const guint64 shown = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
  if (shown == GST_CLOCK_TIME_NONE) return false;
  // Everything is compared in nanoseconds: a picture_at of 20000000 units becomes 2000000000, two
  // seconds after the origin.
  const GstClockTime origin = static_cast<GstClockTime>(origin_()) * 100;
  GstClockTime moment = 0;
  if (const std::optional<REFERENCE_TIME> at = TheOutputs().picture_at) {
    moment = static_cast<GstClockTime>(*at) * 100;
  } else {
    // With no moment chosen, the middle is taken, 90 s into 180 s of media; while the duration is
    // unknown no frame qualifies.
    gint64 duration = 0;
    if (!gst_element_query_duration(sink, GST_FORMAT_TIME, &duration) || duration <= 0) return false;
    moment = static_cast<GstClockTime>(duration) / 2;
  }
  return shown >= origin + moment;
}

}  // namespace platform::gst
