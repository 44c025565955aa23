// Video Mixing Renderer 7 as the engine meets it: windowed, one RGB32 input "VMR Input0", IVideoWindow.
#include "platform/filters/system_filters.h"
#include "platform/filters/windowed_renderer.h"

namespace platform::filters {

sim::FilterSpec VideoMixingRenderer7Spec() {
  sim::FilterSpec filter_spec;
  filter_spec.class_name = L"Video Mixing Renderer 7";
  filter_spec.pins = {sim::InputPin(L"VMR Input0", {sim::types::kRgb32})};
  return filter_spec;
}

HRESULT CreateVideoMixingRenderer7(const CLSID& clsid, const sim::FilterSpec& filter_spec, REFIID riid, void** object) {
  return CreateWindowedRenderer(clsid, filter_spec, riid, object);
}

}  // namespace platform::filters
