// The MPEG-1 Stream Splitter as the MP3 graphs use it: a system stream in, its MPEG audio out.
#include "platform/filters/system_filters.h"
#include "platform/sim/scripted_filter.h"

namespace platform::filters {

sim::FilterSpec Mpeg1SplitterSpec() {
  sim::FilterSpec spec;
  spec.class_name = L"MPEG-1 Stream Splitter";
  spec.pins = {sim::InputPin(L"Input", {sim::types::kMpeg1System}), sim::OutputPin(L"Audio", {sim::types::kMpegAudio})};
  return spec;
}

HRESULT CreateMpeg1Splitter(const CLSID& clsid, const sim::FilterSpec& spec, REFIID riid, void** object) {
  return sim::CreateScriptedFilter(clsid, spec, riid, object);
}

}  // namespace platform::filters
