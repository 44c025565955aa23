// The one way pictures leave a bin: one picture kept as a PNG file at the chosen moment, headless to
// nowhere but at the pace of the pictures, or to the display in an X11 window, scaled to the window's
// size there as the X server scales nothing. The stage holds what the owner touches later by name.
#pragma once

#include <gst/gst.h>
#include <gst/video/videooverlay.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/types.h"
#include "platform/gst/captures.h"

namespace platform::gst {

struct VideoOutputNeeds {
  const char* name = "pictures";           // what a sink fallback is noted as
  std::string picture_file;                // "": no picture kept
  std::function<REFERENCE_TIME()> origin;  // where the media starts in the pipeline's positions
  bool display = true;                     // the owner has a desktop to show on (headless is the stage's call)
};

// kNowhere: a display was wanted and none opens.
enum class VideoDestination { kPictureFile, kHeadless, kDisplay, kNowhere };

struct VideoOutput {
  VideoDestination destination = VideoDestination::kNowhere;
  std::vector<GstElement*> elements;     // in order, linked; empty when the stage could not be made
  GstElement* size = nullptr;            // on the display: the caps filter that gives the pictures their size
  GstElement* capture_format = nullptr;  // the capture's caps filter, with a picture file
  GstElement* sink = nullptr;
  GstVideoOverlay* overlay = nullptr;       // the sink, where it draws into a window given to it
  std::unique_ptr<PictureCapture> capture;  // attached to the sink, with a picture file

  GstElement* Entry() const { return elements.empty() ? nullptr : elements.front(); }
};

// A video renderer's output as it is made where its stream is demultiplexed (GstFilter::RendersApart):
// the host's X11 window it draws into, by its id, and the pictures' size there.
struct PictureRendering {
  std::string display;         // the X display the host shows on
  std::uint64_t window = 0;    // 0: none yet, and the sink shows in a window of its own
  int width = 0, height = 0;   // 0: the pictures keep their size
};

// Added to `bin` and linked; the sink shows in sync with the pipeline's clock wherever it goes.
VideoOutput AddVideoOutput(GstElement* bin, const VideoOutputNeeds& needs);
// The pictures of a stage on the display take a window's size; a window without one keeps the last size.
void SizePictures(const VideoOutput& output, int width, int height);
// What the stage may make for this installation's outputs (loading_ahead.h).
std::vector<const char*> VideoOutputElements();

}  // namespace platform::gst
