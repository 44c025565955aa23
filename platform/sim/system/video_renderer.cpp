// The Video Renderer: one RGB32 input named "In", and its window through IVideoWindow.
#include "platform/sim/system/system_filters.h"
#include "platform/sim/system/windowed_renderer.h"

namespace sim::system {

FilterSpec VideoRendererSpec() {
  FilterSpec filter_spec;
  filter_spec.class_name = L"Video Renderer";
  filter_spec.pins = {InputPin(L"In", {types::kRgb32})};
  return filter_spec;
}

HRESULT CreateVideoRenderer(const CLSID& clsid, const FilterSpec& filter_spec, REFIID riid, void** object) {
  return CreateWindowedRenderer(clsid, filter_spec, riid, object);
}

}  // namespace sim::system
