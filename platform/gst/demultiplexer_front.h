// What stands between a file's bytes and its demultiplexer, the same while probing the file and while
// playing it, so that the demultiplexer meets the file alike both times:
//
//   bytes -> [byte limit] -> [queue] -> [announcing source] -> demultiplexer
//
// The byte limit shows only what of the file holds media, with its repairs (byte_limit.h); the queue
// feeds a demultiplexer that loses its place when it pulls; the announcing source puts a program stream's
// announcement before its bytes (announcing_source.h).
#pragma once

#include <gst/gst.h>

#include <optional>

namespace platform::gst {

struct FrontNeeds {
  bool limited = false;
  bool pushed = false;
  bool announced = false;
};

struct Front {
  GstElement* entry;      // whose "sink" pad takes the file's bytes: the demultiplexer when nothing is needed
  GstElement* limit;      // the byte limit, or nullptr
  GstElement* announcer;  // the announcing source, or nullptr
};

// Makes what `needs` asks for into `bin`, in front of `demuxer` (already in `bin`), and links it; the
// caller sets the limit's and the announcer's contents before the bin leaves READY. Nothing when an
// element cannot be made or linked (what was made stays in `bin`, unlinked).
std::optional<Front> AddFront(GstElement* bin, GstElement* demuxer, FrontNeeds needs);

}  // namespace platform::gst
