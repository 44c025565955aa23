/*
 * Builds the tail of a picture pipeline: a converter followed by a capture into a file, a window,
 * or a sink that discards. AddVideoOutput picks the destination, adds the chain to the bin and
 * keeps pointers to the elements adjusted later; SizePictures then sets the picture size through
 * one of them.
 */
#include "platform/gst/video_output.h"

#include <string_view>

#include "platform/gst/element_chain.h"
#include "platform/gst/outputs.h"
#include "platform/gst/sink_fallbacks.h"

namespace platform::gst {

namespace {

using Chain = std::vector<const char*>;

constexpr const char* kFallback = "fakesink";
constexpr const char* kDisplaySink = "ximagesink";
const Chain kConverter = {"videoconvert"};
const Chain kToCapture = {"capsfilter", "appsink"};
const Chain kToDisplay = {"videoscale", "capsfilter"};

}  // namespace

// A union of factories rather than a linkable chain: with a capture file set, the capture elements
// stand in front of the headless or display ones.
std::vector<const char*> VideoOutputElements() {
  const Outputs& outputs = TheOutputs();
  Chain elements = kConverter;
  if (!outputs.picture_file.empty() || !outputs.card_picture_file.empty()) AppendFactories(elements, kToCapture);
  if (outputs.headless) {
    elements.push_back(kFallback);
  } else {
    AppendFactories(elements, kToDisplay);
    elements.push_back(kDisplaySink);
  }
  return elements;
}

VideoOutput AddVideoOutput(GstElement* bin, const VideoOutputNeeds& needs) {
  VideoOutput output;
  Chain factories = kConverter;
  // The order is the priority: a usable capture file wins even when headless, and an unusable one
  // falls through to the choices below.
  if (!needs.picture_file.empty() && CaptureFileUsable(needs.picture_file, "picture")) {
    output.destination = VideoDestination::kPictureFile;
    AppendFactories(factories, kToCapture);
  } else if (TheOutputs().headless) {
    output.destination = VideoDestination::kHeadless;
    factories.push_back(kFallback);
  } else if (const char* display = needs.display ? UsableSink({kDisplaySink}, kFallback) : kFallback;
             std::string_view(display) != kFallback) {
    output.destination = VideoDestination::kDisplay;
    AppendFactories(factories, kToDisplay);
    factories.push_back(display);
  } else {
    output.destination = VideoDestination::kNowhere;
    factories.push_back(kFallback);
  }
  output.elements = AddChainTo(bin, factories);
  // Nothing below may index an empty chain; the caller gets a default VideoOutput.
  if (output.elements.empty()) return {};
  output.sink = output.elements.back();
  switch (output.destination) {
    case VideoDestination::kPictureFile:
      // Positions follow the chain built above: videoconvert 0, capsfilter 1, appsink 2.
      output.capture_format = output.elements[1];
      output.capture = std::make_unique<PictureCapture>(needs.picture_file, needs.origin);
      output.capture->Attach(output.capture_format, output.sink);
      // Leaves before "sync" is set below, which is for the other destinations.
      return output;
    case VideoDestination::kDisplay:
      // videoconvert 0, videoscale 1, capsfilter 2, so a change to kToDisplay must change this
      // index.
      output.size = output.elements[2];
      // A new size while pictures of the old one are on their way must not fail the negotiation: the filter
      // takes both until the first picture of the new size passes.
      gst_util_set_object_arg(G_OBJECT(output.size), "caps-change-mode", "delayed");
      if (GST_IS_VIDEO_OVERLAY(output.sink)) output.overlay = GST_VIDEO_OVERLAY(output.sink);
      break;
    case VideoDestination::kNowhere:
      NoteSinkFallback(needs.name, kDisplaySink);
      break;
    case VideoDestination::kHeadless:
      break;
  }
  // fakesink does not wait for the clock by default; with this, discarded pictures still pass at
  // playing speed.
  g_object_set(output.sink, "sync", TRUE, nullptr);
  return output;
}

// Does nothing unless the destination is the display, as only that sets `size`.
void SizePictures(const VideoOutput& output, int width, int height) {
  if (!output.size || width <= 0 || height <= 0) return;
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, width, "height", G_TYPE_INT, height,
                                      "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
  // The capsfilter takes its own reference, so ours is released.
  g_object_set(output.size, "caps", caps, nullptr);
  gst_caps_unref(caps);
}

}  // namespace platform::gst
