// The DirectSound renderer: PCM on "Audio Input pin (rendered)" to the sound output, with IBasicAudio's
// attenuation (hundredths of a decibel) applied as such. The sound goes to the sound device, to a WAV
// file written in real time (VODENGINE_AUDIO_OUT), or, headless, nowhere but at the pace it would play.

#include <cmath>

#include "platform/filters/renderer_facets.h"
#include "platform/gst/audio_output.h"
#include "platform/gst/filters.h"
#include "platform/gst/gst_filter.h"
#include "platform/gst/media_types.h"

namespace platform::gst {

namespace {

// Hundredths of a decibel to a linear factor.
double Gain(LONG attenuation) { return std::pow(10.0, attenuation / 2000.0); }

class AudioRenderer final : public GstFilter {
 public:
  explicit AudioRenderer(const CLSID& clsid)
      : GstFilter(clsid, L"DirectSound Renderer"), audio_(*this, [this](LONG v) { SetVolume(v); }) {
    // No queue in front: what the host changes upstream (track, channels, volume) is heard at once.
    output_ = AddAudioOutput(Bin(), {.name = "sound", .volume = true});
    GstPad* sink = output_.Entry() ? gst_element_get_static_pad(output_.Entry(), "sink") : nullptr;
    AddGhostedPin(L"Audio Input pin (rendered)", PINDIR_INPUT, {AudioKind(subtypes::kPcm)}, sink);
    if (sink) gst_object_unref(sink);
  }

 protected:
  void* ExtraInterface(REFIID riid) override {
    if (IsEqualGUID(riid, IID_IBasicAudio)) return static_cast<IBasicAudio*>(&audio_);
    return nullptr;
  }
  bool Accepts(const BasePin&, const MediaType& type) const override { return type.sub == subtypes::kPcm; }

 private:
  void SetVolume(LONG attenuation) {
    if (output_.volume) g_object_set(output_.volume, "volume", Gain(attenuation), nullptr);
  }

  filters::BasicAudioFacet audio_;
  AudioOutput output_;
};

}  // namespace

HRESULT CreateAudioRenderer(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<AudioRenderer>(riid, object, clsid);
}

}  // namespace platform::gst
