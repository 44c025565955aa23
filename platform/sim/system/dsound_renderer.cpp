// The DirectSound audio renderer: one PCM input and IBasicAudio, whose volume and balance keep their
// documented ranges.
#include "platform/filters/renderer_facets.h"
#include "platform/sim/system/system_filters.h"
#include "platform/sim/scripted_filter.h"

namespace sim::system {

namespace {

using platform::filters::BasicAudioFacet;

class DirectSoundRenderer final : public ScriptedFilter {
 public:
  DirectSoundRenderer(const CLSID& clsid, const FilterSpec& filter_spec) : ScriptedFilter(clsid, filter_spec), audio_(*this) {}

 protected:
  // IBasicAudio is answered for every instance, whatever its FilterSpec says. Any other identifier
  // goes on to the base class, so the override adds an interface without hiding those the base
  // offers.
  void* ExtraInterface(REFIID riid) override {
    if (IsEqualGUID(riid, IID_IBasicAudio)) return static_cast<IBasicAudio*>(&audio_);
    return ScriptedFilter::ExtraInterface(riid);
  }

 private:
  // Held by value and built on *this, so the interface pointer handed out points into the filter
  // and is good only as long as the filter lives.
  BasicAudioFacet audio_;
};

}  // namespace

FilterSpec DirectSoundRendererSpec() {
  FilterSpec filter_spec;
  filter_spec.class_name = L"DirectSound Renderer";
  filter_spec.pins = {InputPin(L"Audio Input pin (rendered)", {types::kPcm})};
  return filter_spec;
}

HRESULT CreateDirectSoundRenderer(const CLSID& clsid, const FilterSpec& filter_spec, REFIID riid, void** object) {
  return CreateComObject<DirectSoundRenderer>(riid, object, clsid, filter_spec);
}

}  // namespace sim::system
