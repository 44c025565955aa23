// An element of our own, "vodpsannounce", that goes between a file's source and mpegpsdemux: it presents
// the file's bytes behind a few bytes of its own, the announcement (see AnnouncementFor), so that the
// demultiplexer meets every stream of the file at the start of its input. Downstream pulls from it as it
// would from the source, so seeking and the demultiplexer's duration scan work as before; a downstream
// that can only be pushed to gets the same bytes pushed.
#pragma once

#include <gst/gst.h>

#include <cstdint>
#include <vector>

namespace platform::gst {

inline constexpr char kAnnouncingSourceFactory[] = "vodpsannounce";

// Registers the element for the process, once however often it is called; false when GStreamer refuses.
bool RegisterAnnouncingSource();

// A new element, registered first if need be, that presents `announcement` before its input; nullptr
// when it cannot be made.
GstElement* MakeAnnouncingSource(std::vector<std::uint8_t> announcement = {});

// The bytes presented before the input; with none the element passes its input through unchanged. Set
// them before the pipeline leaves READY: the offsets of everything behind them follow from their length.
void SetAnnouncement(GstElement* element, std::vector<std::uint8_t> announcement);

}  // namespace platform::gst
