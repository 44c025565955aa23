// The MPEG-1 Stream Splitter as the MP3 graphs use it: a system stream in, its MPEG audio out.
#include "platform/sim/system/system_filters.h"
#include "platform/sim/scripted_filter.h"

namespace sim::system {

FilterSpec Mpeg1SplitterSpec() {
  FilterSpec filter_spec;
  filter_spec.class_name = L"MPEG-1 Stream Splitter";
  filter_spec.pins = {InputPin(L"Input", {types::kMpeg1System}), OutputPin(L"Audio", {types::kMpegAudio})};
  return filter_spec;
}

HRESULT CreateMpeg1Splitter(const CLSID& clsid, const FilterSpec& filter_spec, REFIID riid, void** object) {
  return CreateScriptedFilter(clsid, filter_spec, riid, object);
}

}  // namespace sim::system
