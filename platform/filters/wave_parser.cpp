// The WAVE Parser: a wave file stream in, PCM out.
#include "platform/filters/system_filters.h"
#include "platform/sim/scripted_filter.h"

namespace platform::filters {

sim::FilterSpec WaveParserSpec() {
  sim::FilterSpec spec;
  spec.class_name = L"WAVE Parser";
  spec.pins = {sim::InputPin(L"input pin", {sim::types::kWaveStream}), sim::OutputPin(L"output", {sim::types::kPcm})};
  return spec;
}

HRESULT CreateWaveParser(const CLSID& clsid, const sim::FilterSpec& spec, REFIID riid, void** object) {
  return sim::CreateScriptedFilter(clsid, spec, riid, object);
}

}  // namespace platform::filters
