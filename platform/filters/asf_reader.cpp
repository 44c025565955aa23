// The Windows Media ASF reader: a file source whose pins, one per stream of the file, exist only once a
// file is loaded.
#include "platform/filters/system_filters.h"
#include "platform/sim/scripted_filter.h"

namespace platform::filters {

namespace {

class AsfReader final : public sim::ScriptedFilter {
 public:
  AsfReader(const CLSID& clsid, const sim::FilterSpec& spec) : ScriptedFilter(clsid, spec, PinsAppear::Later) {}

 protected:
  void Loaded() override { AddSpecPins(); }
};

}  // namespace

sim::FilterSpec AsfReaderSpec() {
  sim::FilterSpec spec;
  spec.class_name = L"Windows Media ASF Reader";
  spec.pins = {sim::OutputPin(L"Raw Audio 0", {sim::types::kWmAudio}),
               sim::OutputPin(L"Raw Video 1", {sim::types::kWmVideo})};
  spec.file_source_load = S_OK;
  spec.reports_duration = true;
  return spec;
}

HRESULT CreateAsfReader(const CLSID& clsid, const sim::FilterSpec& spec, REFIID riid, void** object) {
  return CreateComObject<AsfReader>(riid, object, clsid, spec);
}

}  // namespace platform::filters
