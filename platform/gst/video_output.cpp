#include "platform/gst/video_output.h"

#include <string_view>

#include "platform/gst/element_chain.h"
#include "platform/gst/outputs.h"
#include "platform/gst/sink_fallbacks.h"

namespace platform::gst {

namespace {

constexpr const char* kFallback = "fakesink";

}  // namespace

VideoOutput AddVideoOutput(GstElement* bin, const VideoOutputNeeds& needs) {
  VideoOutput output;
  std::vector<const char*> factories = {"videoconvert"};
  if (!needs.picture_file.empty() && CaptureFileUsable(needs.picture_file, "picture")) {
    output.destination = VideoDestination::kPictureFile;
    factories.insert(factories.end(), {"capsfilter", "appsink"});
  } else if (TheOutputs().headless) {
    output.destination = VideoDestination::kHeadless;
    factories.push_back(kFallback);
  } else if (const char* display = needs.display ? UsableSink({"ximagesink"}, kFallback) : kFallback;
             std::string_view(display) != kFallback) {
    output.destination = VideoDestination::kDisplay;
    factories.insert(factories.end(), {"videoscale", "capsfilter", display});
  } else {
    output.destination = VideoDestination::kNowhere;
    factories.push_back(kFallback);
  }
  output.elements = AddChainTo(bin, factories);
  if (output.elements.empty()) return {};
  output.sink = output.elements.back();
  switch (output.destination) {
    case VideoDestination::kPictureFile:
      output.capture_format = output.elements[1];
      output.capture = std::make_unique<PictureCapture>(needs.picture_file, needs.origin);
      output.capture->Attach(output.capture_format, output.sink);
      return output;
    case VideoDestination::kDisplay:
      output.size = output.elements[2];
      // A new size while pictures of the old one are on their way must not fail the negotiation: the filter
      // takes both until the first picture of the new size passes.
      gst_util_set_object_arg(G_OBJECT(output.size), "caps-change-mode", "delayed");
      if (GST_IS_VIDEO_OVERLAY(output.sink)) output.overlay = GST_VIDEO_OVERLAY(output.sink);
      break;
    case VideoDestination::kNowhere:
      NoteSinkFallback(needs.name, "ximagesink");
      break;
    case VideoDestination::kHeadless:
      break;
  }
  g_object_set(output.sink, "sync", TRUE, nullptr);
  return output;
}

}  // namespace platform::gst
