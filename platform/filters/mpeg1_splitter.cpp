// The MPEG-1 Stream Splitter as the MP3 graphs use it: a system stream in, its MPEG audio out.
#include "platform/filters/system_filters.h"
#include "platform/sim/scripted_filter.h"

namespace platform::filters {

sim::FilterSpec Mpeg1SplitterSpec() {
  sim::FilterSpec filter_spec;
  filter_spec.class_name = L"MPEG-1 Stream Splitter";
  filter_spec.pins = {sim::InputPin(L"Input", {sim::types::kMpeg1System}), sim::OutputPin(L"Audio", {sim::types::kMpegAudio})};
  return filter_spec;
}

HRESULT CreateMpeg1Splitter(const CLSID& clsid, const sim::FilterSpec& filter_spec, REFIID riid, void** object) {
  return sim::CreateScriptedFilter(clsid, filter_spec, riid, object);
}

}  // namespace platform::filters
