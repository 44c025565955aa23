#include "platform/gst/audio_output.h"

#include <string_view>

#include "platform/gst/element_chain.h"
#include "platform/gst/outputs.h"
#include "platform/gst/sink_fallbacks.h"

namespace platform::gst {

namespace {

constexpr const char* kFallback = "fakesink";

}  // namespace

AudioOutput AddAudioOutput(GstElement* bin, const AudioOutputNeeds& needs) {
  const Outputs& outputs = TheOutputs();
  AudioOutput output;
  std::vector<const char*> factories;
  if (needs.volume) factories = {"audioconvert", "volume"};
  if (needs.kept && !outputs.audio_file.empty() && CaptureFileUsable(outputs.audio_file, "sound")) {
    output.destination = AudioDestination::kCaptureFile;
    factories.insert(factories.end(), {"audioconvert", "capsfilter", "appsink"});
  } else if (outputs.headless) {
    output.destination = AudioDestination::kHeadless;
    factories.push_back(kFallback);
  } else {
    const char* device = UsableSink({"pulsesink", "alsasink"}, kFallback);
    output.destination = std::string_view(device) == kFallback ? AudioDestination::kNowhere : AudioDestination::kDevice;
    factories.insert(factories.end(), {"audioconvert", "audioresample", device});
  }
  output.elements = AddChainTo(bin, factories);
  if (output.elements.empty()) return {};
  if (output.destination == AudioDestination::kNowhere) NoteSinkFallback(needs.name, "pulsesink or alsasink");
  if (needs.volume) output.volume = output.elements[1];
  output.sink = output.elements.back();
  if (output.destination == AudioDestination::kCaptureFile) {
    output.capture_format = output.elements[output.elements.size() - 2];
    output.capture = std::make_unique<SoundCapture>(outputs.audio_file);
    output.capture->Attach(output.capture_format, output.sink);
  } else {
    g_object_set(output.sink, "sync", TRUE, nullptr);
  }
  return output;
}

}  // namespace platform::gst
