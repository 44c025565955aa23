// The Infinite Pin Tee: every output carries what the input carries, and a spare output appears each
// time the last free one is connected ("Output2" once "Output1" is, and so on).
#include "platform/filters/system_filters.h"
#include "platform/sim/scripted_filter.h"

namespace platform::filters {

namespace {

class InfiniteTee final : public sim::ScriptedFilter {
 public:
  InfiniteTee(const CLSID& clsid, const sim::FilterSpec& spec) : ScriptedFilter(clsid, spec) {}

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
  sim::FilterSpec spec;
  spec.class_name = L"Infinite Pin Tee";
  spec.pins = {sim::InputPin(L"Input", {}), sim::OutputPin(L"Output1", {})};
  return spec;
}

HRESULT CreateInfiniteTee(const CLSID& clsid, const sim::FilterSpec& spec, REFIID riid, void** object) {
  return CreateComObject<InfiniteTee>(riid, object, clsid, spec);
}

}  // namespace platform::filters
