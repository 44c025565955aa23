// How fast the media's position moves against the wall clock. Each reading brackets the position between
// two looks at the clock, so that a busy machine holding the test between the two widens the bounds of
// the rate instead of skewing one figure.
#pragma once

#include <chrono>
#include <ostream>

#include "vodengine.h"

namespace pace {

using Clock = std::chrono::steady_clock;

struct Reading {
  Clock::time_point before;
  int position_ms = 0;
  Clock::time_point after;
};

inline Reading Read() {
  Reading reading;
  reading.before = Clock::now();
  reading.position_ms = GetPositionRm();
  reading.after = Clock::now();
  return reading;
}

// The slowest and the fastest rate, media time over wall time, that the two readings allow.
struct Rate {
  double slowest = 0, fastest = 0;
};

inline Rate Between(const Reading& first, const Reading& last) {
  const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  const double moved = last.position_ms - first.position_ms;
  return {moved / ms(last.after - first.before), moved / ms(last.before - first.after)};
}

// Whether real time, within `tolerance`, is among the rates allowed.
inline bool AllowsRealTime(const Rate& rate, double tolerance) {
  return rate.fastest >= 1 - tolerance && rate.slowest <= 1 + tolerance;
}

inline std::ostream& operator<<(std::ostream& out, const Rate& rate) {
  return out << "between " << rate.slowest << " and " << rate.fastest << " times real time";
}

}  // namespace pace
