// The vendors' filters and the intermediate decoders of the default world, each with its default FilterSpec
// (world.h lists them).
#pragma once

#include <utility>
#include <vector>

#include "platform/sim/world.h"

namespace sim {

// Every vendor filter but the card, then the intermediate decoders.
std::vector<std::pair<CLSID, FilterSpec>> DefaultCatalogue();
FilterSpec CardSpec();

}  // namespace sim
