// How a stream's flushes and refusals cross from the media process that demultiplexes it to the host.
//
// The host's end of a stream (GStreamer's ipcpipelinesrc) takes a flush's start on a thread of a pool and
// its stop in turn with the data, and each of them stops or starts its streaming thread; the two race. A
// streaming thread that a held buffer let go only after the stop came stops itself again and drops the
// stop: refused, it fails the media process's stream; never pushed, it leaves the host's stream waiting
// for ever; and a start delivered after its stop leaves the host's stream flushing for good. So the start
// crosses as an event of the engine's own, which the host's end passes on without stopping anything; the
// host delivers it downstream, always ahead of its stop; and a buffer refused because of the flush does
// not stop the host's streaming thread, which the stop then finds running.
//
// The host's end refuses a stream's events once its pipeline stops, and the media process would end its
// demultiplexer for that; so would it for a stream that goes nowhere in the host. The data that follows
// says what the host took, so the media process's end takes a refused event for no failure.
//
// One seek in a few hundred under load was seen to fail each way, and a stop right after a seek one in
// twenty.
#pragma once

#include <gst/gst.h>

namespace platform::gst {

// The media process's end: the sink pad of a stream's element to the host.
void CrossFromTheMediaProcess(GstPad* to_host);

// The host's end: the source pad of a stream's element from the media process.
void CrossIntoTheHost(GstPad* from_media);

}  // namespace platform::gst
