// The Infinite Pin Tee of the simulated installation: the shared tee behaviour on a scripted filter.
#include "platform/filters/infinite_tee.h"
#include "platform/sim/system/system_filters.h"
#include "platform/sim/scripted_filter.h"

namespace sim::system {

namespace {

class InfiniteTee final : public platform::filters::InfiniteTeeBehaviour<ScriptedFilter> {
 public:
  InfiniteTee(const CLSID& clsid, const FilterSpec& filter_spec) : InfiniteTeeBehaviour(clsid, filter_spec) {}
};

}  // namespace

FilterSpec InfiniteTeeSpec() {
  FilterSpec filter_spec;
  filter_spec.class_name = L"Infinite Pin Tee";
  filter_spec.pins = {InputPin(L"Input", {}), OutputPin(L"Output1", {})};
  return filter_spec;
}

HRESULT CreateInfiniteTee(const CLSID& clsid, const FilterSpec& filter_spec, REFIID riid, void** object) {
  return CreateComObject<InfiniteTee>(riid, object, clsid, filter_spec);
}

}  // namespace sim::system
