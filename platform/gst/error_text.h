// How an element's error reads on the diagnostic channel.
#pragma once

#include <gst/gst.h>

#include <string>

namespace platform::gst {

// "error from ELEMENT: MESSAGE" for an error message on a bus.
std::string ErrorText(GstMessage* error);

}  // namespace platform::gst
