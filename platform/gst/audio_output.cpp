/*
 * Chooses where a sound goes and builds the linked elements that take it there. PlaceAudioOutput
 * settles on a destination from the configured outputs, and AddAudioOutput turns that placement
 * into elements in a bin. AudioOutputElements draws on the same chains, so what it lists stays in
 * step with what can be built.
 */
#include "platform/gst/audio_output.h"

#include <cmath>
#include <string_view>

#include "platform/gst/element_chain.h"
#include "platform/gst/outputs.h"
#include "platform/gst/sink_fallbacks.h"

namespace platform::gst {

namespace {

using Chain = std::vector<const char*>;

constexpr const char* kFallback = "fakesink";
// AddAudioOutput finds the volume element by its index 1 here.
const Chain kVolume = {"audioconvert", "volume"};
// The caps filter must stay right before the sink: AddAudioOutput picks it as the second element
// from the end.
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

// A usable capture file wins even when headless; an unusable one falls through to the headless or
// device choice.
AudioPlacement PlaceAudioOutput(const AudioOutputNeeds& needs) {
  const Outputs& outputs = TheOutputs();
  AudioPlacement placement;
  if (needs.kept && !outputs.audio_file.empty() && CaptureFileUsable(outputs.audio_file, "sound")) {
    placement.destination = AudioDestination::kCaptureFile;
    placement.capture_file = outputs.audio_file;
  } else if (outputs.headless) {
    placement.destination = AudioDestination::kHeadless;
  } else if (const std::string_view device = UsableSink(kDevices, kFallback); device != kFallback) {
    placement.destination = AudioDestination::kDevice;
    placement.device = device;
  } else {
    NoteSinkFallback(needs.name, "pulsesink or alsasink");
  }
  return placement;
}

AudioOutput AddAudioOutput(GstElement* bin, const AudioOutputNeeds& needs, const AudioPlacement& placement) {
  AudioOutput output;
  output.destination = placement.destination;
  Chain factories;
  if (needs.volume) factories = kVolume;
  switch (placement.destination) {
    case AudioDestination::kCaptureFile:
      AppendFactories(factories, kToCapture);
      break;
    case AudioDestination::kDevice:
      AppendFactories(factories, kToDevice);
      factories.push_back(placement.device.c_str());
      break;
    case AudioDestination::kHeadless:
    case AudioDestination::kNowhere:
      // Also without a device the pipeline gets a sink.
      factories.push_back(kFallback);
      break;
  }
  output.elements = AddChainTo(bin, factories);
  if (output.elements.empty()) return {};
  if (needs.volume) output.volume = output.elements[1];
  output.sink = output.elements.back();
  if (output.destination == AudioDestination::kCaptureFile) {
    output.capture_format = output.elements[output.elements.size() - 2];
    output.capture = std::make_unique<SoundCapture>(placement.capture_file);
    output.capture->Attach(output.capture_format, output.sink);
  } else {
    // A fakesink does not wait for the clock by default, so silent output would otherwise run as
    // fast as data arrives.
    g_object_set(output.sink, "sync", TRUE, nullptr);
  }
  return output;
}

// Amplitude changes tenfold per 20 dB, that is per 2000 hundredths: 0 gives 1.0, -2000 gives 0.1.
double GainOf(LONG attenuation) { return std::pow(10.0, attenuation / 2000.0); }

}  // namespace platform::gst
