// The system clock of the simulated installation: the neutral clock, over the virtual clock.
#include "platform/filters/system_clock.h"
#include "platform/sim/system/system_filters.h"

namespace sim::system {

FilterSpec SystemClockSpec() {
  FilterSpec filter_spec;
  filter_spec.class_name = L"System Clock";
  return filter_spec;
}

// The clock has no pins or interfaces to script; its FilterSpec only names it and can fail its creation.
HRESULT CreateSystemClock(const CLSID& clsid, const FilterSpec&, REFIID riid, void** object) {
  return platform::filters::CreateSystemClock(clsid, riid, object);
}

}  // namespace sim::system
