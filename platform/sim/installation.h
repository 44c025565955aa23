// The simulated installation as the runtime sees it: the default world's classes, the simulated OS,
// the virtual clock and graphs that play on it. sim::ResetWorld activates it.
#pragma once

#include "platform/graph/installation.h"

namespace sim {

platform::Installation& SimulatedInstallation();

}  // namespace sim
