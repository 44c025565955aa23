// The DirectSound renderer: PCM on "Audio Input pin (rendered)" to the sound output, with IBasicAudio's
// attenuation (hundredths of a decibel) applied as such. The sound goes to the sound device, to a WAV
// file written in real time (VODENGINE_AUDIO_OUT), or, headless, nowhere but at the pace it would play.
// The output is made as the graph first pauses: where the stream is demultiplexed when the media process
// there takes it (with the file's other streams), this bin then only keeping the stream's time for the
// host's pipeline.

#include <optional>

#include "platform/filters/renderer_facets.h"
#include "platform/gst/audio_output.h"
#include "platform/gst/filters.h"
#include "platform/gst/gst_filter.h"
#include "platform/gst/media_types.h"

namespace platform::gst {

namespace {

constexpr AudioOutputNeeds kNeeds{.name = "sound", .volume = true};

class AudioRenderer final : public GstFilter {
 public:
  explicit AudioRenderer(const CLSID& clsid)
      : GstFilter(clsid, L"DirectSound Renderer"), audio_(*this, [this](LONG v) { SetVolume(v); }) {
    AddGhostedPin(L"Audio Input pin (rendered)", PINDIR_INPUT, {AudioKind(subtypes::kPcm)}, nullptr);
  }

  STDMETHOD(Pause)() override {
    if (!placed_) Place();
    return GstFilter::Pause();
  }

 protected:
  void* ExtraInterface(REFIID riid) override {
    if (IsEqualGUID(riid, IID_IBasicAudio)) return static_cast<IBasicAudio*>(&audio_);
    return nullptr;
  }
  bool Accepts(const BasePin&, const MediaType& type) const override { return type.sub == subtypes::kPcm; }

  // Where the sound goes is chosen as the input connects, so that an output refused is said at the open.
  void PinConnected(BasePin& pin) override {
    GstFilter::PinConnected(pin);
    if (pin.Direction() == PINDIR_INPUT && !placement_) placement_ = PlaceAudioOutput(kNeeds);
  }

 private:
  void Place() {
    placed_ = true;
    BasePin& input = *PinAt(0);
    if (!placement_) placement_ = PlaceAudioOutput(kNeeds);
    if (input.IsConnected())
      apart_ = RenderedUpstream(input, Offered(), WhileAlive([this](bool apart) { MakeOutput(apart); }));
    if (!apart_) MakeOutput(false);
  }

  void MakeOutput(bool apart) {
    if (!apart) apart_ = nullptr;
    GstElement* entry = nullptr;
    if (apart) {
      entry = AddTimeKeeper();
    } else {
      // No queue in front: what the host changes upstream (track, channels, volume) is heard at once.
      output_ = AddAudioOutput(Bin(), kNeeds, *placement_);
      entry = output_.Entry();
      SetVolume(attenuation_);
    }
    if (!entry) return;
    GstPad* sink = gst_element_get_static_pad(entry, "sink");
    Retarget(*PinAt(0), sink);
    gst_object_unref(sink);
  }

  SoundRendering Offered() const { return {.attenuation = attenuation_, .placement = *placement_, .channels = {}}; }

  void SetVolume(LONG attenuation) {
    attenuation_ = attenuation;
    if (apart_) apart_(Offered());
    else if (output_.volume) g_object_set(output_.volume, "volume", GainOf(attenuation), nullptr);
  }

  filters::BasicAudioFacet audio_;
  bool placed_ = false;
  LONG attenuation_ = 0;
  std::optional<AudioPlacement> placement_;
  AudioOutput output_;  // the sound's output, when it plays here
  RenderingUpdate apart_;  // while the sound is, or may be, played in the media process
};

}  // namespace

HRESULT CreateAudioRenderer(const CLSID& clsid, REFIID riid, void** object) {
  return CreateComObject<AudioRenderer>(riid, object, clsid);
}

}  // namespace platform::gst
