// The time source behind the graph's positions and the system clock: real time on a real installation,
// the virtual clock in the simulated one.
#pragma once

#include "platform/com/types.h"

namespace platform {

class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual REFERENCE_TIME Now() = 0;  // 100 ns units, monotonic
};

TimeSource& Time();
// The real monotonic clock.
TimeSource& SteadyTime();
void SetTimeSource(TimeSource* source);  // nullptr restores the real monotonic clock

}  // namespace platform
