// Video Mixing Renderer 7 as the engine meets it: windowed, one RGB32 input "VMR Input0", IVideoWindow.
#include "platform/filters/system_filters.h"
#include "platform/filters/video_window.h"
#include "platform/sim/scripted_filter.h"

namespace platform::filters {

namespace {

class VideoMixingRenderer7 final : public sim::ScriptedFilter {
 public:
  VideoMixingRenderer7(const CLSID& clsid, const sim::FilterSpec& spec)
      : ScriptedFilter(clsid, spec), window_(*this) {}

 protected:
  void* ExtraInterface(REFIID riid) override {
    if (IsEqualGUID(riid, IID_IVideoWindow)) return static_cast<IVideoWindow*>(&window_);
    return ScriptedFilter::ExtraInterface(riid);
  }

 private:
  VideoWindowFacet window_;
};

}  // namespace

sim::FilterSpec VideoMixingRenderer7Spec() {
  sim::FilterSpec spec;
  spec.class_name = L"Video Mixing Renderer 7";
  spec.pins = {sim::InputPin(L"VMR Input0", {sim::types::kRgb32})};
  return spec;
}

HRESULT CreateVideoMixingRenderer7(const CLSID& clsid, const sim::FilterSpec& spec, REFIID riid, void** object) {
  return CreateComObject<VideoMixingRenderer7>(riid, object, clsid, spec);
}

}  // namespace platform::filters
