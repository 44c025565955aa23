#include "platform/gst/audio_output.h"

#include <string_view>

#include "platform/gst/element_chain.h"
#include "platform/gst/outputs.h"
#include "platform/gst/sink_fallbacks.h"

namespace platform::gst {

namespace {

using Chain = std::vector<const char*>;

constexpr const char* kFallback = "fakesink";
const Chain kVolume = {"audioconvert", "volume"};
const Chain kToCapture = {"audioconvert", "capsfilter", "appsink"};
const Chain kToDevice = {"audioconvert", "audioresample"};
const Chain kDevices = {"pulsesink", "alsasink"};

}  // namespace

std::vector<const char*> AudioOutputElements() {
  const Outputs& outputs = TheOutputs();
  Chain elements = kVolume;
  if (!outputs.audio_file.empty()) AppendFactories(elements, kToCapture);
  if (outputs.headless) {
    elements.push_back(kFallback);
  } else {
    AppendFactories(elements, kToDevice);
    AppendFactories(elements, kDevices);
  }
  return elements;
}

AudioOutput AddAudioOutput(GstElement* bin, const AudioOutputNeeds& needs) {
  const Outputs& outputs = TheOutputs();
  AudioOutput output;
  Chain factories;
  if (needs.volume) factories = kVolume;
  if (needs.kept && !outputs.audio_file.empty() && CaptureFileUsable(outputs.audio_file, "sound")) {
    output.destination = AudioDestination::kCaptureFile;
    AppendFactories(factories, kToCapture);
  } else if (outputs.headless) {
    output.destination = AudioDestination::kHeadless;
    factories.push_back(kFallback);
  } else {
    const char* device = UsableSink(kDevices, kFallback);
    output.destination = std::string_view(device) == kFallback ? AudioDestination::kNowhere : AudioDestination::kDevice;
    AppendFactories(factories, kToDevice);
    factories.push_back(device);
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
