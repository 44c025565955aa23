// What the installation keeps of what it plays, for hosts and tests without a display or a sound
// device: the sound as a WAV file written as it plays, and one picture of a window, at a chosen moment,
// as a PNG file. Both attach to an appsink and run on its streaming thread.
#pragma once

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gst/picture_writer.h"
#include "platform/gst/wav_writer.h"

namespace platform::gst {

// Whether `path` may take the capture `what` ("sound", "picture"): a regular file or nothing yet.
// Anything else is refused at once, on the diagnostic channel, and the media plays without that capture.
bool CaptureFileUsable(const std::string& path, const char* what);

class SoundCapture {
 public:
  explicit SoundCapture(std::string path) : path_(std::move(path)) {}
  // `caps_filter` is set to 16-bit interleaved PCM; the file takes the rate and channels of the first sound.
  void Attach(GstElement* caps_filter, GstElement* app_sink);

 private:
  static GstFlowReturn OnSample(GstAppSink* sink, gpointer self);

  std::string path_;
  std::unique_ptr<WavWriter> writer_;  // made by the streaming thread with the first sound
};

class PictureCapture {
 public:
  // `origin` tells where the media starts in the pipeline's positions (100 ns units).
  PictureCapture(std::string path, std::function<REFERENCE_TIME()> origin)
      : path_(std::move(path)), origin_(std::move(origin)) {}
  // `caps_filter` is set to packed RGB.
  void Attach(GstElement* caps_filter, GstElement* app_sink);
  // Where the picture lies in the window pictured (engine's thread).
  void Place(const WindowPicture& where);

 private:
  static GstFlowReturn OnSample(GstAppSink* sink, gpointer self);
  bool AtPictureMoment(GstElement* sink, GstSample* sample) const;

  std::string path_;
  std::function<REFERENCE_TIME()> origin_;
  std::mutex mutex_;
  WindowPicture where_;
  std::atomic<bool> written_{false};
};

}  // namespace platform::gst
