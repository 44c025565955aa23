// The simulated installation's time: it stands still until a test or the host moves it, so a position
// such as 8,999 ms can be reached exactly.
#pragma once

#include <atomic>

#include "platform/com/clock.h"

namespace sim {

class VirtualClock final : public platform::TimeSource {
 public:
  REFERENCE_TIME Now() override;
  // A test may put the clock anywhere, also back in time.
  void Set(REFERENCE_TIME now);
  // Saturates at the ends of the range instead of wrapping around.
  void Advance(REFERENCE_TIME delta);

 private:
  std::atomic<REFERENCE_TIME> now_{0};
};

VirtualClock& TheVirtualClock();

}  // namespace sim
