// The WAVE Parser: a wave file stream in, PCM out.
#include "platform/sim/system/system_filters.h"
#include "platform/sim/scripted_filter.h"

namespace sim::system {

FilterSpec WaveParserSpec() {
  FilterSpec filter_spec;
  filter_spec.class_name = L"WAVE Parser";
  filter_spec.pins = {InputPin(L"input pin", {types::kWaveStream}), OutputPin(L"output", {types::kPcm})};
  return filter_spec;
}

HRESULT CreateWaveParser(const CLSID& clsid, const FilterSpec& filter_spec, REFIID riid, void** object) {
  return CreateScriptedFilter(clsid, filter_spec, riid, object);
}

}  // namespace sim::system
