// The one way sound leaves a bin: to the WAV capture file (VODENGINE_AUDIO_OUT), headless to nowhere but
// at the pace it would play, or to the first sound server or device that opens. Where it goes is chosen
// by the host, whose environment names the outputs, and the stage is made wherever the sound plays: in the
// host, or in the media process that demultiplexes its stream. The stage holds what the owner touches
// later by name.
#pragma once

#include <gst/gst.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/types.h"
#include "platform/gst/captures.h"

namespace platform::gst {

struct AudioOutputNeeds {
  const char* name = "sound";  // what a sink fallback is noted as
  bool volume = false;         // an attenuation the host sets (IBasicAudio)
  bool kept = true;            // the capture file takes this sound (the tone's is not kept)
};

// kNowhere: a sound server or device was wanted and none opens.
enum class AudioDestination { kCaptureFile, kHeadless, kDevice, kNowhere };

struct AudioPlacement {
  AudioDestination destination = AudioDestination::kNowhere;
  std::string device;        // the sink's factory, with kDevice
  std::string capture_file;  // with kCaptureFile
};

struct AudioOutput {
  AudioDestination destination = AudioDestination::kNowhere;
  std::vector<GstElement*> elements;     // in order, linked; empty when the stage could not be made
  GstElement* volume = nullptr;          // when asked
  GstElement* capture_format = nullptr;  // the capture's caps filter, with a capture file
  GstElement* sink = nullptr;
  std::unique_ptr<SoundCapture> capture;  // attached to the sink, with a capture file

  GstElement* Entry() const { return elements.empty() ? nullptr : elements.front(); }
};

// A sound renderer's output as it is made where its stream is demultiplexed (GstFilter::RendersApart).
struct SoundRendering {
  LONG attenuation = 0;  // the volume to begin with, in hundredths of a decibel (IBasicAudio's)
  AudioPlacement placement;
  std::optional<LONG> channels;  // the mode of a channel selector in front of the output (samples.h)
  bool switched = false;         // one track of several that a switcher selects for the one output
};

// Where the sound of `needs` goes here: a capture file that cannot take it and a device that does not open
// are said on the diagnostic channel.
AudioPlacement PlaceAudioOutput(const AudioOutputNeeds& needs);
// Added to `bin` and linked; the sink plays in sync with the pipeline's clock wherever it goes.
AudioOutput AddAudioOutput(GstElement* bin, const AudioOutputNeeds& needs, const AudioPlacement& placement);
inline AudioOutput AddAudioOutput(GstElement* bin, const AudioOutputNeeds& needs) {
  return AddAudioOutput(bin, needs, PlaceAudioOutput(needs));
}
// The volume element's factor for an attenuation in hundredths of a decibel (IBasicAudio's).
double GainOf(LONG attenuation);
// What the stage may make for this installation's outputs (loading_ahead.h).
std::vector<const char*> AudioOutputElements();

}  // namespace platform::gst
