// The Infinite Pin Tee: "Input" to "Output1", "Output2", ...; one spare output is offered once every
// output is connected, and each sample goes to every connected output.
#include "pins.h"
#include "standins.h"

namespace standins {

namespace {

class InfTee : public PushFilter {
 public:
  explicit InfTee(const CLSID& clsid) : PushFilter(clsid) {
    AddInput(L"Input");
    AddSpareOutput();
  }

  bool AcceptsInput(InputPin&, const AM_MEDIA_TYPE&) override { return true; }

  void OutputConnected(OutputPin& pin) override {
    if (&pin == outputs_.back().get() && outputs_.size() < kMaxPins) AddSpareOutput();
  }

  // The renderers behind the outputs all seek the same stream: only the first passes it on.
  InputPin* SeekingInput(OutputPin& pin) override {
    return &pin == outputs_.front().get() ? PushFilter::SeekingInput(pin) : nullptr;
  }

 private:
  void AddSpareOutput() { AddOutput(L"Output" + std::to_wstring(outputs_.size() + 1)); }
};

}  // namespace

HRESULT CreateInfTee(const CLSID& clsid, REFIID iid, void** out) { return CreateFilterObject<InfTee>(iid, out, clsid); }

}  // namespace standins
