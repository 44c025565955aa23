// The WAVE Parser: a wave file stream in, PCM out.
#include "platform/filters/system_filters.h"
#include "platform/sim/scripted_filter.h"

namespace platform::filters {

sim::FilterSpec WaveParserSpec() {
  sim::FilterSpec filter_spec;
  filter_spec.class_name = L"WAVE Parser";
  filter_spec.pins = {sim::InputPin(L"input pin", {sim::types::kWaveStream}), sim::OutputPin(L"output", {sim::types::kPcm})};
  return filter_spec;
}

HRESULT CreateWaveParser(const CLSID& clsid, const sim::FilterSpec& filter_spec, REFIID riid, void** object) {
  return sim::CreateScriptedFilter(clsid, filter_spec, riid, object);
}

}  // namespace platform::filters
