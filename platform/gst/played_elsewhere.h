// An element of our own, "vodelsewhere", behind the input of a splitter whose demultiplexer plays in a
// media process (demultiplexer_session.h): the file's bytes are read there, so the host's source must read
// none. Its pad takes its upstream in pull mode where it can and then never pulls; pushed to, it answers
// the first buffer with the end of the stream, which stops the source. It is no sink: the pipeline's
// preroll does not wait for it.
#pragma once

#include <gst/gst.h>

namespace platform::gst {

inline constexpr char kPlayedElsewhereFactory[] = "vodelsewhere";

// A new element, registered for the process first if need be; nullptr when it cannot be made.
GstElement* MakePlayedElsewhere();

}  // namespace platform::gst
