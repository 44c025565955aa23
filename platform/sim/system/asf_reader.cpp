// The Windows Media ASF reader: a file source whose pins, one per stream of the file, exist only once a
// file is loaded.
#include "platform/sim/system/system_filters.h"
#include "platform/sim/scripted_filter.h"

namespace sim::system {

namespace {

class AsfReader final : public ScriptedFilter {
 public:
  AsfReader(const CLSID& clsid, const FilterSpec& filter_spec) : ScriptedFilter(clsid, filter_spec, PinsAppear::Later) {}

 protected:
  void Loaded() override { AddSpecPins(); }
};

}  // namespace

FilterSpec AsfReaderSpec() {
  FilterSpec filter_spec;
  filter_spec.class_name = L"Windows Media ASF Reader";
  filter_spec.pins = {OutputPin(L"Raw Audio 0", {types::kWmAudio}),
               OutputPin(L"Raw Video 1", {types::kWmVideo})};
  filter_spec.file_source_load = S_OK;
  filter_spec.reports_duration = true;
  return filter_spec;
}

HRESULT CreateAsfReader(const CLSID& clsid, const FilterSpec& filter_spec, REFIID riid, void** object) {
  return CreateComObject<AsfReader>(riid, object, clsid, filter_spec);
}

}  // namespace sim::system
