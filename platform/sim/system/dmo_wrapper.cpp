// The DMO wrapper filter: no pins until IDMOWrapperFilter::Init names the object it wraps, then the
// object's streams as "in0" and "out0".
#include <functional>

#include "platform/com/journal.h"
#include "platform/sim/system/system_filters.h"
#include "platform/sim/scripted_filter.h"

namespace sim::system {

namespace {

class WrapperFacet final : public Facet<IDMOWrapperFilter> {
 public:
  WrapperFacet(BaseFilter& filter, std::function<void()> wrap) : Facet(filter), filter_(filter), wrap_(std::move(wrap)) {}

  // The call is journalled before wrap_ runs, so its entry precedes whatever the callback does.
  // Both identifiers are only recorded: the pins come from the FilterSpec, whichever object is
  // named, and the answer is S_OK for every pair.
  STDMETHOD(Init)(REFCLSID clsid_dmo, REFCLSID category) override {
    filter_.Journal("Init(" + GuidText(clsid_dmo) + ", " + GuidText(category) + ")");
    wrap_();
    return S_OK;
  }

 private:
  BaseFilter& filter_;
  std::function<void()> wrap_;
};

class DmoWrapper final : public ScriptedFilter {
 public:
  // PinsAppear::Later leaves the pins out at construction; the callback handed to wrapper_ adds
  // them when Init is called. It captures this, which holds because wrapper_ is a member and goes
  // away with the filter.
  DmoWrapper(const CLSID& clsid, const FilterSpec& filter_spec)
      : ScriptedFilter(clsid, filter_spec, PinsAppear::Later), wrapper_(*this, [this] { AddSpecPins(); }) {}

 protected:
  void* ExtraInterface(REFIID riid) override {
    // The cast picks the exact interface before the pointer turns into void*, since the caller
    // reads it back as IDMOWrapperFilter.
    if (IsEqualGUID(riid, IID_IDMOWrapperFilter)) return static_cast<IDMOWrapperFilter*>(&wrapper_);
    return ScriptedFilter::ExtraInterface(riid);
  }

 private:
  WrapperFacet wrapper_;
};

}  // namespace

FilterSpec DmoWrapperSpec() {
  FilterSpec filter_spec;
  filter_spec.class_name = L"DMO Wrapper Filter";
  filter_spec.pins = {InputPin(L"in0", {types::kWmAudio}), OutputPin(L"out0", {types::kPcm})};
  return filter_spec;
}

HRESULT CreateDmoWrapper(const CLSID& clsid, const FilterSpec& filter_spec, REFIID riid, void** object) {
  return CreateComObject<DmoWrapper>(riid, object, clsid, filter_spec);
}

}  // namespace sim::system
