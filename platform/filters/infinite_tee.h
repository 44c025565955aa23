// The Infinite Pin Tee's behaviour on any filter base of an installation: every output carries what the
// input carries, and a spare output appears each time the last free one is connected ("Output2" once
// "Output1" is, and so on). `Base` derives from BaseFilter and is constructed with `Args`.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/graph/base_filter.h"

namespace platform::filters {

template <class Base>
class InfiniteTeeBehaviour : public Base {
 public:
  template <class... Args>
  explicit InfiniteTeeBehaviour(Args&&... args) : Base(std::forward<Args>(args)...) {}

 protected:
  // Outputs offer the input's connection type, so nothing goes out before something comes in.
  std::vector<MediaType> OfferedTypes(const BasePin&) const override {
    const BasePin* input = Input();
    if (!input || !input->IsConnected()) return {};
    return {input->ConnectionType()};
  }

  // An input without listed types takes any type.
  bool Accepts(const BasePin& input, const MediaType& type) const override {
    return input.Types().empty() || Base::Accepts(input, type);
  }

  void PinConnected(BasePin& pin) override {
    Base::PinConnected(pin);
    if (pin.Direction() != PINDIR_OUTPUT) return;
    std::size_t outputs = 0;
    for (std::size_t i = 0; i < this->PinCount(); ++i) {
      const BasePin* p = this->PinAt(i);
      if (p->Direction() != PINDIR_OUTPUT) continue;
      ++outputs;
      if (!p->IsConnected()) return;
    }
    SpareOutputAdded(this->AddPin(L"Output" + std::to_wstring(outputs + 1), PINDIR_OUTPUT, {}));
  }

  // Lets an installation give the new output what it needs to carry data.
  virtual void SpareOutputAdded(BasePin&) {}

  const BasePin* Input() const {
    for (std::size_t i = 0; i < this->PinCount(); ++i)
      if (this->PinAt(i)->Direction() == PINDIR_INPUT) return this->PinAt(i);
    return nullptr;
  }
};

}  // namespace platform::filters
