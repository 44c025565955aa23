// The Infinite Pin Tee: every output carries what the input carries, and a spare output appears each
// time the last free one is connected ("Output2" once "Output1" is, and so on).
#include "platform/filters/system_filters.h"
#include "platform/sim/scripted_filter.h"

namespace platform::filters {

namespace {

class InfiniteTee final : public sim::ScriptedFilter {
 public:
  InfiniteTee(const CLSID& clsid, const sim::FilterSpec& filter_spec) : ScriptedFilter(clsid, filter_spec) {}

 protected:
  // Outputs offer the input's connection type, so nothing goes out before something comes in.
  std::vector<sim::MediaType> OfferedTypes(const BasePin&) const override {
    const BasePin* input = Input();
    if (!input || !input->IsConnected()) return {};
    return {input->ConnectionType()};
  }

  // An input without listed types takes any type.
  bool Accepts(const BasePin& input, const sim::MediaType& type) const override {
    return input.Types().empty() || ScriptedFilter::Accepts(input, type);
  }

  void PinConnected(BasePin& pin) override {
    if (pin.Direction() != PINDIR_OUTPUT) return;
    std::size_t outputs = 0;
    for (std::size_t i = 0; i < PinCount(); ++i) {
      const BasePin* p = PinAt(i);
      if (p->Direction() != PINDIR_OUTPUT) continue;
      ++outputs;
      if (!p->IsConnected()) return;
    }
    AddPin(L"Output" + std::to_wstring(outputs + 1), PINDIR_OUTPUT, {});
  }

 private:
  const BasePin* Input() const {
    for (std::size_t i = 0; i < PinCount(); ++i)
      if (PinAt(i)->Direction() == PINDIR_INPUT) return PinAt(i);
    return nullptr;
  }
};

}  // namespace

sim::FilterSpec InfiniteTeeSpec() {
  sim::FilterSpec filter_spec;
  filter_spec.class_name = L"Infinite Pin Tee";
  filter_spec.pins = {sim::InputPin(L"Input", {}), sim::OutputPin(L"Output1", {})};
  return filter_spec;
}

HRESULT CreateInfiniteTee(const CLSID& clsid, const sim::FilterSpec& filter_spec, REFIID riid, void** object) {
  return CreateComObject<InfiniteTee>(riid, object, clsid, filter_spec);
}

}  // namespace platform::filters
