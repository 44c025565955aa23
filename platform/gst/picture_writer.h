// A picture of the host window, as a person would see it: the video frame drawn into the video window's
// rectangle on a black client area of the window that owns it, written as PNG.
#pragma once

#include <gst/gst.h>

#include <string>

#include "platform/com/types.h"

namespace platform::gst {

struct WindowPicture {
  int canvas_width = 0, canvas_height = 0;  // the owner's client area; 0: the frame's own size
  RECT video{};                             // where the video window is in it
};

// `frame` is a sample in packed RGB. False when the file cannot be written.
bool WritePicture(const std::string& path, GstSample* frame, const WindowPicture& where);

}  // namespace platform::gst
