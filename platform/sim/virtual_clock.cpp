/*
 * Holds one atomic time value that changes only through Set and Advance, with a single shared
 * instance built on first use.
 */
#include "platform/sim/virtual_clock.h"

#include <limits>

namespace sim {

REFERENCE_TIME VirtualClock::Now() { return now_.load(); }

void VirtualClock::Set(REFERENCE_TIME now) { now_.store(now); }

void VirtualClock::Advance(REFERENCE_TIME delta) {
  constexpr REFERENCE_TIME kMax = std::numeric_limits<REFERENCE_TIME>::max();
  constexpr REFERENCE_TIME kMin = std::numeric_limits<REFERENCE_TIME>::min();
  REFERENCE_TIME current = now_.load();
  REFERENCE_TIME next;
  // A failed exchange reloads current, so the sum is worked out again from the newer time and no
  // concurrent change is lost.
  do {
    // The limit is shifted by delta instead of adding first, because signed overflow is undefined.
    // With current = kMax - 5 and delta = 10, current exceeds kMax - 10 and next becomes kMax.
    if (delta > 0 && current > kMax - delta) next = kMax;
    else if (delta < 0 && current < kMin - delta) next = kMin;
    else next = current + delta;
  } while (!now_.compare_exchange_weak(current, next));
}

VirtualClock& TheVirtualClock() {
  static VirtualClock clock;
  return clock;
}

}  // namespace sim
