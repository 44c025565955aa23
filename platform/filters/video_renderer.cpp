// The Video Renderer: one RGB32 input named "In", and its window through IVideoWindow.
#include "platform/filters/system_filters.h"
#include "platform/filters/windowed_renderer.h"

namespace platform::filters {

sim::FilterSpec VideoRendererSpec() {
  sim::FilterSpec filter_spec;
  filter_spec.class_name = L"Video Renderer";
  filter_spec.pins = {sim::InputPin(L"In", {sim::types::kRgb32})};
  return filter_spec;
}

HRESULT CreateVideoRenderer(const CLSID& clsid, const sim::FilterSpec& filter_spec, REFIID riid, void** object) {
  return CreateWindowedRenderer(clsid, filter_spec, riid, object);
}

}  // namespace platform::filters
