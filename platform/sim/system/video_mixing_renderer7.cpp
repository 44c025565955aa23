// Video Mixing Renderer 7 as the engine meets it: windowed, one RGB32 input "VMR Input0", IVideoWindow.
#include "platform/sim/system/system_filters.h"
#include "platform/sim/system/windowed_renderer.h"

namespace sim::system {

FilterSpec VideoMixingRenderer7Spec() {
  FilterSpec filter_spec;
  filter_spec.class_name = L"Video Mixing Renderer 7";
  filter_spec.pins = {InputPin(L"VMR Input0", {types::kRgb32})};
  return filter_spec;
}

HRESULT CreateVideoMixingRenderer7(const CLSID& clsid, const FilterSpec& filter_spec, REFIID riid, void** object) {
  return CreateWindowedRenderer(clsid, filter_spec, riid, object);
}

}  // namespace sim::system
